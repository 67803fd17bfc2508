#include "gui/timebase/pu_options.h"

#include "backend/api.h"
#include "core/timebase_axis.h"
#include "gui/channel/channel.h"
#include "gui/components/unit_input.h"
#include "gui/global_state.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"

#include <QVBoxLayout>

namespace zn::gui::timebase {

PUOptions::PUOptions(std::function<void(const QString&)> show_info, QWidget* parent)
    : QWidget(parent), _show_info(std::move(show_info)) {
    setFixedWidth(190);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto field = [this](const char* caption, double value, const char* tip) {
        UnitInputOptions opt;
        opt.orientation = 'H';
        opt.callback = [this](double) { update(); };
        opt.tooltip = tip;
        return new UnitInput(caption, value, "s", opt, this);
    };
    start = field("Start", 1e-8, "The first sampled point in the timebase.");
    end = field("End", 2e-8, "Defines the last sampled point in the timebase.");
    res = field("Step", 5e-11, "Time interval between each sampled point.");
    layout->addWidget(start);
    layout->addWidget(end);
    layout->addWidget(res);
}

void PUOptions::update() {
    if (!start || !end || !res) return;  // still being built
    const PowerUserAxis axis = power_user_axis(start->value(), end->value(), res->value(), backend::H_RESOLUTION);
    if (!axis.info.empty() && _show_info) _show_info(QString::fromStdString(axis.info));
    if (axis.ts.empty()) return;  // refused: the previous axis stays
    if (gui.api && gui.api->cache) gui.api->set_ts(axis.ts);
    gui.hdiv = axis.hdiv_ps;
    gui.hpos = axis.hpos_s;
    if (gui.sidebar)
        for (Channel* c : gui.sidebar->content->channels) c->_multival_data.reset();
}

}  // namespace zn::gui::timebase
