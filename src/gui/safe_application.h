#pragma once
// The application object. A failure inside any event handler, timer or
// repaint ends that handler only: it is written to the error output and the
// program goes on.

#include <QApplication>

namespace zn::gui {

class SafeApplication : public QApplication {
    Q_OBJECT
public:
    using QApplication::QApplication;
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace zn::gui
