/*
 * Keeps one tick's traces and time axis and builds from them, on demand, the channels that
 * measurements read. An update replaces the stored traces and drops the channels built from the
 * old ones; the first request for a channel then builds it and later requests share it. Both
 * stores are mutable because const lookups fill them. Building an instrument channel moves its
 * trace out of the cache, so a built channel must not be dropped during a tick without a new
 * update.
 */
#include "app/measurement_dispatcher.h"

#include "app/channel_source.h"
#include "app/session.h"
#include "backend/measured_instrument.h"

#include <cmath>
#include <stdexcept>

namespace zn::app {

namespace {

constexpr const char* CHANNEL_MISSING = "Channel not available";

// How the impedance measurements read a channel shown in rho or ohms.
std::optional<meas::MeasuredChannel::Tdr> tdr_reading(const ChannelModel& model) {
    const ChannelSettings& s = model.state();
    // The calibration is dereferenced unchecked below, so this view must only be on when there is
    // one.
    if (!s.tdr_view()) return std::nullopt;
    const std::optional<TimeTransform>& units = session()._time_transform.state();
    return meas::MeasuredChannel::Tdr{*s.tdr.calibration, s.tdr.z0, s.tdr.reference_ns(), units ? units->vprop : 1.0};
}

}  // namespace

void MeasurementDispatcher::update() {
    // Filled in a local first, so an exception while reading the session leaves the previous cache
    // and channels in place.
    Cache cache;
    cache.trace = session().trace();
    if (session().api) cache.ts = session().api->ts.value_or(std::vector<double>{});
    _cache = std::move(cache);
    _channels.clear();
}

const meas::MeasuredChannel& MeasurementDispatcher::channel(int index) const {
    const ChannelModel* model = session().channels.get(index);
    if (!model) throw meas::MeasurementFailure(CHANNEL_MISSING);
    // Before the first tick nothing is kept: the live data stands in.
    if (!_cache) _channels.erase(index);
    if (const auto it = _channels.find(index); it != _channels.end()) return it->second;
    meas::MeasuredChannel c = model->pseudo ? pseudo_channel(index) : instrument_channel(index);
    c.tdr = tdr_reading(*model);
    return _channels.emplace(index, std::move(c)).first->second;
}

meas::MeasuredChannel MeasurementDispatcher::instrument_channel(int index) const {
    const ChannelModel& model = *session().channels.get(index);
    if (!session().api || !session().api->cache) throw meas::MeasurementFailure(meas::text::NO_DATA);
    const std::size_t i = static_cast<std::size_t>(index);
    // Before the first tick the live trace stands in for the cached one.
    const bool cached = _cache && i < _cache->trace.size();
    // Built once per tick (the channel is kept until the next update): the
    // tick's trace is handed over rather than copied.
    std::vector<double> trace = cached ? std::move(_cache->trace[i]) : session().trace(index);
    // The axis is copied, not moved like the trace, because the tick's other instrument channels
    // need it too.
    std::vector<double> ts = cached ? _cache->ts : session().api->ts.value_or(std::vector<double>{});
    const bool deembedded = session().deembedding.processor(index) != nullptr;
    return backend::measured_instrument(*session().api, index, std::move(ts), std::move(trace), model.state().vector,
                                        model.state().attenuation, deembedded);
}

meas::MeasuredChannel MeasurementDispatcher::pseudo_channel(int index) const {
    ChannelModel& model = *session().channels.get(index);
    meas::MeasuredChannel c;
    c.index = index;
    c.pseudo = true;
    c.attenuation = model.state().attenuation;
    c.vector = model.state().vector || !model.multivalued();
    if (c.vector) {
        c.times = model.data.times;
        c.values = model.data.values;
        // Only the copy is scaled; the model's own data stays without attenuation.
        for (double& v : c.values) v *= c.attenuation;  // as drawn
        return c;
    }
    // Whatever stops the record from being made is reported as no data, so callers deal with one
    // kind of failure.
    try {
        c.stats = channel_record(model);
    } catch (const std::exception&) {
        throw meas::MeasurementFailure(meas::text::NO_DATA);
    }
    if (session().api) c.times = session().api->ts.value_or(std::vector<double>{});
    // Each point starts as NaN, so a record without a trace still gives N values, all blank. With
    // a trace, 0.2 at attenuation 10 becomes 2.
    c.values.assign(c.stats->N, NAN);
    if (c.stats->trace)
        for (std::size_t t = 0; t < c.stats->N; ++t) c.values[t] = (*c.stats->trace)[t] * c.attenuation;
    return c;
}

meas::MeasurementResult MeasurementDispatcher::evaluate(const meas::Measurement& m, int channel_index,
                                                        std::optional<int> rel_ch,
                                                        std::optional<meas::Bounds2> t_bounds,
                                                        std::optional<meas::Bounds2> v_bounds) const {
    const meas::MeasuredChannel& c = channel(channel_index);
    // Only the measurements against a reference read it.
    const meas::MeasuredChannel* ref = m.relative && rel_ch ? &channel(*rel_ch) : nullptr;
    // Measurements take the first cursor in ns, the unit of the time axis: a position of 2e-9 is
    // passed as 2, and an unset cursor stays unset.
    const std::optional<double> cursor = session().cursors.state().points[0].first;
    return m.evaluate(
        meas::MeasurementArgs{c, ref, t_bounds, v_bounds, cursor ? std::optional(*cursor * 1e9) : std::nullopt});
}

}  // namespace zn::app
