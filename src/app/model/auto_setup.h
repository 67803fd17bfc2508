#pragma once
// Auto setup: from each instrument channel's 10 % and 90 % quantiles, the
// scale and offset that put its signal on 7 divisions (overlaid) or on its
// own band of the screen (stacked), and the trigger level from channel 1.

#include <optional>
#include <utility>
#include <vector>

namespace zn::app {

struct AutoSetupChannel {
    double q10 = 0, q90 = 0;  // V, raw
    double attenuation = 1;
    bool visible = true;
};

struct ChannelFit {
    int index = 0;
    double scale = 0.2;   // V/div as shown
    bool manual = false;  // typed in rather than a step of the list
    double offset = 0;    // V
};

struct AutoSetupPlan {
    std::vector<ChannelFit> channels;                         // the visible channels with quantiles
    std::optional<double> trigger_level;                      // V, channel 1 visible
    std::optional<std::pair<double, double>> trigger_window;  // power-user low and high, V
};

AutoSetupPlan plan_auto_setup(const std::vector<AutoSetupChannel>& channels, bool stack, bool power_user);

}  // namespace zn::app
