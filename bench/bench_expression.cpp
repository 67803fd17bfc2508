// Evaluating math channel expressions over four channels of 3072 points on
// one axis, as every display frame does (parsing excluded).
#include "core/expression.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

using namespace zn::expr;

Inputs four_channels() {
    auto axis = std::make_shared<std::vector<double>>(3072);
    for (std::size_t t = 0; t < axis->size(); ++t) (*axis)[t] = 12 + 0.004 * static_cast<double>(t);
    Inputs in;
    in.axis = axis;
    for (int c = 0; c < 4; ++c) {
        Series s{axis, std::vector<double>(axis->size())};
        for (std::size_t t = 0; t < axis->size(); ++t) s.values[t] = 0.5 * std::sin((*axis)[t] * 6.283 + c);
        in.channels.push_back(std::move(s));
    }
    return in;
}

void BM_evaluate(benchmark::State& state, const char* text) {
    const Inputs in = four_channels();
    const auto tree = parse(normalise(text));
    std::map<int, RunningState> states;
    for (auto _ : state) benchmark::DoNotOptimize(evaluate(*tree, in, states));
}
BENCHMARK_CAPTURE(BM_evaluate, default_expression, "4*CH1^2 - sin(CH3)")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_evaluate, running_functions, "average(ch1) - maxhold(ch2)")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
