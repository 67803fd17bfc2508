// Number formatting and text rendering: both run for every label at every UI refresh.
#include "gui/util.h"

#include <benchmark/benchmark.h>
#include <QGuiApplication>

#include <filesystem>

namespace {

void BM_format_value(benchmark::State& state) {
    double v = 1.234567e-9;
    for (auto _ : state) {
        benchmark::DoNotOptimize(zn::gui::format_value(v));
        v += 1e-15;
    }
}
BENCHMARK(BM_format_value);

void BM_render_text_hit(benchmark::State& state) {
    zn::gui::render_text("-12.5 ns");
    for (auto _ : state) benchmark::DoNotOptimize(zn::gui::render_text("-12.5 ns"));
}
BENCHMARK(BM_render_text_hit);

void BM_render_text_miss(benchmark::State& state) {
    long i = 0;
    for (auto _ : state) {
        // A text never seen before (the counter) each time: always rasterised.
        benchmark::DoNotOptimize(zn::gui::render_text(QString::number(++i) + " ns"));
    }
}
BENCHMARK(BM_render_text_miss);

}  // namespace

int main(int argc, char** argv) {
    // Fonts are read relative to the executable's folder, like the program does.
    std::filesystem::current_path(std::filesystem::canonical("/proc/self/exe").parent_path());
    int qargc = 1;
    QGuiApplication app(qargc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
