/*
 * Follows one edge of a trace and shifts the timebase when the edge has drifted too far. begin()
 * records the threshold and the edge's offset from the axis start, and step() measures that offset
 * again after each new sweep. The timebase stays locked from begin() until stop().
 */
#include "app/tracking.h"

#include "app/channel_source.h"
#include "app/session.h"
#include "core/log.h"
#include "core/numeric.h"

#include <algorithm>
#include <cmath>

namespace zn::app {

namespace {

// Midway between the smallest and largest measured value; points without
// data are left out, so a trace with a few gaps can still be tracked.
std::optional<double> midpoint(const std::vector<double>& values) {
    double lo = INFINITY, hi = -INFINITY;
    for (double v : values)
        if (!std::isnan(v)) {
            lo = std::min(lo, v);
            hi = std::max(hi, v);
        }
    // Without a single measured value lo is still +inf and hi -inf, so there is no midpoint.
    // Values 0.1 and 0.5 give 0.3.
    if (lo > hi) return std::nullopt;
    return (lo + hi) / 2;
}

std::string drift_text(double ps) { return std::string("Drift: ") + (ps >= 0 ? "+" : "") + fixed_text(ps, 1) + " ps"; }

}  // namespace

std::optional<double> _get_edge(std::span<const double> ts, std::span<const double> trace, double thresh,
                                EdgeDirection direction) {
    return edge_time(ts, trace, thresh, direction);
}

bool Tracking::begin(int channel, EdgeDirection direction) {
    const ChannelModel* model = _session.channels.get(channel);
    if (!model || model->pseudo || !model->state().vector || !_session.api || !_session.api->ts) return false;
    const ChannelData data = channel_data(*model);
    const auto thresh = midpoint(data.values);
    const auto edge = thresh ? _get_edge(data.times, data.values, *thresh, direction) : std::nullopt;
    if (!edge || data.times.empty()) {
        say("Edge not found.");
        return false;
    }
    TrackingState record;
    record.dir = direction;
    record.channel = channel;
    record.thresh = *thresh;
    // The offset is taken from the first time on the axis, so it stays comparable after the axis
    // itself has moved.
    record.dt = *edge - data.times.front();
    // One twelfth of the span: an axis 12 ns long tolerates a drift of just under 1 ns.
    record.t_thresh = (data.times.back() - data.times.front()) / 12;
    // The sweep used here counts as seen, so step() waits for a newer one.
    _last_sweeps = _session.api->n_sweeps();
    assign(TrackingStatus{record, "Started."});
    lock(true);
    return true;
}

void Tracking::stop() {
    assign(TrackingStatus{});
    lock(false);
}

void Tracking::lock(bool locked) {
    _session.timebase.set_locked(locked);
    // The sweep counter keeps rising while tracking moves the axis.
    if (_session.api) _session.api->_clear_on_timebase_change = !locked;
}

void Tracking::step() {
    if (!_session.api || !state().record) return;
    const double sweeps = _session.api->n_sweeps();
    // Written as a negated comparison so that a NaN count also returns here.
    if (!(sweeps > _last_sweeps)) return;
    _last_sweeps = sweeps;
    const TrackingState record = *state().record;
    const ChannelModel* model = _session.channels.get(record.channel);
    if (!model) return;
    const ChannelData data = channel_data(*model);
    const auto edge = _get_edge(data.times, data.values, record.thresh, record.dir);
    if (!edge || data.times.empty()) {
        say("Edge not found.");
        return;
    }
    // With the edge at 5.2, the axis starting at 2 and dt at 3, the drift is 0.2 ns, reported as
    // 200 ps.
    const double drift = *edge - data.times.front() - record.dt;
    if (std::isnan(drift)) return;
    say(drift_text(drift * 1000));
    // A small drift is reported but not acted on. Nothing is lost, since each sweep is compared
    // with the dt from begin(), so slow drift adds up until it reaches the limit.
    if (std::abs(drift) < record.t_thresh) return;
    log_line("[INFO] Shifting timebase by " + fixed_text(drift * 1000, 1) + " ps");
    // The drift is in nanoseconds and is passed on in seconds.
    _session.timebase.follow(drift * 1e-9);
}

}  // namespace zn::app
