// Evaluating math channel expressions over four channels of 3072 points on
// one axis, as every display frame does (parsing excluded).
#include "core/expression.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <string>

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

// `term` (of `term_nodes` nodes) joined by "+" as often as the node limit
// allows: the costliest expressions of their kind the parser accepts.
std::string largest(const std::string& term, std::size_t term_nodes) {
    std::string text = term;
    for (std::size_t nodes = term_nodes; nodes + term_nodes + 1 <= MAX_NODES; nodes += term_nodes + 1)
        text += "+" + term;
    return text;
}

void BM_evaluate(benchmark::State& state, const std::string& text) {
    const Inputs in = four_channels();
    const auto tree = parse(normalise(text));
    std::map<int, RunningState> states;
    for (auto _ : state) benchmark::DoNotOptimize(evaluate(*tree, in, states));
}
BENCHMARK_CAPTURE(BM_evaluate, default_expression, "4*CH1^2 - sin(CH3)")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_evaluate, running_functions, "average(ch1) - maxhold(ch2)")->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_evaluate, largest_of_averages, largest("average(ch1)", 2))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_evaluate, largest_of_sines, largest("sin(ch1)", 2))->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_evaluate, largest_of_powers, largest("ch1^ch2", 3))->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
