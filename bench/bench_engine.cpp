// Hot paths of the acquisition engine: the per-point statistics of the
// sampler, the display's column read at every repaint, and the bulk moves.
#include "backend/api.h"
#include "backend/dummy.h"
#include "backend/statistics.h"

#include "core/log.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>

namespace {

using namespace zn::backend;

// Instrument answers as the emulated instrument gives them (binomial counting
// noise, adaptive query placement), repeated to fill `channels` rows.
CdfSet make_set(int channels, int m, std::uint64_t seed) {
    DummyScope scope(seed);
    scope.simulate_timing = false;
    scope.set_nmin(4096, 4096, m - 1);
    const ChannelBounds bounds[4] = {{-0.8, 0.8}, {-0.2, 0.6}, {-0.3, 0.3}, {-0.5, 0.5}};
    const CdfSet four = scope.get_cdf(12.3, bounds, std::nullopt);
    CdfSet s;
    s.channels = channels;
    s.m = four.m;
    for (int c = 0; c < channels; ++c) {
        const auto v = four.v_row(c % 4), f = four.cdf_row(c % 4);
        s.v.insert(s.v.end(), v.begin(), v.end());
        s.cdf.insert(s.cdf.end(), f.begin(), f.end());
    }
    s.trigger_rate = four.trigger_rate;
    return s;
}

// Keeps the API quiet and alive without a sampler process.
struct Engine {
    explicit Engine(int channels) {
        zn::LogCapture quiet;
        initialize(api, channels);
        api._create_cache();
        api.cache.set(cell::ALIVE, 1);
        for (int c = 0; c < channels; ++c) api.cache.set(cell::enabled(c), 1);
    }
    void fill(int T) {
        CdfSet proto = make_set(api.CHANNELS, 41, 1);
        for (int t = 0; t < T; ++t) {
            CdfSet s = proto;
            write_point(api.cache, t, s);
        }
    }
    API api;
};

std::vector<double> axis(double start, double step, int n) {
    std::vector<double> ts(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i) ts[static_cast<std::size_t>(i)] = start + step * i;
    return ts;
}

void quiet(const std::function<void()>& f) {
    zn::LogCapture capture;
    f();
}

void BM_point_statistics(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0)), m = static_cast<int>(state.range(1));
    Engine e(channels);
    const CdfSet proto = make_set(channels, m, 2);
    CdfSet work = proto;
    // Touch every page once first: the sampler pays for first-touch page
    // faults once per run, not per point.
    for (int t = 0; t < H_RESOLUTION; ++t) {
        work = proto;
        write_point(e.api.cache, t, work);
    }
    int t = 0;
    for (auto _ : state) {
        // Restore the unrepaired CDF values (a copy of m x C doubles).
        std::copy(proto.cdf.begin(), proto.cdf.end(), work.cdf.begin());
        write_point(e.api.cache, t, work);
        t = (t + 1) % H_RESOLUTION;
    }
}
BENCHMARK(BM_point_statistics)->Args({4, 41})->Args({8, 252})->Unit(benchmark::kMicrosecond);

void BM_update_increment(benchmark::State& state) {
    const int channels = static_cast<int>(state.range(0));
    const int step = static_cast<int>(state.range(1));
    Engine e(channels);
    e.fill(H_RESOLUTION);
    quiet([&] { e.api.set_ts(axis(12, 0.004, H_RESOLUTION)); });
    e.api.update();  // the full read after set_ts
    int s = 0;
    for (auto _ : state) {
        s = (s + step) % H_RESOLUTION;
        e.api.cache.set(cell::SWEEP_INDEX, s);
        if (step == H_RESOLUTION) e.api._full_update = true;
        benchmark::DoNotOptimize(e.api.update());
    }
}
BENCHMARK(BM_update_increment)
    ->Args({4, 10})
    ->Args({8, 10})
    ->Args({4, H_RESOLUTION})
    ->Args({8, H_RESOLUTION})
    ->Unit(benchmark::kMicrosecond);

void BM_set_ts_full_move(benchmark::State& state) {
    Engine e(static_cast<int>(state.range(0)));
    e.fill(H_RESOLUTION);
    quiet([&] { e.api.set_ts(axis(12, 0.004, H_RESOLUTION)); });
    bool shifted = false;
    for (auto _ : state) {
        shifted = !shifted;
        // Half a step back and forth: every point moves. Includes the 5 ms
        // pause that lets a sampler write in progress finish.
        quiet([&] { e.api.set_ts(axis(shifted ? 12.002 : 12, 0.004, H_RESOLUTION)); });
    }
}
BENCHMARK(BM_set_ts_full_move)->Arg(4)->Arg(8)->Unit(benchmark::kMillisecond);

void BM_full_pdf(benchmark::State& state) {
    Engine e(4);
    e.fill(H_RESOLUTION);
    quiet([&] { e.api.set_ts(axis(12, 0.004, H_RESOLUTION)); });
    e.api.set_bounds(0, -1, 1, -0.6, 0.6);
    for (auto _ : state) benchmark::DoNotOptimize(e.api.full_pdf(0));
}
BENCHMARK(BM_full_pdf)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
