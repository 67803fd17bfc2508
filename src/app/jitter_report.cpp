/*
 * Runs the jitter analysis for one channel and writes its results as CSV text. The report is
 * computed afresh on each call from the channel's distributions, its jitter settings and the bit
 * rate in the eye settings, and the CSV functions work from the finished report alone.
 */
#include "app/jitter_report.h"

#include "app/channel_distributions.h"
#include "app/session.h"
#include "core/trace_files.h"

#include <algorithm>

namespace zn::app {

// A channel without stored settings gets the defaults, so callers need not check for it.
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
    // At attenuation 10, a threshold shown as 1 V is analysed as 0.1 V, and the result's threshold
    // is multiplied back after the analysis.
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

// Covers the first crossing only, and gives an empty string when there is none. Without a
// decomposition the tail columns are filled with NAN, which keeps all columns as long as the time
// axis.
std::string crossing_csv(const JitterReport& r) {
    const jitter::JitterResult& j = r.result;
    if (j.crossings.empty()) return {};
    const jitter::Crossing& c = j.crossings.front();
    TraceTable table;
    table.time = c.t;
    table.columns.assign(3, {});
    for (std::size_t i = 0; i < c.t.size(); ++i) {
        table.columns[0].push_back(c.cdf[i]);
        const auto& d = j.decomposition;
        table.columns[1].push_back(d ? jitter::tail_probability(d->left, c.t[i], true) : NAN);
        table.columns[2].push_back(d ? jitter::tail_probability(d->right, c.t[i], false) : NAN);
    }
    return trace_csv(table, {"Crossing CDF", "Fitted Early Tail", "Fitted Late Tail"});
}

std::string bathtub_csv(const JitterReport& r) {
    const jitter::JitterResult& j = r.result;
    if (j.bathtub.empty()) return {};
    TraceTable table;
    table.columns.assign(2, {});
    // Positions are counted in unit intervals from the mean of the first crossing, so a result
    // with a bathtub needs at least one crossing. With the mean at 0.2 and an interval of 0.1, t =
    // 0.25 becomes 0.5.
    const double first = j.crossings.front().mean;
    for (const auto& [t, ber] : j.bathtub) {
        table.time.push_back(t);
        table.columns[0].push_back((t - first) / j.ui);
        table.columns[1].push_back(ber);
    }
    return trace_csv(table, {"Unit Intervals", "BER"});
}

}  // namespace zn::app
