#include "gui/channel/settings.h"

#include "core/log.h"
#include "gui/channel/channel.h"
#include "gui/channel/scale.h"
#include "gui/components/unit_input.h"
#include "gui/screen/screen.h"
#include "gui/topbar.h"

#include <QHBoxLayout>

#include <algorithm>

namespace zn::gui {

Settings::Settings(Channel& channel, QWidget* parent) : QWidget(parent), _channel(channel) {
    log_line("[INFO] Initializing channel settings: " + std::to_string(channel.index));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    scale = new Scale([this] { _update_scale(); }, this);
    gui.setToolTip(scale,
                   "Vertical scale of displayed waveform.\nCan also be set by scrolling while hovering over channel "
                   "marker (left side of graph).");
    UnitInputOptions opt;
    opt.callback = [this](double) { _update_scale(); };
    opt.tooltip =
        "Vertical shift of displayed waveform.\nCan also be set by dragging channel marker (left side of graph).";
    offset = new UnitInput("Offset", 0, "V", opt, this);
    offset->setMinimumWidth(120);
    layout->addWidget(offset);
    layout->addWidget(scale);
    _update_scale();
}

void Settings::_update_scale() {
    if (!scale || !offset) return;  // still being built
    const double o = offset->value(), s = scale->value();
    double low = std::max(-o - 10 * s, -1.0), high = std::min(-o + 10 * s, 1.0);
    if (gui.power_user() && _channel.index == 0 && gui.topbar) {
        const auto [range_low, range_high] = gui.topbar->ch1_cdf_range();
        low = range_low;
        high = std::max(range_high, low);
        if (high - low < 0.01) {
            low -= 0.005;
            high += 0.005;
        }
    }
    if (gui.api && gui.api->cache) gui.api->set_bounds(_channel.index, low, high, -o - 6 * s, -o + 6 * s);
    if (gui.screen) gui.screen->request_ui_update();
}

json Settings::serialize() {
    scale->serialize();
    offset->serialize();
    return json{{"scale", scale->value()}, {"offset", offset->value()}};
}

void Settings::deserialize(const json& section) {
    double s = section.at("scale").get<double>();
    // Older documents (without a version) stored the scale in mV/div.
    if (!gui._deser_version) s *= 0.001;
    bool listed = false;
    for (const auto& [text, v] : Scale::table()) listed |= v == s;
    if (!listed) scale->set_manual(true);
    scale->set_value(s);
    offset->set_value(section.at("offset").get<double>());
}

}  // namespace zn::gui
