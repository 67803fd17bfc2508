// One repaint of the display with 8 channels x 3072 points in vector mode and
// noise bands on: the CPU work inside paintGL, record uploads included. Run
// under a display (xvfb-run); the driver's rasterisation runs apart from it.
#include "backend/statistics.h"
#include "bar_entries.h"
#include "gui/bottombar.h"
#include "gui/channel/channel.h"
#include "gui/channel/header.h"
#include "gui/global_state.h"
#include "gui/main_window.h"
#include "gui/measurements/measurement_entry.h"
#include "gui/measurements/measurements.h"
#include "gui/menubar.h"
#include "gui/remote_control.h"
#include "gui/screen/cdf.h"
#include "gui/screen/histogram.h"
#include "gui/screen/screen.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"
#include "gui/theme.h"
#include "gui/tools/fft_screen.h"
#include "gui/tools/fft_window.h"
#include "measurements/eye_mask.h"

#include <QApplication>
#include <QEventLoop>
#include <QPushButton>
#include <QTimer>
#include "core/log.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <tuple>

namespace {

using namespace zn;

struct TestDisplay {
    TestDisplay() {
        LogCapture quiet;
        gui::gui.api = std::make_unique<backend::API>();
        backend::initialize(*gui::gui.api, 8);
        gui::gui.api->_create_cache();  // no sampler: the benchmark writes the cells
        auto& cache = gui::gui.api->cache;
        cache.set(backend::cell::ALIVE, 1);
        window = std::make_unique<gui::Main>(std::nullopt);
        window->resize(1100, 800);
        window->show();
        for (gui::Channel* c : gui::gui.sidebar->content->channels) {
            c->header->sincFilter->setChecked(true);
        }
        set_points(backend::H_RESOLUTION);
        fill_traces();
        for (int i = 0; i < 5; ++i) render();  // compile shaders, first uploads
    }
    // Every channel a sine of 50 mV noise, at 41 queries a point.
    static void fill_traces() {
        auto& cache = gui::gui.api->cache;
        for (int c = 0; c < 8; ++c) {
            cache.set(backend::cell::enabled(c), 1);
            for (int t = 0; t < backend::H_RESOLUTION; ++t) {
                const double mean = 0.3 * std::sin(t * 0.01 + c);
                for (int q = 0; q < 41; ++q) {
                    const double y = -0.6 + 1.2 * q / 40;
                    cache.at(backend::plane::V, c, t, q) = y;
                    cache.at(backend::plane::CDF, c, t, q) = 0.5 * (1 + std::erf((y - mean) / 0.05));
                }
                cache.stat(c, t, backend::stat::PDF_MAX) = 10;
                cache.stat(c, t, backend::stat::TRACE) = mean;
                cache.stat(c, t, backend::stat::NOISE) = 0.01;
                cache.stat(c, t, backend::stat::N) = 41;
                cache.stat(c, t, backend::stat::X_MOMENT) = mean;
                cache.stat(c, t, backend::stat::X2_MOMENT) = mean * mean + 0.0025;
                cache.stat(c, t, backend::stat::Q05) = mean - 0.082;
                cache.stat(c, t, backend::stat::Q95) = mean + 0.082;
            }
        }
    }
    // Every channel an eye of 10 Gb/s at 256 queries a point: two levels of
    // 28 mV noise at 0 and 0.3 V, crossings of 2 ps jitter at 12.05 ns and
    // every 100 ps on.
    static void fill_eyes() {
        auto& cache = gui::gui.api->cache;
        constexpr int Q = backend::VT_QUERIES;
        for (int c = 0; c < 8; ++c)
            for (int t = 0; t < backend::H_RESOLUTION; ++t) {
                const double u = (0.004 * t - 0.05) / 0.1, dt = (u - std::round(u)) * 0.1;
                const double w = 0.5 * std::exp(-dt * dt / 8e-6);
                for (int q = 0; q < Q; ++q) {
                    const double x = -0.15 + 0.6 * q / (Q - 1);
                    const double levels = 0.25 * (std::erfc(-x / 0.04) + std::erfc(-(x - 0.3) / 0.04));
                    cache.at(backend::plane::V, c, t, q) = x;
                    cache.at(backend::plane::CDF, c, t, q) =
                        (1 - w) * levels + w * std::clamp((x - 0.135) / 0.03, 0.0, 1.0);
                }
                cache.stat(c, t, backend::stat::PDF_MAX) = 20;
                cache.stat(c, t, backend::stat::TRACE) = 0.15;
                cache.stat(c, t, backend::stat::N) = Q;
            }
    }
    // An axis of n points: the first n of 3072 spaced 4 ps apart.
    static void set_points(int n) {
        LogCapture quiet;  // the cache's note on moving its data
        std::vector<double> ts(static_cast<std::size_t>(n));
        for (int t = 0; t < n; ++t) ts[static_cast<std::size_t>(t)] = 12 + 0.004 * t;
        gui::gui.api->set_ts(ts);
    }
    // The repaint's own CPU time: everything on this thread but the draw calls.
    double render() {
        LogCapture quiet;  // the frame-rate line of every repaint
        gui::gui.screen->grabFramebuffer();
        return gui::gui.screen->last_paint_ms - gui::gui.screen->last_draw_ms;
    }
    std::unique_ptr<gui::Main> window;
};

TestDisplay* display = nullptr;

void run(benchmark::State& state, int step) {
    auto& api = *gui::gui.api;
    int s = 0;
    double total = 0;
    for (auto _ : state) {
        if (step == backend::H_RESOLUTION) {
            api._full_update = true;
        } else {
            s = (s + step) % backend::H_RESOLUTION;
            api.cache.set(backend::cell::SWEEP_INDEX, s);
        }
        state.SetIterationTime(display->render() * 1e-3);
        total += gui::gui.screen->last_paint_ms;
    }
    state.counters["with_draw_calls_ms"] = total / static_cast<double>(state.iterations());
}

// CPU time of one element call, with the display's context current.
template <class F>
void timed(benchmark::State& state, F f) {
    auto* screen = gui::gui.screen.data();
    screen->makeCurrent();
    for (auto _ : state) {
        timespec a{}, b{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
        f();
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
        state.SetIterationTime((b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) * 1e-9);
    }
    screen->doneCurrent();
}

void set_vector(bool on) {
    for (gui::Channel* c : gui::gui.sidebar->content->channels) {
        c->header->sincFilter->setChecked(on);
    }
}

void BM_histogram_rebuild_8ch(benchmark::State& state) {
    set_vector(state.range(0) == 1);
    gui::gui.screen->begin_frame();  // the histogram reads the channels' modes from the frame
    timed(state, [] { gui::gui.screen->hist->pre_update(true); });
    set_vector(true);
}
BENCHMARK(BM_histogram_rebuild_8ch)->Arg(1)->Arg(0)->ArgName("vector")->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_density_upload(benchmark::State& state) {
    auto& api = *gui::gui.api;
    const int step = static_cast<int>(state.range(0));
    int s = 0;
    timed(state, [&] {
        if (step == backend::H_RESOLUTION) {
            api._full_update = true;
        } else {
            s = (s + step) % backend::H_RESOLUTION;
            api.cache.set(backend::cell::SWEEP_INDEX, s);
        }
        gui::gui.screen->begin_frame();                                   // fetch the new columns
        gui::gui.screen->cdf->pre_update(gui::DensityPass::instrument0);  // encode and upload four channels
    });
}
BENCHMARK(BM_density_upload)
    ->Arg(10)
    ->Arg(backend::H_RESOLUTION)
    ->ArgName("columns")
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Channels 1..n as density, the others as traces, over an axis of 3072 points
// (more than the plot's pixels across) or 193 (the demo's start-up axis,
// fewer): a twentieth of the axis new at each repaint. Besides this thread's
// CPU time, the wall time of the repaint read back (the rasteriser threads'
// work included).
void BM_repaint_density(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0)), points = static_cast<int>(state.range(1));
    for (gui::Channel* c : gui::gui.sidebar->content->channels) c->header->sincFilter->setChecked(c->index >= n);
    TestDisplay::set_points(points);
    auto& api = *gui::gui.api;
    int s = 0;
    double total = 0, wall = 0;
    for (auto _ : state) {
        s = (s + std::max(points / 20, 1)) % points;
        api.cache.set(backend::cell::SWEEP_INDEX, s);
        timespec a{}, b{};
        clock_gettime(CLOCK_MONOTONIC, &a);
        state.SetIterationTime(display->render() * 1e-3);
        clock_gettime(CLOCK_MONOTONIC, &b);
        wall += (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) * 1e-6;
        total += gui::gui.screen->last_paint_ms;
    }
    const double k = static_cast<double>(state.iterations());
    state.counters["with_draw_calls_ms"] = total / k;
    state.counters["wall_ms"] = wall / k;
    set_vector(true);
    TestDisplay::set_points(backend::H_RESOLUTION);
}
BENCHMARK(BM_repaint_density)
    ->ArgsProduct({{1, 4}, {backend::H_RESOLUTION, 193}})
    ->ArgNames({"density_channels", "points"})
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// One measurement-bar tick with twelve entries covering every family, on
// channels 1-4 as vector traces or as distributions: the CPU time of the GUI
// thread (label updates included).
void BM_measurement_bar_tick(benchmark::State& state) {
    const bool vector = state.range(0) == 1;
    for (gui::Channel* c : gui::gui.sidebar->content->channels) c->header->sincFilter->setChecked(vector);
    gui::Measurements& bar = *gui::gui.bottombar->measurements;
    LogCapture quiet;
    for (const auto& [name, channel, rel] : zn::bench::BAR_ENTRIES)
        bar.add_measurement(channel, name, true, std::nullopt, rel);
    for (auto _ : state) {
        bar.update();
        state.SetIterationTime(bar.last_tick_ms * 1e-3);
    }
    for (gui::MeasurementEntry* e : bar.entries()) e->delete_entry();
    QApplication::processEvents();
    set_vector(true);
}
BENCHMARK(BM_measurement_bar_tick)->Arg(1)->Arg(0)->ArgName("vector")->UseManualTime()->Unit(benchmark::kMillisecond);

