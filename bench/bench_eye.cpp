// Eye figures and a mask test for 8 channels x 3072 points x 256 queries
// (what one sweep of the 7810 gives), one channel's margin search, and the
// application's tick that does all of it for 8 analysed channels.
#include "app/session.h"
#include "backend/sample_cache.h"
#include "core/log.h"
#include "core/parallel.h"
#include "fitted_rows.h"
#include "measurements/eye_figures.h"
#include "measurements/eye_mask.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using namespace zn::eye;

constexpr int T = 3072, Q = 256, CHANNELS = 8;
constexpr double UI = 0.1;  // ns

struct Channel {
    std::vector<double> t, v, f;
    std::vector<double> levels;  // each point's level model, as the sampler keeps it
    std::vector<Distribution> points;
};

// Two levels of 20 mV noise and crossings of 2 ps jitter, over 2 unit intervals.
Channel eye_channel(int c) {
    Channel ch;
    ch.v.resize(static_cast<std::size_t>(T) * Q);
    ch.f.resize(ch.v.size());
    for (int i = 0; i < T; ++i) {
        const double t = 1 + 2 * UI * i / T;
        ch.t.push_back(t);
        // u is the distance to the nearest crossing in unit intervals, from -0.5 to 0.5, and w is
        // the weight of the crossing in this point's CDF. It is 0.5 on a crossing and falls as a
        // Gaussian whose 8e-6 is 2 * 0.002^2: 2 ps away it is 0.30, and halfway between crossings
        // practically zero.
        const double u = (t - 1) / UI - std::round((t - 1) / UI), w = 0.5 * std::exp(-u * u * UI * UI / 8e-6);
        for (int q = 0; q < Q; ++q) {
            // The queries span -0.3 to 1.3 V, beyond both levels, and each channel is shifted by a
            // further 1 mV so that the rows differ between channels.
            const double x = -0.3 + 1.6 * q / (Q - 1) + 1e-3 * c;
            // Each erfc term runs from 0 to 2, so 0.25 scales the pair to a CDF ending at 1.
            // Between the levels, at x = 0.5, the first term is 2 and the second 0, which gives
            // 0.5. The divisor 0.028 is the 20 mV noise times the square root of two.
            const double level = 0.25 * (std::erfc(-x / 0.028) + std::erfc(-(x - 1) / 0.028));
            const std::size_t k = static_cast<std::size_t>(i) * Q + static_cast<std::size_t>(q);
            ch.v[k] = x;
            ch.f[k] = (1 - w) * level + w * std::clamp((x - 0.45) / 0.1, 0.0, 1.0);
        }
    }
    ch.points = zn::bench::fitted_rows(ch.v, ch.f, T, Q, 3278, ch.levels);
    return ch;
}

const std::vector<Channel>& channels() {
    // Built on the first call and then shared by the benchmarks, so callers fetch it before their
    // timed loop to keep its construction out of the measurement.
    static const std::vector<Channel> all = [] {
        std::vector<Channel> out;
        for (int c = 0; c < CHANNELS; ++c) out.push_back(eye_channel(c));
        return out;
    }();
    return all;
}

void BM_eye_and_mask_8ch(benchmark::State& state) {
    const Mask& mask = builtin_masks()[1];
    const std::vector<Channel>& all = channels();  // built (and fitted) before the clock runs
    for (auto _ : state) {
        for (const Channel& ch : all) {
            const EyeResult e = analyse(ch.t, ch.points, EyeSetup{UI});
            if (!e.figures) state.SkipWithError(e.problem.c_str());
            const EyeFrame frame{e.figures->first.time, e.figures->ui, e.figures->zero, e.figures->one};
            benchmark::DoNotOptimize(mask_hits(mask, frame, ch.t, ch.points, 3278));
        }
    }
}
BENCHMARK(BM_eye_and_mask_8ch)->Unit(benchmark::kMillisecond);

void BM_eye_1ch(benchmark::State& state) {
    const Channel& ch = channels().front();
    for (auto _ : state) benchmark::DoNotOptimize(analyse(ch.t, ch.points, EyeSetup{UI}));
}
BENCHMARK(BM_eye_1ch)->Unit(benchmark::kMillisecond);

