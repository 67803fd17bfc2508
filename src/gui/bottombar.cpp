#include "gui/bottombar.h"

#include "gui/components/scroll_holder.h"

namespace zn::gui {

Bottombar::Bottombar(QWidget* parent) : QWidget(parent) {
    setObjectName("Bottombar");
    setAttribute(Qt::WA_StyledBackground);  // the theme colours it by name
    setMaximumHeight(100);
    measurements = new QWidget;
    hold_in_scroll_area(this, measurements);
}

// The measurement bar arrives with the measurements; it holds none yet.
void Bottombar::remove_all_channel(int) {}

}  // namespace zn::gui
