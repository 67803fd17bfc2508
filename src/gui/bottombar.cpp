#include "gui/bottombar.h"

#include "gui/components/scroll_holder.h"
#include "gui/measurements/measurements.h"

#include <QScrollArea>
#include <QScrollBar>

namespace zn::gui {

Bottombar::Bottombar(QWidget* parent) : QWidget(parent) {
    setObjectName("Bottombar");
    setAttribute(Qt::WA_StyledBackground);  // the theme colours it by name
    setMaximumHeight(100);
    measurements = new Measurements;
    // The bar's full height always, with room for the scroll bar when the
    // entries are wider than the window.
    QScrollArea* scroll = hold_in_scroll_area(this, measurements);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setMinimumHeight(measurements->height() + scroll->horizontalScrollBar()->sizeHint().height());
}

void Bottombar::remove_all_channel(int index) { measurements->remove_all_channel(index); }

}  // namespace zn::gui
