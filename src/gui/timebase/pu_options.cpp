/*
 * Edits start, end and step as one span: a change in any of the three fields sends all three
 * values to gui.timebase, and the subscription writes the model's resulting values back into the
 * fields.
 */
#include "gui/timebase/pu_options.h"

#include "gui/components/unit_input.h"
#include "gui/global_state.h"

#include <QVBoxLayout>

namespace zn::gui::timebase {

PUOptions::PUOptions(QWidget* parent) : QWidget(parent) {
    setFixedWidth(190);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Builds one seconds field whose callback ignores its argument, since edited() reads all the
    // fields afresh.
    auto field = [this](const char* caption, double value, const char* tip) {
        UnitInputOptions opt;
        opt.orientation = 'H';
        opt.callback = [this](double) { edited(); };
        opt.tooltip = tip;
        return new UnitInput(caption, value, "s", opt, this);
    };
    const TimebaseState& s = gui.timebase.state();
    start = field("Start", s.pu_start, "The first sampled point in the timebase.");
    end = field("End", s.pu_end, "Defines the last sampled point in the timebase.");
    res = field("Step", s.pu_step, "Time interval between each sampled point.");
    layout->addWidget(start);
    layout->addWidget(end);
    layout->addWidget(res);
    _subscription = gui.timebase.subscribe([this](const TimebaseState& state) { show_state(state); });
}

PUOptions::~PUOptions() { gui.timebase.unsubscribe(_subscription); }

void PUOptions::edited() {
    // The pointers start as null and are filled one by one, so a callback arriving during
    // construction would otherwise read a field that does not exist yet.
    if (!start || !end || !res) return;  // still being built
    gui.timebase.set_power_user_span(start->value(), end->value(), res->value());
}

void PUOptions::show_state(const TimebaseState& state) {
    start->show(state.pu_start);
    end->show(state.pu_end);
    res->show(state.pu_step);
}

}  // namespace zn::gui::timebase
