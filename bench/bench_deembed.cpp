// De-embedding: one trace of 3072 points through the 15 360-point DFT pair
// (run on every read of a de-embedded channel), and the dialog's step
// response preview (65 536 points).
#include "core/deembed.h"
#include "core/equipment_chain.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

void BM_deembed_trace(benchmark::State& state) {
    const std::size_t n = 3072;
    std::vector<double> ts(n), y(n);
    for (std::size_t i = 0; i < n; ++i) {
        ts[i] = 10 + 0.001 * static_cast<double>(i);
        y[i] = std::tanh((static_cast<double>(i) - 1500) / 40.0);
    }
    const std::vector<bool> valid(n, true);
    const std::vector<zn::ChainLink> chain{{0, zn::find_cable("RG316"), 10}, {6, nullptr, 0}};
    const zn::S21Table s21 = zn::chain_s21(chain);
    zn::RealDft dft;
    for (auto _ : state) benchmark::DoNotOptimize(zn::deembed_trace(ts, y, valid, &s21, dft));
}
BENCHMARK(BM_deembed_trace)->Unit(benchmark::kMillisecond);

void BM_step_response(benchmark::State& state) {
    const std::vector<zn::ChainLink> chain{{0, zn::find_cable("RG316"), 10}};
    const zn::S21Table s21 = zn::chain_s21(chain);
    zn::RealDft dft;
    for (auto _ : state) benchmark::DoNotOptimize(zn::step_response(&s21, dft));
}
BENCHMARK(BM_step_response)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
