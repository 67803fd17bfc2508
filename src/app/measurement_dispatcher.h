#pragma once
// Between the measurement library and the program's channels: once per
// measurement-bar tick it copies every instrument channel's displayed trace
// (de-embedding applied where installed) and the time axis; every
// evaluation then sees those traces with the live valid masks and
// statistics of the sample cache.

#include "measurements/registry.h"

#include <map>
#include <optional>
#include <vector>

namespace zn::app {

class MeasurementDispatcher {
public:
    struct Cache {
        std::vector<std::vector<double>> trace;  // per instrument channel, displayed V
        std::vector<double> ts;                  // ns
    };

    // Refreshes the traces and the axis; the measurement bar calls it once per tick.
    void update();

    // A channel as the measurements see it, made once per tick and shared by
    // every evaluation until the next update. A reference or math channel is
    // measured in the volts it is drawn in (its attenuation applied); one
    // without a distribution counts as a vector trace. Throws
    // MeasurementFailure for a channel that does not exist.
    const meas::MeasuredChannel& channel(int index) const;

    // One registry row on a channel, against a reference when it needs one.
    meas::MeasurementResult evaluate(const meas::Measurement& m, int channel, std::optional<int> rel_ch = std::nullopt,
                                     std::optional<meas::Bounds2> t_bounds = std::nullopt,
                                     std::optional<meas::Bounds2> v_bounds = std::nullopt) const;

private:
    meas::MeasuredChannel instrument_channel(int index) const;
    meas::MeasuredChannel pseudo_channel(int index) const;

    mutable std::optional<Cache> _cache;
    mutable std::map<int, meas::MeasuredChannel> _channels;  // this tick's, by index
};

}  // namespace zn::app
