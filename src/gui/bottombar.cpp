#include "gui/bottombar.h"

namespace zn::gui {

Bottombar::Bottombar(QWidget* parent) : QWidget(parent) {
    setObjectName("Bottombar");
    setAttribute(Qt::WA_StyledBackground);  // the theme colours it by name
    setFixedHeight(64);
}

void Bottombar::remove_all_channel(int) {}

}  // namespace zn::gui
