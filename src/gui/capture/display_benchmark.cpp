/*
 * Turns the arguments into options, opens the main window in demo mode with the chosen channels
 * and prints one line of figures. Two timers on the event loop each take a Reading of running
 * totals, one after the warm-up and one at the end; difference() subtracts them, and result_line()
 * turns the result into rates and percentages. Between the two, the screen has a vector for its
 * paint times that run_display_benchmark() owns. Faulty arguments travel as std::invalid_argument
 * and end the run with status 2 before a window exists.
 */
#include "gui/capture/display_benchmark.h"

#include "backend/api.h"
#include "backend/dummy.h"
#include "core/cpu_time.h"
#include "core/numeric.h"
#include "core/paths.h"
#include "gui/application.h"
#include "gui/capture/reserved_stdout.h"
#include "gui/global_state.h"
#include "gui/screen/screen.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"
#include "gui/theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMainWindow>
#include <QTimer>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#include <stdexcept>

namespace zn::gui {

namespace {

constexpr std::array LAYOUTS{std::pair{BenchLayout::startup, "startup"}, std::pair{BenchLayout::vector, "vector"},
                             std::pair{BenchLayout::density, "density"}, std::pair{BenchLayout::eight, "eight"}};

// The whole text must be the number: "5s" leaves used at 1 of 2 characters and is refused.
double positive_number(const std::string& option, const std::string& text) {
    std::size_t used = 0;
    double value = 0;
    try {
        value = std::stod(text, &used);
    } catch (const std::exception&) {
        used = 0;
    }
    // Written as !(value > 0) so that NaN, which fails every such comparison, is refused too.
    // Empty text also ends here: used and the size are both 0, but so is value. The upper bound
    // keeps the timers' milliseconds within int: (3600 + 3600) * 1000 is 7200000.
    if (used != text.size() || !(value > 0) || value > 3600)
        throw std::invalid_argument(option + " takes a number of seconds from 0 to 3600, not \"" + text + "\"");
    return value;
}

// CPU seconds of every thread of this process.
double process_cpu_s() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
        static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) * 1e-6;
}

// CPU seconds of another process from /proc; 0 when it is gone.
double other_process_cpu_s(int pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const auto close = text.rfind(')');  // the command name may hold spaces
    if (close == std::string::npos) return 0;
    // Steps over the bracket and the space after it, so the first field read is the state, number
    // 3 in the file.
    std::istringstream fields(text.substr(close + 2));
    std::string skip;
    // Passes over eleven fields, 3 to 13, which leaves utime (14) and stime (15) next.
    for (int i = 3; i < 14; ++i) fields >> skip;  // state .. cmajflt
    double utime = 0, stime = 0;
    fields >> utime >> stime;
    // Both times are in clock ticks: 250 + 50 at 100 ticks per second make 3 s.
    return (utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

void apply_layout(BenchLayout layout) {
    // The startup layout is whatever the window opened with, so nothing is touched.
    if (layout == BenchLayout::startup) return;
    for (const auto& c : gui.channels.all())
        if (!c->pseudo) c->set_vector(layout != BenchLayout::density);
    // Eight builds on the traces set above and adds its four math channels to them.
    if (layout != BenchLayout::eight) return;
    for (const char* expression : {"CH1+CH2", "CH3-CH4", "-CH1", "CH2*CH4"})
        gui.sidebar->content->add_pseudo_channel(std::nullopt, QString(expression));
}

// Figures at one moment; a run is the difference of two.
struct Reading {
    Screen::Counters counters;
    double wall_s = 0, gui_cpu_s = 0, gui_thread_cpu_s = 0, sampler_cpu_s = 0;
};

// Must run on the GUI thread, as the timers' callbacks do, since gui_thread_cpu_s is meant to be
// that thread's time alone. Without a screen the counters read zero.
Reading read_now(const QElapsedTimer& clock) {
    return {gui.screen ? gui.screen->counters : Screen::Counters{}, static_cast<double>(clock.nsecsElapsed()) * 1e-9,
            process_cpu_s(), thread_cpu_ms() * 1e-3, other_process_cpu_s(gui.api->sampler_pid())};
}

DisplayBenchResult difference(const Reading& a, const Reading& b, std::vector<double> paint_ms) {
    DisplayBenchResult r;
    r.frames = b.counters.frames - a.counters.frames;
    r.frames_with_data = b.counters.frames_with_data - a.counters.frames_with_data;
    r.columns = b.counters.columns - a.counters.columns;
    r.seconds = b.wall_s - a.wall_s;
    r.gui_cpu_s = b.gui_cpu_s - a.gui_cpu_s;
    r.gui_thread_cpu_s = b.gui_thread_cpu_s - a.gui_thread_cpu_s;
    r.sampler_cpu_s = b.sampler_cpu_s - a.sampler_cpu_s;
    // Without a repaint in the measured time the median stays 0.
    if (!paint_ms.empty()) r.paint_ms_median = percentile(paint_ms, 50);
    return r;
}

}  // namespace

std::string layout_name(BenchLayout layout) {
    for (const auto& [l, name] : LAYOUTS)
        if (l == layout) return name;
    return "?";
}

DisplayBenchOptions parse_display_bench_options(const std::vector<std::string>& args) {
    DisplayBenchOptions o;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--help" || a == "-h") {
            o.help = true;
            continue;
        }
        if (a == "--forced" || a == "--header") {
            (a == "--forced" ? o.forced : o.header) = true;
            continue;
        }
        if (a != "--layout" && a != "--size" && a != "--seconds" && a != "--warmup")
            throw std::invalid_argument("unknown option \"" + a + "\"");
        if (i + 1 >= args.size()) throw std::invalid_argument(a + " needs a value");
        // Moves past the value, so the loop does not take it for an option. When an option is
        // repeated, the last value stands.
        const std::string& v = args[++i];
        if (a == "--layout") {
            const auto it = std::find_if(LAYOUTS.begin(), LAYOUTS.end(), [&](const auto& p) { return v == p.second; });
            if (it == LAYOUTS.end())
                throw std::invalid_argument("--layout is one of startup, vector, density, eight, not \"" + v + "\"");
            o.layout = it->first;
        } else if (a == "--size") {
            int w = 0, h = 0;
            char x = 0, extra = 0;
            // Exactly three conversions mean a complete size: "1100x800" gives 3, "1100x" gives 2,
            // and "1100x800p" gives 4 because the last %c catches what follows the height.
            if (std::sscanf(v.c_str(), "%d%c%d%c", &w, &x, &h, &extra) != 3 || x != 'x' || w < 900 || h < 600 ||
                w > 8192 || h > 8192)
                throw std::invalid_argument("--size takes WIDTHxHEIGHT from 900x600 to 8192x8192, not \"" + v + "\"");
            o.width = w;
            o.height = h;
        } else if (a == "--seconds") {
            o.seconds = positive_number(a, v);
        } else {
            // Only --warmup can get here, as unknown names were refused above.
            o.warmup_seconds = positive_number(a, v);
        }
    }
    return o;
}

