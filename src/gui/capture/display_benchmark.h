#pragma once
// `zentrel bench-display`: the window in demo mode with one channel layout,
// run for a while, and what its display drew in that time. It measures the
// frame rate as a user sees it (repaints every 33 ms when something
// changed), or with --forced what the display can sustain (repaints without
// pause, drawing the data as it arrives).

#include <optional>
#include <string>
#include <vector>

namespace zn::gui {

enum class BenchLayout { startup, vector, density, eight };

struct DisplayBenchOptions {
    BenchLayout layout = BenchLayout::startup;
    int width = 1100, height = 800;
    double seconds = 10;
    double warmup_seconds = 3;  // the first sweep fills the record
    bool forced = false;
    bool header = false;
    bool help = false;
};

// Throws std::invalid_argument naming the option at fault.
DisplayBenchOptions parse_display_bench_options(const std::vector<std::string>& args);
std::string display_bench_usage();
std::string layout_name(BenchLayout layout);

// The figures of one run.
struct DisplayBenchResult {
    long long frames = 0;
    long long frames_with_data = 0;
    long long columns = 0;  // measured columns the display received
    double seconds = 0;
    double gui_cpu_s = 0;         // every thread of the GUI process (the software rasteriser's too)
    double gui_thread_cpu_s = 0;  // the GUI thread alone
    double sampler_cpu_s = 0;
    double paint_ms_median = 0;  // the GUI thread's CPU per repaint
    double fps() const { return seconds > 0 ? static_cast<double>(frames) / seconds : 0; }
};

// One result line: the layout, size, mode and the figures, in columns.
std::string result_line(const DisplayBenchOptions& o, const DisplayBenchResult& r);
std::string result_header();

int run_display_benchmark(int argc, char** argv);

}  // namespace zn::gui
