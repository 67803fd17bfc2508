// Jitter decomposition and bathtub of one channel of 3072 points x 256
// queries: a clock of 100 ps unit intervals over two of them, each edge a
// Gaussian of 2 ps about two Diracs 6 ps apart, a 1e4 triggers per point.
#include "fitted_rows.h"
#include "measurements/jitter_decomposition.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

using namespace zn;

constexpr int T = 3072, Q = 256;

struct Channel {
    std::vector<double> t, v, f;
    std::vector<double> levels;  // each point's level model, as the sampler keeps it
    std::vector<eye::Distribution> points;
};

const Channel& clock_channel() {
    static const Channel ch = [] {
        Channel c;
        const auto phi = [](double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); };
        const auto jitter = [&](double x) { return 0.5 * phi((x + 0.003) / 0.002) + 0.5 * phi((x - 0.003) / 0.002); };
        c.v.resize(static_cast<std::size_t>(T) * Q);
        c.f.resize(c.v.size());
        for (int i = 0; i < T; ++i) {
            const double t = 1 + 0.2 * i / T;
            c.t.push_back(t);
            for (int q = 0; q < Q; ++q) {
                const double u = -0.1 + 1.2 * q / (Q - 1);
                double f = u < 0 ? 0 : 1;
                if (u >= 0 && u < 1) f = 1 - jitter(t - 0.01 * u - 1.05) * (1 - jitter(t - 0.01 * (1 - u) - 1.15));
                const std::size_t k = static_cast<std::size_t>(i) * Q + static_cast<std::size_t>(q);
                c.v[k] = u;
                c.f[k] = f;
            }
        }
        c.points = zn::bench::fitted_rows(c.v, c.f, T, Q, 1e6, c.levels);
        return c;
    }();
    return ch;
}

void BM_jitter_decomposition_1ch(benchmark::State& state) {
    const Channel& ch = clock_channel();
    jitter::JitterSetup setup;
    setup.samples = 1e4;
    double rj = 0;
    for (auto _ : state) {
        const jitter::JitterResult j = jitter::analyse_jitter(ch.t, ch.points, setup);
        if (!j.decomposition || j.bathtub.empty()) state.SkipWithError(j.problem.c_str());
        rj = j.decomposition ? j.decomposition->rj : 0;
        benchmark::DoNotOptimize(j);
    }
    state.counters["rj_ps"] = rj * 1e3;
}
BENCHMARK(BM_jitter_decomposition_1ch)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
