/*
 * Sets a corner label from RemoteControl's state, at construction and at each changed signal; a
 * problem outranks the client count.
 */
#include "gui/remote_indicator.h"

#include "gui/remote_control.h"

namespace zn::gui {

RemoteIndicator::RemoteIndicator(RemoteControl& control, QWidget* parent) : QLabel(parent), _control(control) {
    setContentsMargins(8, 0, 8, 0);
    connect(&_control, &RemoteControl::changed, this, [this] { show_state(); });
    show_state();
}

void RemoteIndicator::show_state() {
    const int n = _control.clients();
    if (!_control.problem().empty()) {
        setText("Remote control off");
        setStyleSheet("color: #e04040; font-weight: bold");
    } else if (n > 0) {
        setText(n == 1 ? QString("Remote: 1 client") : QString("Remote: %1 clients").arg(n));
        setStyleSheet("color: #30b050; font-weight: bold");
    }
    setToolTip(QString::fromStdString(_control.status_text()));
    // With neither a problem nor a client no branch above sets a text, so the old one stays but is
    // hidden here.
    setVisible(!_control.problem().empty() || n > 0);
}

}  // namespace zn::gui
