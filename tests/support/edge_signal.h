#pragma once
// A step for auto-tracking to follow, written into a backend's cache as the
// sampler would: channel 1 rises at `edge` ns on the current axis, and one
// more sweep is complete.

#include "backend/api.h"
#include "backend/sample_cache.h"

#include <cmath>

namespace zn::testing {

inline void step_at(backend::API& api, double edge, double& sweeps) {
    const std::vector<double>& ts = *api.ts;
    for (int t = 0; t < api.T(); ++t) {
        api.cache.stat(0, t, backend::stat::TRACE) = std::tanh((ts[static_cast<std::size_t>(t)] - edge) / 0.02);
        api.cache.stat(0, t, backend::stat::N) = 1;
    }
    api.cache.set(backend::cell::SWEEP_COUNT, ++sweeps);
}

}  // namespace zn::testing
