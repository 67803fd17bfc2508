// One tick of the session's measurements: the dispatcher's copy of the
// traces, then twelve entries covering every family of measurement on four
// channels of 3072 points, with the channels as vector traces or as
// distributions.
#include "backend/api.h"
#include "backend/sample_cache.h"
#include "bar_entries.h"
#include "core/log.h"
#include "gui/global_state.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <tuple>
#include <vector>

namespace {

using namespace zn;

// Four sines of 1 GHz at different phases and amplitudes, each point a
// Gaussian of 41 queries with its moments and quantiles.
void fill_channels() {
    LogCapture quiet;
    gui::gui.api = std::make_unique<backend::API>();
    backend::initialize(*gui::gui.api, 4);
    gui::gui.api->_create_cache();
    auto& cache = gui::gui.api->cache;
    // No sampler process runs here, so the cell is set by hand.
    cache.set(backend::cell::ALIVE, 1);
    std::vector<double> ts(backend::H_RESOLUTION);
    for (int t = 0; t < backend::H_RESOLUTION; ++t) ts[static_cast<std::size_t>(t)] = 12 + 0.004 * t;
    // The axis is set before any cell is written, because set_ts moves the data already cached.
    gui::gui.api->set_ts(ts);
    for (int c = 0; c < 4; ++c) {
        gui::gui.channels.add(c);
        const double amplitude = 0.5 - 0.1 * c, sd = 0.01;
        for (int t = 0; t < backend::H_RESOLUTION; ++t) {
            // One time unit is one period, so 0.004 gives 250 points per period. Each channel lags
            // the one before by a tenth of a period, 36 degrees.
            const double mean =
                amplitude * std::sin(2 * std::numbers::pi * (ts[static_cast<std::size_t>(t)] - 0.1 * c));
            for (int q = 0; q < 41; ++q) {
                // The queries span four sd either side of the mean in steps of 0.2 sd: q = 0 is
                // mean - 0.04, q = 20 the mean, q = 40 mean + 0.04.
                const double y = mean - 4 * sd + 8 * sd * q / 40;
                cache.at(backend::plane::V, c, t, q) = y;
                // The normal distribution written with erf: at q = 25, one sd above the mean, it
                // gives about 0.841.
                cache.at(backend::plane::CDF, c, t, q) = 0.5 * (1 + std::erf((y - mean) / (sd * std::sqrt(2.0))));
            }
            // The statistics are written directly, so they must agree with the cells above: change
            // the number of queries or sd in both places.
            cache.stat(c, t, backend::stat::N) = 41;
            cache.stat(c, t, backend::stat::TRACE) = mean;
            cache.stat(c, t, backend::stat::X_MOMENT) = mean;
            // The mean of the squares is the squared mean plus the variance, so subtracting the
            // squared mean gives back sd * sd.
            cache.stat(c, t, backend::stat::X2_MOMENT) = mean * mean + sd * sd;
            // 5% of a normal distribution lies below mean - 1.645 sd, and 5% above mean + 1.645
            // sd.
            cache.stat(c, t, backend::stat::Q05) = mean - 1.645 * sd;
            cache.stat(c, t, backend::stat::Q95) = mean + 1.645 * sd;
        }
    }
}

void BM_bar_tick(benchmark::State& state) {
    const bool vector = state.range(0) == 1;
    for (int c = 0; c < 4; ++c) gui::gui.channels.get(c)->set_vector(vector);
    gui::gui.measurements.clear();
    for (const auto& [name, channel, rel] : zn::bench::BAR_ENTRIES) gui::gui.measurements.add(channel, name, {}, rel);
    int failures = 0;
    for (auto _ : state) {
        // The session's tick, as every client runs it.
        gui::gui.tick_measurements();
        for (const auto& m : gui::gui.measurements.all()) failures += m->message.has_value();
    }
    state.counters["failures_per_tick"] = static_cast<double>(failures) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_bar_tick)->Arg(1)->Arg(0)->ArgName("vector")->Unit(benchmark::kMillisecond);

// A tick with four entries on channel 1 as a vector trace: the level
// measurements in volts, or the TDR ones with the channel read in ohms (the
// same walks over 3072 points, each value converted).
void BM_tdr_tick(benchmark::State& state) {
    const bool tdr = state.range(0) == 1;
    app::ChannelModel& ch = *gui::gui.channels.get(0);
    ch.set_vector(true);
    app::TdrSettings t;
    if (tdr) {
        t.unit = tdr::Unit::ohms;
        t.calibration = tdr::Calibration{-0.6, 0.5, 12.1, 0.02};
    }
    ch.set_tdr(t);
    gui::gui.cursors.follow({12.5e-9, 0.1});
    gui::gui.measurements.clear();
    const char* const volts[] = {"Maximum", "Minimum", "DC Mean", "Maximum"};
    const char* const ohms[] = {"TDR Maximum Impedance", "TDR Minimum Impedance", "TDR Mean Impedance",
                                "TDR Impedance at Cursor"};
    for (const char* name : tdr ? ohms : volts) gui::gui.measurements.add(0, name);
    int failures = 0;
    for (auto _ : state) {
        gui::gui.tick_measurements();
        for (const auto& m : gui::gui.measurements.all()) failures += m->message.has_value();
    }
    if (failures) state.SkipWithError("a measurement failed");
    gui::gui.measurements.clear();
    ch.set_tdr(app::TdrSettings{});
}
BENCHMARK(BM_tdr_tick)->Arg(0)->Arg(1)->ArgName("tdr")->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    // Must come first: the benchmarks only read the global state filled here.
    fill_channels();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    LogCapture quiet;
    gui::gui.api->close();
    return 0;
}
