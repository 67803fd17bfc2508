/*
 * Sends an event whose handler throws through the running application, and checks that sendEvent
 * returns false and the exception's text is logged as a single error line.
 */
#include "gui/safe_application.h"

#include "core/log.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace zn::gui {
namespace {

// The tests run inside the program's application class.
TEST(SafeApplication, AFailingHandlerEndsOnlyThatHandler) {
    LogCapture log;
    class Thrower : public QObject {
    public:
        bool event(QEvent* e) override {
            if (e->type() == QEvent::User) throw std::runtime_error("handler failed");
            return QObject::event(e);
        }
    } thrower;
    QEvent event(QEvent::User);
    // A plain QCoreApplication would let the exception escape from sendEvent, so the test stops
    // here under any other class.
    ASSERT_NE(qobject_cast<SafeApplication*>(QCoreApplication::instance()), nullptr);
    // Discards errors captured so far, because the comparison below is exact.
    log.take_errors();
    const bool handled = QCoreApplication::sendEvent(&thrower, &event);
    const std::string err = log.take_errors();
    EXPECT_FALSE(handled);
    EXPECT_EQ(err, "[ERROR] handler failed\n");
}

}  // namespace
}  // namespace zn::gui
