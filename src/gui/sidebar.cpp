/*
 * Wraps the channel list in a vertically scrolling panel at most 320 pixels wide; the list itself
 * stays reachable through `content`.
 */
#include "gui/sidebar.h"

#include "gui/sidebar_content.h"

#include "gui/components/scroll_holder.h"

#include <QScrollArea>

namespace zn::gui {

Sidebar::Sidebar(int instrument_channels, QWidget* parent) : QWidget(parent) {
    setObjectName("Sidebar");
    setAttribute(Qt::WA_StyledBackground);  // the theme colours it by name
    setMaximumWidth(320);
    content = new SidebarContent(instrument_channels);
    hold_in_scroll_area(this, content)->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
}

}  // namespace zn::gui