// One FFT window render of channel 1's 3072-point record: window, DFT,
// levels, peak, noise, harmonics, curve, labels and read-outs, into the image.
void BM_fft_render(benchmark::State& state) {
    std::vector<gui::FFTWindow*> open;
    LogCapture quiet;
    gui::FFTWindow window(open);
    window.screen->stop();
    window.resize(1000, 800);
    window.screen->handle_resize();
    window.screen->pointer = QPointF(300, 200);
    for (auto _ : state) {
        timespec a{}, b{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
        benchmark::DoNotOptimize(window.screen->render_contents());
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
        state.SetIterationTime((b.tv_sec - a.tv_sec) + (b.tv_nsec - a.tv_nsec) * 1e-9);
    }
    if (!window.screen->last_error.isEmpty()) state.SkipWithError(window.screen->last_error.toStdString().c_str());
}
BENCHMARK(BM_fft_render)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_repaint_8ch_increment(benchmark::State& state) { run(state, 10); }
void BM_repaint_8ch_full(benchmark::State& state) { run(state, backend::H_RESOLUTION); }
BENCHMARK(BM_repaint_8ch_increment)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_repaint_8ch_full)->UseManualTime()->Unit(benchmark::kMillisecond);

// Channel 1 focused, its whole record new at every repaint, read in volts,
// rho or ohms (a step of 0.25 V over 0.1 V calibrated): the repaint's CPU
// time, and the label atlas that carries the unit painted anew.
void BM_repaint_tdr_view(benchmark::State& state) {
    const auto unit = static_cast<tdr::Unit>(state.range(0));
    app::ChannelModel& ch = *gui::gui.channels.get(0);
    app::TdrSettings t;
    t.unit = unit;
    if (unit != tdr::Unit::volts) t.calibration = tdr::Calibration{-0.3, 0.25, 12.1, 0.02};
    ch.set_tdr(t);
    gui::gui.set_focused_channel(0);
    display->render();
    auto& api = *gui::gui.api;
    double atlas = 0;
    for (auto _ : state) {
        api._full_update = true;
        state.SetIterationTime(display->render() * 1e-3);
        timespec a{}, b{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &a);
        benchmark::DoNotOptimize(
            gui::Screen::paint_atlas(gui::gui.screen->snapshot(), gui::Screen::Notice::none, QSize(1024, 1024), 1.0));
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &b);
        atlas += (b.tv_sec - a.tv_sec) * 1e3 + (b.tv_nsec - a.tv_nsec) * 1e-6;
    }
    state.counters["atlas_ms"] = atlas / static_cast<double>(state.iterations());
    ch.set_tdr(app::TdrSettings{});
}
BENCHMARK(BM_repaint_tdr_view)->Arg(0)->Arg(1)->Arg(2)->ArgName("unit")->UseManualTime()->Unit(benchmark::kMillisecond);

