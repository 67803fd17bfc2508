/*
 * Turns each visible channel's quantiles into a scale and an offset, working from their centre and
 * span. The visible channels are counted first because the stacked layout divides the screen by
 * that count; the offset comes after the scale because stacking shifts it by whole divisions.
 */
#include "app/model/auto_setup.h"

#include "app/model/channel_model.h"
#include "core/numeric.h"

#include <algorithm>
#include <cmath>

namespace zn::app {

namespace {

// The listed scale nearest to s (the first on a tie).
double nearest_step(double s) {
    const auto& steps = scale_steps();
    double best = steps.front().volts;
    for (const ScaleStep& step : steps)
        if (std::abs(step.volts - s) < std::abs(best - s)) best = step.volts;
    return best;
}

bool measured(const AutoSetupChannel& c) { return std::isfinite(c.q10) && std::isfinite(c.q90); }

}  // namespace

AutoSetupPlan plan_auto_setup(const std::vector<AutoSetupChannel>& channels, bool stack, bool power_user) {
    AutoSetupPlan plan;
    int V = 0;
    for (const AutoSetupChannel& c : channels) V += c.visible;
    int j = 0;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        const AutoSetupChannel& ch = channels[i];
        if (!ch.visible) continue;
        // Counted before the quantile check, so a visible channel without quantiles still keeps
        // its band.
        const int position = j++;
        if (!measured(ch)) continue;  // the sampler has no quantiles for it
        // The 0.01 V floor keeps a flat signal from asking for a scale of zero.
        const double a = ch.attenuation, centre = (ch.q10 + ch.q90) / 2, span = std::max(ch.q90 - ch.q10, 0.01);
        // With two visible channels the shifts are -0.25 and 0.25, which over 12 divisions move
        // the signals 3 divisions up and 3 down.
        const double shift = (2.0 * position + 1) / (2.0 * V) - 0.5;
        double s = stack ? span * a * V / 5 : span * a / 7, c = centre * a;
        c = 0.002 * round_half_even(c / 0.002);
        if (std::abs(c) < 0.005) c = 0;
        ChannelFit fit{static_cast<int>(i), 0, false, 0};
        if (s > 5) {
            fit.scale = std::min(round_half_even(s), MAX_SCALE);
            fit.manual = true;
            c = round_half_even(10 * c) / 10;
        } else {
            fit.scale = nearest_step(s);
        }
        if (stack) c += 12 * shift * fit.scale;
        fit.offset = -c;
        plan.channels.push_back(fit);
        if (i == 0) {
            plan.trigger_level = round_half_even(1000 * centre) * 0.001 * a;
            if (power_user)
                plan.trigger_window = std::pair{round_half_even(1000 * (ch.q10 - 0.3 * span)) * 0.001,
                                                round_half_even(1000 * (ch.q90 + 0.3 * span)) * 0.001};
        }
    }
    return plan;
}

}  // namespace zn::app
