/*
 * Offers the two edge directions in a combo box whose icons follow the light or dark theme;
 * serialize() also refreshes the icons.
 */
#include "gui/trigger/edge.h"

#include <QComboBox>
#include <QIcon>
#include <QVBoxLayout>

namespace zn::gui::trigger {

Edge::Edge(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    direction = new QComboBox(this);
    direction->addItem("Rising");
    direction->addItem("Falling");
    gui.setToolTip(direction, "Direction of the edge to trigger on.");
    layout->addWidget(direction);
    // Must follow both addItem calls: icons are set by index, 0 rising and 1 falling.
    apply_icons();
}

void Edge::apply_icons() {
    const QString suffix = gui.light_mode() ? "-light.png" : ".png";
    direction->setItemIcon(0, QIcon("icons/rising" + suffix));
    direction->setItemIcon(1, QIcon("icons/falling" + suffix));
}

json Edge::serialize() {
    apply_icons();
    return json::object();
}

}  // namespace zn::gui::trigger