// The per-frame geometry (markers, tags, labels, cursors) without and with a
// mask test drawn over channel 1: the medium hexagon and its bars over four
// unit intervals, and a hit span at every one of 3072 points (the most the
// overlay holds).
void BM_dynamic_geometry_with_mask(benchmark::State& state) {
    gui::FrameSnapshot f = gui::gui.screen->snapshot();
    if (state.range(0) == 1) {
        gui::FrameSnapshot::EyeMaskOverlay o;
        const double ui = 0.1, first = 12.0;
        for (int k = 0; k < 4; ++k)
            for (const eye::Polygon& p : eye::builtin_masks()[1].polygons)
                for (std::size_t i = 0; i < p.size(); ++i) {
                    const eye::Point& a = p[i];
                    const eye::Point& b = p[(i + 1) % p.size()];
                    o.edges.push_back({first + (k + a[0]) * ui, a[1] * 0.3, first + (k + b[0]) * ui, b[1] * 0.3});
                }
        for (int t = 0; t < backend::H_RESOLUTION; ++t) o.hits.push_back({12 + 0.004 * t, 0.1, 0.2});
        f.eye_masks.push_back(o);
    }
    const std::array<int, app::N_CH> widths{};
    std::size_t vertices = 0;
    for (auto _ : state) {
        const auto geometry = gui::Screen::dynamic_geometry(f, false, widths);
        const auto masks = geometry.find(gui::vbo::MASKS);
        vertices = masks == geometry.end() ? 0 : masks->second.size();
        benchmark::DoNotOptimize(geometry);
    }
    state.counters["mask_vertices"] = static_cast<double>(vertices);
}
BENCHMARK(BM_dynamic_geometry_with_mask)->Arg(0)->Arg(1)->ArgName("mask")->Unit(benchmark::kMicrosecond);

