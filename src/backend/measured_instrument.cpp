/*
 * Joins the caller's trace to cache-backed statistics; without a cache, stats and samples keep
 * their defaults.
 */
#include "backend/measured_instrument.h"

#include <algorithm>

#include "backend/instrument_record.h"

namespace zn::backend {

meas::MeasuredChannel measured_instrument(const API& api, int channel, std::vector<double> times,
                                          std::vector<double> trace, bool vector, double attenuation, bool deembedded) {
    meas::MeasuredChannel c;
    c.index = channel;
    c.vector = vector;
    c.attenuation = attenuation;
    c.deembedded = deembedded;
    c.times = std::move(times);
    c.values = std::move(trace);
    if (api.cache) {
        // The record's length is taken once here, so it does not follow a later change of the
        // axis.
        c.stats = instrument_record(api.cache, channel, static_cast<std::size_t>(api.T()));
        // At least 1: an nmin of 0 gives 1.
        c.samples = static_cast<double>(std::max(1LL, api.nmin()));
    }
    return c;
}

}  // namespace zn::backend
