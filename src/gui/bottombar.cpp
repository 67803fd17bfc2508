#include "gui/bottombar.h"

#include <QScrollArea>
#include <QVBoxLayout>

namespace zn::gui {

Bottombar::Bottombar(QWidget* parent) : QWidget(parent) {
    setObjectName("Bottombar");
    setAttribute(Qt::WA_StyledBackground);  // the theme colours it by name
    setMaximumHeight(100);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    measurements = new QWidget(scroll);
    scroll->setWidget(measurements);
    layout->addWidget(scroll);
}

// The measurement bar arrives with the measurements; it holds none yet.
void Bottombar::remove_all_channel(int) {}

}  // namespace zn::gui
