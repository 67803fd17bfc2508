#pragma once
// Between the measurement library and the program's channels: once per
// measurement-bar tick it copies every instrument channel's displayed trace
// (de-embedding applied where installed) and the time axis; every
// evaluation then sees those traces with the live valid masks and
// statistics of the sample cache.

#include "measurements/registry.h"

#include <optional>
#include <vector>

namespace zn::gui {

class MeasurementDispatcher {
public:
    struct Cache {
        std::vector<std::vector<double>> trace;  // per instrument channel, displayed V
        std::vector<double> ts;                  // ns
    };

    // Refreshes the traces and the axis; the measurement bar calls it once per tick.
    void update();
    const std::optional<Cache>& cache() const { return _cache; }

    // A channel as the measurements see it. A reference or math channel is
    // measured in the volts it is drawn in (its attenuation applied); one
    // without a distribution counts as a vector trace. Throws
    // MeasurementFailure for a channel that does not exist.
    meas::MeasuredChannel channel(int index) const;

    // One registry row on a channel, against a reference when it needs one.
    meas::MeasurementResult evaluate(const meas::Measurement& m, int channel, std::optional<int> rel_ch = std::nullopt,
                                     std::optional<meas::Bounds2> t_bounds = std::nullopt,
                                     std::optional<meas::Bounds2> v_bounds = std::nullopt) const;

private:
    meas::MeasuredChannel instrument_channel(int index) const;
    meas::MeasuredChannel pseudo_channel(int index) const;

    std::optional<Cache> _cache;
};

}  // namespace zn::gui
