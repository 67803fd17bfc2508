/*
 * Edits the low and high ends of one voltage range in the shared trigger model. Either field's
 * callback sends both ends together, and a subscription writes the model's values back into the
 * fields.
 */
#include "gui/trigger/pu_options.h"

#include "gui/components/unit_input.h"
#include "gui/global_state.h"

#include <QLabel>
#include <QVBoxLayout>

namespace zn::gui::trigger {

PUOptions::PUOptions(QWidget* parent) : QWidget(parent) {
    setFixedWidth(180);
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    auto* caption = new QLabel("CH1 CDF Range:", this);
    gui.setToolTip(caption,
                   "Voltage range for collecting CH1 data. A smaller range can improve trigger stability for small "
                   "signals.");
    auto field = [this](const char* name, double value, const char* tip) {
        UnitInputOptions opt;
        opt.orientation = 'H';
        opt.callback = [this](double) {
            // Both pointers are null until the constructor has built both fields, so a callback
            // arriving before then does nothing. The callback's own argument is ignored because
            // the model takes the two ends as a pair.
            if (low && high) gui.trigger.set_cdf_range(low->value(), high->value());
        };
        opt.tooltip = tip;
        return new UnitInput(name, value, "V", opt, this);
    };
    low = field("Low", gui.trigger.state().cdf_low, "Lowest voltage for which to collect CH1 data.");
    high = field("High", gui.trigger.state().cdf_high, "Highest voltage for which to collect CH1 data.");
    layout->addWidget(caption);
    layout->addWidget(low);
    layout->addWidget(high);
    _subscription = gui.trigger.subscribe([this](const TriggerState& state) {
        low->show(state.cdf_low);
        high->show(state.cdf_high);
    });
}

// The callback uses this and its fields; it must not outlive them.
PUOptions::~PUOptions() { gui.trigger.unsubscribe(_subscription); }

}  // namespace zn::gui::trigger
