/*
 * Passes events on to Qt and catches what their handlers throw, so no exception unwinds into Qt's
 * event loop; a failed event is logged and reported as unhandled.
 */
#include "gui/safe_application.h"

#include "core/log.h"

#include <exception>

namespace zn::gui {

bool SafeApplication::notify(QObject* receiver, QEvent* event) {
    try {
        return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
        log_error(std::string("[ERROR] ") + e.what());
    } catch (...) {
        log_error("[ERROR] Unknown failure in an event handler");
    }
    return false;
}

}  // namespace zn::gui
