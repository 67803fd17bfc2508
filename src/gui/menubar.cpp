#include "gui/menubar.h"

namespace zn::gui {

MenuBar::MenuBar(QWidget* parent) : QMenuBar(parent) {}

void MenuBar::_load_settings_raw(const json&) {
    // The panels' settings sections arrive with the menus.
}

}  // namespace zn::gui
