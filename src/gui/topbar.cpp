#include "gui/topbar.h"

namespace zn::gui {

Topbar::Topbar(QWidget* parent) : QWidget(parent) {
    setObjectName("Topbar");
    setAttribute(Qt::WA_StyledBackground);  // the theme colours it by name
    setFixedHeight(180);
}

void Topbar::update_pu_panels() {
    // The panels arrive with the timebase, trigger and acquisition panels.
}

}  // namespace zn::gui