double thread_cpu() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// One repaint with the sweep 150 points on; its CPU time is the iteration's.
void paced_frame(benchmark::State& state, int& s) {
    s = (s + 150) % backend::H_RESOLUTION;
    gui::gui.api->cache.set(backend::cell::SWEEP_INDEX, s);
    const double before = thread_cpu();
    display->render();
    state.SetIterationTime(thread_cpu() - before);
}

// The frames a second reached since `start`, and this thread's CPU time per
// frame since `cpu_start`.
void frame_counters(benchmark::State& state, std::chrono::steady_clock::time_point start, double cpu_start) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double frames = static_cast<double>(state.iterations());
    state.counters["frames_per_s"] = frames / seconds;
    state.counters["thread_cpu_ms_per_frame"] = (thread_cpu() - cpu_start) * 1e3 / frames;
}

// The display at 30 frames a second with 8 channels' eyes analysed against
// the medium hexagon and drawn under it, 4 of them as density, and the
// session ticking 10 times a second as in the window (each tick evaluates
// the 8 eyes, their mask tests and margins). Reported: the repaint's CPU
// time, the frames a second reached and this thread's CPU time per frame
// (ticks included) and a tick's wall time.
void BM_repaint_eyes_with_masks(benchmark::State& state) {
    LogCapture quiet;
    TestDisplay::fill_eyes();
    gui::gui.api->cache.set(backend::cell::NMIN, 3278);
    for (gui::Channel* c : gui::gui.sidebar->content->channels) c->header->sincFilter->setChecked(c->index >= 4);
    for (int c = 0; c < 8; ++c) {
        app::ChannelEyeSettings settings;
        settings.bit_rate = 1e10;
        settings.mask = eye::builtin_masks()[1];
        gui::gui.eye_settings.set_channel(c, settings);
    }
    using Clock = std::chrono::steady_clock;
    constexpr auto PERIOD = std::chrono::microseconds(33333);
    int s = 0, frame = 0;
    double tick_wall = 0;
    const double cpu_start = thread_cpu();
    const auto start = Clock::now();
    auto deadline = start;
    for (auto _ : state) {
        deadline += PERIOD;
        std::this_thread::sleep_until(deadline);
        if (frame++ % 3 == 0) {
            const auto before = Clock::now();  // the window waits for the other cores too
            gui::gui.tick();
            tick_wall += std::chrono::duration<double>(Clock::now() - before).count();
        }
        paced_frame(state, s);
    }
    const double frames = static_cast<double>(state.iterations());
    frame_counters(state, start, cpu_start);
    state.counters["tick_wall_ms"] = tick_wall * 1e3 / std::ceil(frames / 3);
    std::size_t failing = 0;
    for (const auto& [c, r] : gui::gui.eyes.reports()) failing += r.figures && r.hits ? 0 : 1;
    if (failing || gui::gui.eyes.reports().size() != 8) state.SkipWithError("an eye was not analysed");
    gui::gui.eye_settings.assign(app::EyeSettings{});
    set_vector(true);
    TestDisplay::fill_traces();
}
BENCHMARK(BM_repaint_eyes_with_masks)->UseManualTime()->MinTime(2)->Unit(benchmark::kMillisecond);

