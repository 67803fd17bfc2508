#include "gui/screen/screen.h"

#include "gui/global_state.h"

namespace zn::gui {

Screen::Screen(QWidget* parent) : QWidget(parent) {
    setObjectName("Screen");
    setAttribute(Qt::WA_StyledBackground);  // the theme colours it by name
    setMinimumSize(400, 300);
    setAutoFillBackground(true);
    gui.screen = this;
}

}  // namespace zn::gui
