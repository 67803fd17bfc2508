#include "app/jitter_report.h"

#include "app/channel_distributions.h"
#include "app/session.h"

#include <algorithm>

namespace zn::app {

ChannelJitterSettings jitter_settings_of(const Session& s, int channel) {
    const auto& all = s.jitter_settings.state().channels;
    const auto it = all.find(channel);
    return it == all.end() ? ChannelJitterSettings{} : it->second;
}

JitterReport jitter_report(const Session& s, int channel, const ChannelJitterSettings& settings) {
    JitterReport r;
    r.settings = settings;
    const ChannelModel* model = s.channels.get(channel);
    const ChannelDistributions measured = channel_distributions(s, channel);
    if (!model || measured.points.empty()) {
        r.result.problem = jitter::NO_DATA;
        return r;
    }
    if (model->state().deembedded) {
        r.result.problem = "Not compatible with de-embedding";
        return r;
    }
    // The distributions hold the channel's input; the threshold is set as displayed.
    const double k = model->state().attenuation;
    jitter::JitterSetup setup;
    if (settings.threshold) setup.threshold = *settings.threshold / k;
    setup.ber = settings.ber;
    r.samples = static_cast<double>(std::max(1LL, s.api->nmin()));
    setup.samples = r.samples;
    const auto& eyes = s.eye_settings.state().channels;
    if (const auto e = eyes.find(channel); e != eyes.end() && e->second.bit_rate)
        setup.ui_ns = 1e9 / *e->second.bit_rate;
    r.result = jitter::analyse_jitter(measured.times, measured.points, setup);
    r.result.threshold *= k;
    return r;
}

}  // namespace zn::app
