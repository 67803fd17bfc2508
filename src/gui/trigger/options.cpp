/*
 * Binds three input fields to the shared trigger model in both directions. User input goes from a
 * field's callback to a setter of the model; model changes come back through a subscription to
 * show, which refreshes the fields. The model must outlive this widget, since the destructor still
 * calls it.
 */
#include "gui/trigger/options.h"

#include "gui/components/unit_input.h"
#include "gui/trigger/edge.h"

#include <QComboBox>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include <algorithm>

namespace zn::gui::trigger {

Options::Options(QWidget* parent) : QWidget(parent) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    edge = new Edge(this);
    connect(edge->direction, &QComboBox::currentIndexChanged, this, [](int index) { gui.trigger.set_edge(index); });
    UnitInputOptions lv;
    lv.orientation = 'H';
    lv.callback = [](double v) { gui.trigger.set_level(v); };
    lv.tooltip =
        "Voltage threshold for edge trigger.\nCan also be set by dragging trigger marker (right side of graph).";
    level = new UnitInput("Level", 0, "V", lv, this);
    UnitInputOptions ho;
    ho.orientation = 'H';
    ho.bounds = {TriggerModel::MIN_HOLDOFF, TriggerModel::MAX_HOLDOFF};
    ho.default_prefix = QChar('n');
    ho.callback = [](double v) { gui.trigger.set_holdoff(v); };
    ho.tooltip =
        "Minimum holdoff time after each trigger.\nCan also be set by dragging holdoff marker (top of screen), "
        "if visible within timebase bounds.";
    holdoff = new UnitInput("Holdoff", 5e-8, "s", ho, this);
    layout->addWidget(edge);
    layout->addWidget(level);
    layout->addWidget(holdoff);
    // The fields were built with fixed values (0 V and 5e-8 s), so the model's present state
    // replaces them before later changes arrive.
    show(gui.trigger.state());
    _subscription = gui.trigger.subscribe([this](const TriggerState& state) { show(state); });
}

// The subscribed callback holds this, so it must be removed before the widget goes.
Options::~Options() { gui.trigger.unsubscribe(_subscription); }

void Options::show(const TriggerState& state) {
    if (edge->direction->currentIndex() != state.edge) {
        // Without the blocker, setCurrentIndex would emit currentIndexChanged and send the model's
        // own value back through set_edge.
        const QSignalBlocker quiet(edge->direction);
        edge->direction->setCurrentIndex(state.edge);
    }
    level->show(state.level);
    holdoff->show(state.holdoff);
}

json Options::serialize() {
    edge->serialize();
    level->serialize();
    holdoff->serialize();
    return json{{"edge", edge->direction->currentIndex()}, {"level", level->value()}, {"holdoff", holdoff->value()}};
}

}  // namespace zn::gui::trigger
