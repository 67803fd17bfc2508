#pragma once
// A sample cache channel holding a 0-0.5 V clock with known jitter: a rising
// edge at 1 ns and a falling one 50 ps later, each a 10 ps ramp, each edge's
// time a Gaussian of 2 ps; 600 points 0.25 ps apart from 0.97 ns, 64
// queries a point, 1e6 triggers behind each.

#include "backend/api.h"
#include "backend/sample_cache.h"
#include "core/log.h"

#include <cmath>
#include <vector>

namespace zn::testing {

inline constexpr double CLOCK_RJ = 0.002, CLOCK_EDGE = 1.0, CLOCK_HALF = 0.05;  // ns

inline void write_jitter_clock(backend::API& api, int channel) {
    const auto phi = [](double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); };
    std::vector<double> ts;
    for (int i = 0; i < 600; ++i) ts.push_back(0.97 + 0.00025 * i);
    {
        LogCapture quiet;  // the cache's note on moving its data
        api.set_ts(ts);
    }
    const backend::SampleCache& cache = api.cache;
    cache.set(backend::cell::NMIN, 1e6);
    for (int t = 0; t < api.T(); ++t) {
        const double at = ts[static_cast<std::size_t>(t)];
        for (int q = 0; q < 64; ++q) {
            const double u = -0.1 + 1.2 * q / 63;  // of the swing
            double f = u < 0 ? 0 : 1;
            if (u >= 0 && u < 1)
                f = 1 -
                    phi((at - 0.01 * u - CLOCK_EDGE) / CLOCK_RJ) *
                        (1 - phi((at - 0.01 * (1 - u) - CLOCK_EDGE - CLOCK_HALF) / CLOCK_RJ));
            cache.at(backend::plane::V, channel, t, q) = 0.5 * u;
            cache.at(backend::plane::CDF, channel, t, q) = f;
        }
        cache.stat(channel, t, backend::stat::N) = 64;
    }
}

}  // namespace zn::testing
