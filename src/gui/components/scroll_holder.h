#pragma once
// Gives a widget a frameless scroll area that resizes its content and fills
// the holder completely.

class QScrollArea;
class QWidget;

namespace zn::gui {

QScrollArea* hold_in_scroll_area(QWidget* holder, QWidget* content);

}  // namespace zn::gui
