#include "gui/sidebar.h"

#include "gui/sidebar_content.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace zn::gui {

Sidebar::Sidebar(int instrument_channels, QWidget* parent) : QWidget(parent) {
    setObjectName("Sidebar");
    setAttribute(Qt::WA_StyledBackground);  // the theme colours it by name
    setMaximumWidth(320);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content = new SidebarContent(instrument_channels, scroll);
    scroll->setWidget(content);
    layout->addWidget(scroll);
}

}  // namespace zn::gui
