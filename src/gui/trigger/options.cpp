#include "gui/trigger/options.h"

#include "gui/channel/channel.h"
#include "gui/components/unit_input.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"
#include "gui/trigger/edge.h"

#include <QComboBox>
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
    ho.bounds = {4e-8, 2.1e-5};
    ho.default_prefix = QChar('n');
    ho.callback = [](double v) { gui.trigger.set_holdoff(v); };
    ho.tooltip =
        "Minimum holdoff time after each trigger.\nCan also be set by dragging holdoff marker (top of screen), "
        "if visible within timebase bounds.";
    holdoff = new UnitInput("Holdoff", 5e-8, "s", ho, this);
    layout->addWidget(edge);
    layout->addWidget(level);
    layout->addWidget(holdoff);
    // The model starts from the fields (a new panel shows the defaults).
    gui.trigger.set_edge(edge->direction->currentIndex());
    gui.trigger.set_level(level->value());
    gui.trigger.set_holdoff(holdoff->value());
    _subscription = gui.trigger.subscribe([this](const TriggerState& state) {
        show(state);
        handle_trig_update();
    });
    handle_trig_update();
}

Options::~Options() { gui.trigger.unsubscribe(_subscription); }

void Options::show(const TriggerState& state) {
    // Setting a field to what it holds changes nothing; a holdoff outside the
    // field's bounds comes back clamped through its callback.
    if (edge->direction->currentIndex() != state.edge) edge->direction->setCurrentIndex(state.edge);
    level->set_value(state.level);
    holdoff->set_value(state.holdoff);
}

void Options::handle_trig_update() {
    if (!level || !holdoff) return;  // still being built
    double a = 1;
    if (gui.sidebar)
        if (const Channel* ch1 = gui.sidebar->content->get_channel(0)) a = ch1->attenuation();
    const TriggerState& t = gui.trigger.state();
    if (gui.api && gui.api->cache) gui.api->set_trigger(std::clamp(t.level / a, -0.95, 0.95), t.edge, t.holdoff);
}

json Options::serialize() {
    edge->serialize();
    level->serialize();
    holdoff->serialize();
    return json{{"edge", edge->direction->currentIndex()}, {"level", level->value()}, {"holdoff", holdoff->value()}};
}

}  // namespace zn::gui::trigger