std::string display_bench_usage() {
    return "Usage: zentrel bench-display [options]\n"
           "\n"
           "Opens the window in demo mode with one channel layout and reports what the\n"
           "display drew, as one line on standard output (needs a display; the script\n"
           "scripts/bench-display runs every layout under a virtual one).\n"
           "\n"
           "  --layout NAME    startup (channel 2 as density, the others as traces),\n"
           "                   vector (all traces), density (all density) or eight\n"
           "                   (four traces and four math channels); default startup\n"
           "  --size WxH       the window's size (default 1100x800)\n"
           "  --seconds S      how long to measure (default 10)\n"
           "  --warmup S       how long to run before measuring (default 3)\n"
           "  --forced         repaint without pause instead of every 33 ms: the frame\n"
           "                   rate the display can sustain\n"
           "  --header         print the names of the result line's columns and exit\n";
}

std::string result_header() {
    return "layout   size       mode     frames    fps  data-frames  columns/s  gui-cpu  gui-thread  sampler-cpu  "
           "paint-ms";
}

std::string result_line(const DisplayBenchOptions& o, const DisplayBenchResult& r) {
    // A run of no length divides by 1 instead of 0.
    const double s = r.seconds > 0 ? r.seconds : 1;
    char line[256];
    // CPU figures are percent of one core, so several threads can pass 100: 15 s of CPU in 10 s
    // prints 150%. The field widths match the names in result_header(), so the two change
    // together.
    std::snprintf(line, sizeof line, "%-8s %-10s %-8s %6lld %6.1f  %11lld  %9.0f  %6.0f%%  %9.0f%%  %10.0f%%  %8.2f",
                  layout_name(o.layout).c_str(), (std::to_string(o.width) + "x" + std::to_string(o.height)).c_str(),
                  o.forced ? "forced" : "live", r.frames, r.fps(), r.frames_with_data,
                  static_cast<double>(r.columns) / s, 100 * r.gui_cpu_s / s, 100 * r.gui_thread_cpu_s / s,
                  100 * r.sampler_cpu_s / s, r.paint_ms_median);
    return line;
}

int run_display_benchmark(int argc, char** argv) {
    DisplayBenchOptions o;
    try {
        o = parse_display_bench_options(std::vector<std::string>(argv + 2, argv + argc));
    } catch (const std::invalid_argument& e) {
        std::cerr << "zentrel bench-display: " << e.what() << "\nTry 'zentrel bench-display --help'." << std::endl;
        return 2;
    }
    if (o.help || o.header) {
        std::cout << (o.help ? display_bench_usage() : result_header() + "\n") << std::flush;
        return 0;
    }
    // Comes after the help and header texts, which use std::cout and would be lost in /dev/null,
    // and before the engine, whose sampler inherits the redirected output.
    const ReservedStdout report;
    set_opengl_defaults();
    // QApplication keeps referring to qargc and qargv, so both must outlive app. They hold the
    // program name alone, which keeps the benchmark's options away from Qt.
    int qargc = 1;
    char* qargv[] = {argv[0], nullptr};
    QApplication app(qargc, qargv);
    enter_program_folder(argv[0]);
    load_fonts();
    apply_theme(app, false);
    gui.app = &app;
    gui.api = std::make_unique<backend::API>();
    start_main(std::nullopt, backend::DummyScope::CHANNELS);
    gui.main->resize(o.width, o.height);
    apply_layout(o.layout);
    gui.screen->set_forced_repaint(o.forced);

    QElapsedTimer clock;
    clock.start();
    std::vector<double> paint_ms;
    Reading start;
    // Both timers count from about the same moment: with the defaults they fire at 3000 and 13000
    // ms. A late one does not distort the rates, which use the wall time between the Readings.
    QTimer::singleShot(static_cast<int>(o.warmup_seconds * 1000), [&] {
        start = read_now(clock);
        gui.screen->counters.paint_ms = &paint_ms;
    });
    QTimer::singleShot(static_cast<int>((o.warmup_seconds + o.seconds) * 1000), [&] {
        const Reading end = read_now(clock);
        // The screen must not keep a pointer to this local vector, nor add paint times once the
        // end is read.
        gui.screen->counters.paint_ms = nullptr;
        report.write_line(result_line(o, difference(start, end, paint_ms)));
        gui.main->close();
    });
    app.exec();
    gui.api->close();
    return 0;
}

}  // namespace zn::gui
