#include "gui/trigger/pu_options.h"

#include "gui/channel/channel.h"
#include "gui/channel/settings.h"
#include "gui/components/unit_input.h"
#include "gui/global_state.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"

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
        opt.callback = [this](double) { update_cdf_range(); };
        opt.tooltip = tip;
        return new UnitInput(name, value, "V", opt, this);
    };
    low = field("Low", -1, "Lowest voltage for which to collect CH1 data.");
    high = field("High", 1, "Highest voltage for which to collect CH1 data.");
    layout->addWidget(caption);
    layout->addWidget(low);
    layout->addWidget(high);
}

void PUOptions::update_cdf_range() {
    if (!gui.sidebar) return;
    if (Channel* ch1 = gui.sidebar->content->get_channel(0)) ch1->settings->_update_scale();
}

}  // namespace zn::gui::trigger
