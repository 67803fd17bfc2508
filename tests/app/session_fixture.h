#pragma once
// A session over a backend without a sampler, with the instrument's
// channels: the test plays the sampler by writing cells.

#include "app/session.h"
#include "backend/sample_cache.h"
#include "core/log.h"
#include "support/backend.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zn::app::testing {

class SessionTest : public ::testing::Test {
protected:
    void SetUp() override {
        s.api = zn::testing::backend_without_sampler(4);
        for (int c = 0; c < 4; ++c) s.channels.add(c);
        s.sync.send_all();
        log.take();
    }
    void TearDown() override {
        s.reset();
        log.take();
    }
    const backend::SampleCache& cache() { return s.api->cache; }
    // Channel `c` a 1 GHz sine of 0.5 V on the axis, every point a narrow
    // Gaussian of 41 queries.
    void fill_sine(int c = 0) {
        const std::vector<double>& ts = *s.api->ts;
        for (int t = 0; t < s.api->T(); ++t) {
            const double mean = 0.5 * std::sin(2 * std::numbers::pi * ts[static_cast<std::size_t>(t)]), sd = 0.01;
            for (int q = 0; q < 41; ++q) {
                const double y = mean - 4 * sd + 8 * sd * q / 40;
                cache().at(backend::plane::V, c, t, q) = y;
                cache().at(backend::plane::CDF, c, t, q) = 0.5 * (1 + std::erf((y - mean) / (sd * std::sqrt(2.0))));
            }
            cache().stat(c, t, backend::stat::N) = 41;
            cache().stat(c, t, backend::stat::TRACE) = mean;
            cache().stat(c, t, backend::stat::Q05) = mean - 1.645 * sd;
            cache().stat(c, t, backend::stat::Q95) = mean + 1.645 * sd;
        }
    }
    LogCapture log;
    Session s;
};

}  // namespace zn::app::testing
