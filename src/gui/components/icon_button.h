#pragma once
// A borderless square push button showing only an icon.

class QPushButton;
class QWidget;

namespace zn::gui {

QPushButton* flat_icon_button(int size, int icon_size, QWidget* parent);

}  // namespace zn::gui
