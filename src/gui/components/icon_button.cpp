/*
 * Makes a fixed-size square button whose style sheet removes the border; the caller sets its icon
 * and connections.
 */
#include "gui/components/icon_button.h"

#include <QPushButton>

namespace zn::gui {

QPushButton* flat_icon_button(int size, int icon_size, QWidget* parent) {
    auto* b = new QPushButton(parent);
    b->setFixedSize(size, size);
    b->setIconSize(QSize(icon_size, icon_size));
    b->setFlat(true);
    b->setStyleSheet("border: none;");
    return b;
}

}  // namespace zn::gui