// What the sampler adds to every point of every channel: the level model of
// one CDF of an eye's crossing read at 256 queries and at 32.
void BM_fit_levels(benchmark::State& state) {
    const Channel& ch = channels().front();
    const auto queries = static_cast<std::size_t>(state.range(0));
    std::vector<double> v, f;
    // Thins the first point's row evenly: 32 queries give a stride of 8 and take q = 0, 8 and so
    // on up to 248. The argument must divide 256 and not exceed it, as a larger one makes the
    // stride zero and the loop endless.
    for (std::size_t q = 0; q < Q; q += Q / queries) {
        v.push_back(ch.v[q]);
        f.push_back(ch.f[q]);
    }
    for (auto _ : state) benchmark::DoNotOptimize(fit_levels(v, f, 3278));
}
BENCHMARK(BM_fit_levels)->Arg(256)->Arg(32)->Unit(benchmark::kMicrosecond);

void BM_mask_1ch(benchmark::State& state) {
    const Channel& ch = channels().front();
    // Done once outside the loop: the mask test needs the frame, but only the test is to be timed.
    const EyeResult e = analyse(ch.t, ch.points, EyeSetup{UI});
    const EyeFrame frame{e.figures->first.time, e.figures->ui, e.figures->zero, e.figures->one};
    for (auto _ : state) benchmark::DoNotOptimize(mask_hits(builtin_masks()[1], frame, ch.t, ch.points, 3278));
}
BENCHMARK(BM_mask_1ch)->Unit(benchmark::kMillisecond);

void BM_mask_margin(benchmark::State& state) {
    const Channel& ch = channels().front();
    const EyeResult e = analyse(ch.t, ch.points, EyeSetup{UI});
    const EyeFrame frame{e.figures->first.time, e.figures->ui, e.figures->zero, e.figures->one};
    double margin = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(margin = mask_margin(builtin_masks()[1], frame, ch.t, ch.points, 3278, 5e-5));
    state.counters["margin_percent"] = margin;
}
BENCHMARK(BM_mask_margin)->Unit(benchmark::kMillisecond);

void BM_mask_margin_from_last(benchmark::State& state) {
    const Channel& ch = channels().front();
    const EyeResult e = analyse(ch.t, ch.points, EyeSetup{UI});
    const EyeFrame frame{e.figures->first.time, e.figures->ui, e.figures->zero, e.figures->one};
    // This untimed search supplies the starting value for the timed ones, which otherwise make the
    // same call as the benchmark above.
    const double last = mask_margin(builtin_masks()[1], frame, ch.t, ch.points, 3278, 5e-5);
    for (auto _ : state)
        benchmark::DoNotOptimize(mask_margin(builtin_masks()[1], frame, ch.t, ch.points, 3278, 5e-5, last));
}
BENCHMARK(BM_mask_margin_from_last)->Unit(benchmark::kMillisecond);

// The session's tick with 8 channels analysed against a mask, the sample
// cache holding the channels above: what the window's thread spends.
void BM_eye_tick_8ch(benchmark::State& state) {
    using namespace zn;
    LogCapture quiet;
    app::Session s;
    s.api = std::make_unique<backend::API>();
    backend::initialize(*s.api, CHANNELS);
    s.api->_create_cache();
    s.api->cache.set(backend::cell::ALIVE, 1);
    s.api->cache.set(backend::cell::NMIN, 3278);
    for (int c = 0; c < CHANNELS; ++c) s.channels.add(c);
    s.sync.send_all();
    // The axis goes in before the columns are written, because set_ts moves cached points to suit
    // a new axis.
    s.api->set_ts(channels().front().t);
    for (int c = 0; c < CHANNELS; ++c) {
        const Channel& ch = channels()[static_cast<std::size_t>(c)];
        for (int t = 0; t < T; ++t) {
            const std::size_t row = static_cast<std::size_t>(t) * Q;
            std::copy_n(ch.v.begin() + static_cast<long>(row), Q, s.api->cache.column(backend::plane::V, c, t));
            std::copy_n(ch.f.begin() + static_cast<long>(row), Q, s.api->cache.column(backend::plane::CDF, c, t));
            // Comes after both copies, so the count is given out only when the voltages and CDF
            // values are in place.
            s.api->cache.publish_n(c, t, Q);
        }
        app::ChannelEyeSettings settings;
        // UI is in nanoseconds, so 1e9 / 0.1 gives 1e10 bits per second.
        settings.bit_rate = 1e9 / UI;
        settings.mask = builtin_masks()[1];
        s.eye_settings.set_channel(c, settings);
    }
    // An untimed tick first, so that there are reports to check and first-time work stays out of
    // the measurement.
    s.eyes.tick();
    for (const auto& [c, r] : s.eyes.reports())
        if (!r.figures) state.SkipWithError(r.problem.c_str());
    for (auto _ : state) s.eyes.tick();
    state.counters["cores"] = static_cast<double>(usable_cores());
}
// Wall time, because the tick shares its work among cores and this thread's CPU time would miss
// the part done elsewhere.
BENCHMARK(BM_eye_tick_8ch)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