// The display at 30 frames a second while a remote client asks for a
// measurement's value 100 times a second (or never): the server answers on
// this thread between repaints. Reported: the repaint's CPU time, the frames
// a second reached, and this thread's CPU time per frame (answers included).
void BM_repaint_while_polled(benchmark::State& state) {
    const int rate = static_cast<int>(state.range(0));
    LogCapture quiet;
    const std::string ask = "MEAS:VAL? " + std::to_string(gui::gui.measurements.add(0, "DC Mean")->id) + "\n";
    gui::gui.remote.assign(app::RemoteSettings{true, 0, "127.0.0.1"});
    const int port = display->window->menubar()->remote->port();
    std::atomic<bool> stop = false, finished = false;
    std::atomic<long> answered = 0;
    std::thread client([&] {
        const struct Done {
            std::atomic<bool>& flag;
            ~Done() { flag = true; }
        } done{finished};
        if (rate == 0) return;
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in where{};
        where.sin_family = AF_INET;
        where.sin_port = htons(static_cast<std::uint16_t>(port));
        where.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&where), sizeof where) != 0) return;
        char buffer[256];
        auto next = std::chrono::steady_clock::now();
        while (!stop) {
            ::send(fd, ask.data(), ask.size(), 0);
            if (::recv(fd, buffer, sizeof buffer, 0) <= 0) break;
            ++answered;
            next += std::chrono::microseconds(1000000 / rate);
            std::this_thread::sleep_until(next);
        }
        ::close(fd);
    });
    using Clock = std::chrono::steady_clock;
    constexpr auto PERIOD = std::chrono::microseconds(33333);
    int s = 0;
    const double cpu_start = thread_cpu();
    const auto start = Clock::now();
    auto deadline = start;
    for (auto _ : state) {
        // Idle until the frame is due, answering whoever asks meanwhile.
        deadline += PERIOD;
        const auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
        if (wait > 0) {
            QEventLoop idle;
            QTimer::singleShot(static_cast<int>(wait), &idle, &QEventLoop::quit);
            idle.exec();
        }
        paced_frame(state, s);
    }
    frame_counters(state, start, cpu_start);
    stop = true;
    while (!finished) QApplication::processEvents();  // its last question is answered here
    client.join();
    state.counters["answers_per_s"] =
        static_cast<double>(answered) / std::chrono::duration<double>(Clock::now() - start).count();
    gui::gui.remote.assign(app::RemoteSettings{});
    gui::gui.measurements.clear();
}
BENCHMARK(BM_repaint_while_polled)
    ->Arg(0)
    ->Arg(100)
    ->ArgName("polls_per_s")
    ->UseManualTime()
    ->MinTime(2)
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::current_path(std::filesystem::canonical("/proc/self/exe").parent_path());
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
    int qargc = 1;
    QApplication app(qargc, argv);
    gui::load_fonts();
    gui::apply_theme(app, false);
    TestDisplay d;
    display = &d;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
