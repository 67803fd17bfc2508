// The headless capture, end to end: the program itself runs in demo mode
// with its sampler, under a settings document the main window saved, and
// numpy reads what it wrote.
#include "app/model/channel_model.h"
#include "backend/fake_instrument.h"
#include "gui/app_names.h"
#include "gui/menubar.h"
#include "gui/screen/util.h"
#include "main_fixture.h"
#include "support/temp_dir.h"

#include <QColor>
#include <QElapsedTimer>
#include <QImage>
#include <QProcess>
#include <QThread>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace zn::gui {
namespace {

namespace fs = std::filesystem;

struct Outcome {
    int code = -1;   // the exit status, -1 when ended by a signal
    int signal = 0;  // the signal that ended it
    std::string out, err;
};

QProcessEnvironment with_env(const std::map<QString, QString>& set, const QStringList& unset = {}) {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString& name : unset) env.remove(name);
    for (const auto& [name, value] : set) env.insert(name, value);
    return env;
}

// Runs `zentrel capture ARGS` in `dir`; `during` runs once it has started.
Outcome capture(const fs::path& dir, const QStringList& args, const QProcessEnvironment& env = with_env({}),
                const std::function<void(QProcess&)>& during = {}) {
    QProcess p;
    p.setWorkingDirectory(QString::fromStdString(dir.string()));
    p.setProcessEnvironment(env);
    p.start(ZN_PROGRAM, QStringList{"capture"} + args);
    EXPECT_TRUE(p.waitForStarted(10000));
    if (during) during(p);
    EXPECT_TRUE(p.waitForFinished(120000)) << "still running: " << args.join(' ').toStdString();
    Outcome r;
    r.code = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.signal = p.exitStatus() == QProcess::CrashExit ? p.exitCode() : 0;
    r.out = p.readAllStandardOutput().toStdString();
    r.err = p.readAllStandardError().toStdString();
    return r;
}

// Runs a Python script with numpy; its standard output, or "failed: ...".
std::string numpy(const fs::path& dir, const std::string& script) {
    const fs::path file = dir / "check.py";
    std::ofstream(file) << "import numpy, sys\n" << script;
    QProcess p;
    p.setWorkingDirectory(QString::fromStdString(dir.string()));
    p.start("/usr/bin/python3", {QString::fromStdString(file.string())});
    p.waitForFinished(60000);
    if (p.exitCode() != 0) return "failed: " + p.readAllStandardError().toStdString();
    return p.readAllStandardOutput().trimmed().toStdString();
}

std::vector<std::string> lines(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> out;
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

// The sampler a capture process started: its pid and its shared blocks'
// names, read from its command line; pid 0 when there is none.
struct SamplerSeen {
    long pid = 0;
    std::vector<std::string> blocks;
};

std::vector<std::string> command_line(long pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/cmdline");
    std::vector<std::string> args;
    for (std::string a; std::getline(in, a, '\0');) args.push_back(a);
    return args;
}

SamplerSeen sampler_of(long capture_pid) {
    const std::string task = "/proc/" + std::to_string(capture_pid) + "/task/" + std::to_string(capture_pid);
    std::ifstream children(task + "/children");
    for (long child; children >> child;) {
        const std::vector<std::string> args = command_line(child);
        if (args.size() > 3 && args[1] == "--zentrel-sampler") return {child, {args[2], args[3]}};
    }
    return {};
}

// Whether that sampler has ended (gone, or a zombie without a command line),
// waiting up to 5 s for it.
bool sampler_ended(long pid) {
    for (int i = 0; i < 100; ++i) {
        const std::vector<std::string> args = command_line(pid);
        if (args.size() < 2 || args[1] != "--zentrel-sampler") return true;
        QThread::msleep(50);
    }
    return false;
}

class CaptureTest : public testing::MainTest {
protected:
    zn::testing::TempDir dir{"zn-capture"};

    // A document of the main window with a short axis (4 points per
    // division over 100 ps divisions); the number of points it has.
    std::size_t save_short_axis(const std::string& name) {
        gui.timebase.set_points_per_div(4);
        gui.timebase.set_base(100);
        const std::size_t points = gui.timebase.state().axis.size();
        EXPECT_TRUE(quiet(
            [&] { return window->menubar()->_save_settings(QString::fromStdString((dir.path / name).string())); }));
        return points;
    }
};

TEST_F(CaptureTest, TwoSweepsOfAShortAxisUnderASavedDocumentAsCsvAndNpy) {
    const std::size_t points = save_short_axis("short.json");
    ASSERT_GT(points, 10u);
    ASSERT_LT(points, 100u);

    const Outcome csv = capture(dir.path,
                                {"--demo", "--settings", "short.json", "--channels", "1,3", "--sweeps", "2", "--out",
                                 "trace", "--quiet", "--timeout", "60"});
    ASSERT_EQ(csv.code, 0) << csv.err;
    EXPECT_EQ(csv.out, "trace.csv\n");  // the name as given, the extension added
    EXPECT_EQ(csv.err, "");

    const Outcome npy = capture(
        dir.path,
        {"--demo", "--settings", "short.json", "--format", "npy", "--out", "all.npy", "--quiet", "--timeout", "60"});
    ASSERT_EQ(npy.code, 0) << npy.err;
    EXPECT_EQ(npy.out, "all.npy\n");

    const std::string T = std::to_string(points);
    EXPECT_EQ(numpy(dir.path,
                    "c = numpy.genfromtxt('trace.csv', delimiter=',', skip_header=1)\n"
                    "n = numpy.load('all.npy')\n"
                    "assert c.shape == (" +
                        T +
                        ", 3), c.shape\n"
                        "assert n.shape == (" +
                        T +
                        ", 5), n.shape\n"
                        "assert not numpy.isnan(c).any() and not numpy.isnan(n).any()\n"
                        "assert numpy.all(numpy.diff(c[:, 0]) > 0)\n"
                        "assert abs((c[-1, 0] - c[0, 0]) - (n[-1, 0] - n[0, 0])) < 1e-9\n"
                        "assert numpy.ptp(c[:, 1]) > 0.2, numpy.ptp(c[:, 1])\n"
                        "print('ok')\n"),
              "ok");
}

// Math channels and measurements with no window: the traces with their
// math columns, and the measurement table, as numpy reads them.
TEST_F(CaptureTest, MathChannelsAndAMeasurementTableWithNoWindow) {
    const Outcome r =
        capture(dir.path, {"--demo",         "--out",     "run.csv",        "--math",    "2*CH1",
                           "--math",         "CH1-CH3",   "--math",         "0.5",       "--measure",
                           "1:Frequency",    "--measure", "A:Peak-to-Peak", "--measure", "2,1:Voltage Gain",
                           "--measurements", "values",    "--quiet",        "--timeout", "60"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "run.csv\nvalues.csv\n");
    EXPECT_EQ(numpy(dir.path,
                    "c = numpy.genfromtxt('run.csv', delimiter=',', skip_header=1)\n"
                    "assert c.shape[1] == 8, c.shape\n"
                    "assert numpy.all(c[:, 7] == 0.5), 'a number is a flat line'\n"
                    "assert numpy.allclose(c[:, 5], 2 * c[:, 1]), 'A is not 2*CH1'\n"
                    "assert numpy.allclose(c[:, 6], c[:, 1] - c[:, 3]), 'B is not CH1-CH3'\n"
                    "m = numpy.genfromtxt('values.csv', delimiter=',', dtype=None, encoding='utf-8', names=True)\n"
                    "assert list(m['channel'].astype(str)) == ['1', 'A', '2'], m['channel']\n"
                    "assert list(m['measurement']) == ['Frequency', 'Peak-to-Peak', 'Voltage Gain']\n"
                    "assert abs(m['value'][0] - 1e9) < 1e6, m['value'][0]\n"
                    "assert abs(m['value'][1] - 2 * numpy.ptp(c[:, 1])) < 0.05, (m['value'][1], numpy.ptp(c[:, 1]))\n"
                    "assert m['unit'][0] == 'Hz' and m['unit'][1] == 'V'\n"
                    "print('ok')\n"),
              "ok");
}

// The mask test with no window: the demo's channel 2 eye against the
// program's medium hexagon and against a box across its one level; the
// summary as Python's json reads it, the exit status as the verdict.
TEST_F(CaptureTest, AMaskTestWritesItsSummaryAndSaysTheVerdictInTheStatus) {
    const Outcome pass = capture(dir.path,
                                 {"--demo", "--mask", "Hexagon (medium)", "--mask-channel", "2", "--mask-target",
                                  "1e-2", "--quiet", "--timeout", "60"});
    ASSERT_EQ(pass.code, 0) << pass.err;
    EXPECT_EQ(pass.out, "mask-result.json\n");
    EXPECT_NE(pass.err.find("mask test PASS"), std::string::npos) << pass.err;
    std::ofstream(dir.path / "level.json")
        << R"({"name": "level", "polygons": [[[0.4, 0.9], [0.6, 0.9], [0.6, 1.1], [0.4, 1.1], [0.4, 0.9]]]})";
    const Outcome fail = capture(dir.path,
                                 {"--demo", "--mask", "level.json", "--mask-channel", "2", "--bit-rate", "2G",
                                  "--mask-summary", "level-result", "--quiet"});
    EXPECT_EQ(fail.code, 7) << fail.err;
    EXPECT_EQ(fail.out, "level-result.json\n");
    EXPECT_EQ(numpy(dir.path,
                    "import json\n"
                    "p = json.load(open('mask-result.json'))\n"
                    "f = json.load(open('level-result.json'))\n"
                    "assert p['verdict'] == 'PASS' and p['channel'] == 2 and p['mask'] == 'Hexagon (medium)', p\n"
                    "assert p['hit_ratio'] + 3 * p['uncertainty'] <= 1e-2, p\n"
                    "assert abs(p['eye']['unit_interval_s'] - 0.5e-9) < 5e-12, p['eye']\n"
                    "assert p['margin_percent'] > 10, p\n"
                    "assert f['verdict'] == 'FAIL' and abs(f['hit_ratio'] - 0.1) < 0.03, f\n"
                    "assert f['basis'] == 'counted from the readings', f\n"
                    "assert abs(f['eye']['unit_interval_s'] - 0.5e-9) < 1e-15, f['eye']\n"
                    "print('ok')\n"),
              "ok");
    // At the default target the open eye passes on its levels' tails: no
    // reading rises inside the hexagon.
    const Outcome small = capture(dir.path,
                                  {"--demo", "--mask", "Hexagon (small)", "--mask-channel", "2", "--bit-rate", "2e9",
                                   "--mask-summary", "s.json", "--quiet"});
    EXPECT_EQ(small.code, 0) << small.err;
    EXPECT_NE(small.err.find("mask test PASS"), std::string::npos) << small.err;
    EXPECT_NE(small.err.find("extrapolated from the level tails"), std::string::npos) << small.err;
    EXPECT_EQ(numpy(dir.path,
                    "import json\n"
                    "s = json.load(open('s.json'))\n"
                    "assert s['verdict'] == 'PASS' and s['target'] == 5e-05, s\n"
                    "assert s['basis'] == 'extrapolated from the level tails', s\n"
                    "assert s['hit_ratio'] + 3 * s['uncertainty'] <= 5e-05 and s['margin_percent'] > 0, s\n"
                    "print('ok')\n"),
              "ok");
}

TEST_F(CaptureTest, EachFailureHasItsOwnStatusAndOneLine) {
    struct Case {
        QStringList args;
        int code;
        const char* says;
    };
    const Case cases[] = {
        {{"--demo", "--out", "a", "--bogus"}, 2, "unknown option --bogus"},
        {{"--demo", "--out", "a", "--channels", "6"}, 2, "there is no channel 6"},
        {{"--demo", "--out", "a", "--settings", "missing.json"}, 2, "cannot read missing.json"},
        {{"--demo", "--out", "a", "--math", "CH1+"}, 2, "--math \"CH1+\": "},
        {{"--demo", "--out", "a", "--math", "CH9"}, 2, "--math \"CH9\": Invalid variable reference!"},
        {{"--demo", "--measurements", "m", "--measure", "A:DC Mean"}, 2, "there is no channel A"},
        {{"--port", "/dev/zentrel-not-here", "--out", "a"}, 3, "no instrument on /dev/zentrel-not-here"},
        {{"--demo", "--out", "a", "--timeout", "0.05"}, 4, "timed out after 0.05 s"},
        {{"--demo", "--out", "no/such/folder/a.csv", "--quiet"}, 5, "cannot write no/such/folder/a.csv"},
        {{"--demo", "--out", "a", "--mask-target", "1e-3"}, 2, "--mask-target needs --mask FILE"},
        {{"--demo", "--mask", "Hexagon (medium)", "--bit-rate", "fast"}, 2, "--bit-rate: \"fast\" is no bit rate"},
        {{"--demo", "--mask", "no-such-mask"}, 2, "is no file and none of the program's masks"},
    };
    for (const Case& c : cases) {
        const Outcome r = capture(dir.path, c.args);
        EXPECT_EQ(r.code, c.code) << c.args.join(' ').toStdString() << "\n" << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
    }
    EXPECT_EQ(fs::directory_iterator(dir.path), fs::directory_iterator());  // nothing written, nothing left
}

// A real link: the stand-in instrument on a pseudo-terminal answers the
// identity query and measures its known signal.
TEST_F(CaptureTest, FromAnInstrumentOnItsPort) {
    const std::size_t points = save_short_axis("short.json");
    backend::testing::FakeInstrument fake(4, 14);
    const Outcome r = capture(dir.path,
                              {"--port", QString::fromStdString(fake.path()), "--settings", "short.json", "--channels",
                               "1", "--out", "port.csv", "--quiet", "--timeout", "90"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "port.csv\n");
    std::ifstream in(dir.path / "port.csv");
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "# Time (ns),Channel 1 Voltage (V)\r");  // CSV lines end in CR LF
    std::size_t rows = 0;
    for (double t, v; std::getline(in, line); ++rows) {
        ASSERT_EQ(std::sscanf(line.c_str(), "%lf,%lf", &t, &v), 2) << line;
        EXPECT_NEAR(v, backend::testing::FakeInstrument::centre(0, t), 0.03) << "t = " << t;
    }
    EXPECT_EQ(rows, points);
}

TEST_F(CaptureTest, AnInstrumentThatGoesAwayEndsTheCaptureWithStatus3) {
    backend::testing::FakeInstrument fake(4, 14);
    QElapsedTimer since_unplug;
    const Outcome r = capture(
        dir.path,
        {"--port", QString::fromStdString(fake.path()), "--sweeps", "1000", "--out", "gone.csv", "--timeout", "90"},
        with_env({}), [&](QProcess& p) {
            // Unplugged once the sweep is under way.
            for (int i = 0; i < 200 && !p.readAllStandardError().contains("sweep 1"); ++i) p.waitForReadyRead(100);
            fake.unplug();
            since_unplug.start();
        });
    const qint64 took_ms = since_unplug.elapsed();
    EXPECT_EQ(r.code, 3) << r.err;
    // A pty whose instrument went away just stops answering: two read
    // timeouts of 5 s with nothing at all, then the capture gives up.
    EXPECT_LT(took_ms, 14000);
    const std::vector<std::string> err = lines(r.err);
    ASSERT_GE(err.size(), 2u);
    EXPECT_EQ(err.back(), "zentrel capture: the instrument stopped answering: no complete answer for 11 s");
    // The progress lines since say so, with no stale rate.
    EXPECT_EQ(err[err.size() - 2], "waiting for the instrument");
    EXPECT_FALSE(fs::exists(dir.path / "gone.csv"));
}

TEST_F(CaptureTest, AnAxisOutsideTheDelayWindowIsRefused) {
    quiet([] {
        gui.set_power_user(true);
        gui.timebase.set_power_user_span(0, 2e-9, 20e-12);  // before the earliest delay
    });
    ASSERT_TRUE(quiet(
        [&] { return window->menubar()->_save_settings(QString::fromStdString((dir.path / "early.json").string())); }));
    const Outcome r = capture(dir.path, {"--demo", "--out", "a", "--settings", "early.json", "--timeout", "60"});
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find("nothing can be measured"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(dir.path / "a.csv"));
}

TEST_F(CaptureTest, ABadDocumentIsRefusedWhole) {
    std::ofstream(dir.path / "broken.json") << "{\"sidebar\": ";
    std::ofstream(dir.path / "partial.json") << "{\"sidebar\": {\"channels\": []}}";
    for (const char* name : {"broken.json", "partial.json"}) {
        const Outcome r = capture(dir.path, {"--demo", "--out", "a", "--settings", name});
        EXPECT_EQ(r.code, 2) << r.err;
        EXPECT_NE(r.err.find(name), std::string::npos) << r.err;
        // Checked before anything is opened: a port that is not there is
        // never tried (that would be status 3).
        const Outcome first = capture(dir.path, {"--port", "/dev/zn-no-such-port", "--out", "a", "--settings", name});
        EXPECT_EQ(first.code, 2) << first.err;
    }
    EXPECT_FALSE(fs::exists(dir.path / "a.csv"));
}

TEST_F(CaptureTest, TerminatedWhileStreamingLeavesOnlyWholeFiles) {
    save_short_axis("short.json");
    SamplerSeen sampler;
    const Outcome r = capture(dir.path,
                              {"--demo", "--settings", "short.json", "--stream", "--sweeps", "0", "--out", "s.npy",
                               "--format", "npy", "--channels", "2"},
                              with_env({}), [&sampler](QProcess& p) {
                                  // Two files written, a progress line too, then SIGTERM.
                                  for (int i = 0; i < 600 && p.peek(1 << 20).count('\n') < 2; ++i)
                                      p.waitForReadyRead(100);
                                  QThread::msleep(1200);
                                  sampler = sampler_of(static_cast<long>(p.processId()));
                                  p.terminate();
                              });
    // It dies of the signal once cleaned up, as command-line tools do.
    EXPECT_EQ(r.signal, SIGTERM) << r.err;
    EXPECT_NE(r.err.find("interrupted by SIGTERM"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(" %, "), std::string::npos) << r.err;  // a progress line: "sweep 9: 40 %, ..."
    const std::vector<std::string> names = lines(r.out);
    ASSERT_GE(names.size(), 2u) << r.out;
    std::size_t files = 0;
    for (const auto& e : fs::directory_iterator(dir.path))
        if (e.path().extension() == ".npy") ++files;
    EXPECT_EQ(files, names.size());  // every file named, nothing half-written beside them
    std::string load = "for name in " + std::string("['") + names.front() + "'";
    for (std::size_t i = 1; i < names.size(); ++i) load += ", '" + names[i] + "'";
    load += "]:\n    a = numpy.load(name)\n    assert a.shape[1] == 2, a.shape\nprint('ok')\n";
    EXPECT_EQ(numpy(dir.path, load), "ok");
    for (const std::string& name : names) EXPECT_TRUE(name.starts_with("s-")) << name;
    // The sampler ended with the capture, and neither shared block is left.
    ASSERT_NE(sampler.pid, 0) << "no sampler seen while streaming";
    EXPECT_TRUE(sampler_ended(sampler.pid));
    for (const std::string& block : sampler.blocks) EXPECT_FALSE(fs::exists("/dev/shm/" + block)) << block;
}

// The mean row of the pixels of a colour in one column; -1 without any.
double row_of(const QImage& img, int x, QColor c) {
    double sum = 0;
    int n = 0;
    for (int y = 0; y < img.height(); ++y) {
        const QColor p = img.pixelColor(x, y);
        if (std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < 60) {
            sum += y;
            ++n;
        }
    }
    return n ? sum / n : -1;
}

TEST_F(CaptureTest, PngShowsTheTraceWhereTheDataPutsIt) {
    const int w = 900, h = 600;
    const Outcome r = capture(dir.path,
                              {"--demo", "--out", "d.csv", "--channels", "1", "--png", "shot.png", "--size", "900x600",
                               "--quiet", "--timeout", "60"});
    ASSERT_EQ(r.code, 0) << r.err;
    EXPECT_EQ(r.out, "d.csv\nshot.png\n");
    const QImage img =
        QImage(QString::fromStdString((dir.path / "shot.png").string())).convertToFormat(QImage::Format_RGB32);
    ASSERT_EQ(img.size(), QSize(w, h));

    // Channel 1 of the demo is a sine drawn at 200 mV/div: between two
    // instants its line moves by the change of its value over that scale.
    std::ifstream in(dir.path / "d.csv");
    std::string line;
    std::getline(in, line);
    std::vector<double> t, v;
    for (double a, b; std::getline(in, line);) {
        std::sscanf(line.c_str(), "%lf,%lf", &a, &b);
        t.push_back(a);
        v.push_back(b);
    }
    ASSERT_GT(t.size(), 100u);
    const Bounds bounds = get_bounds(w, h);
    const QColor yellow(QString::fromStdString(channel_color(0, false)));
    const auto x_of = [&](std::size_t j) {
        return static_cast<int>(
            std::lround(bounds.l + (t[j] - t.front()) / (t.back() - t.front()) * (bounds.r - bounds.l)));
    };
    const std::size_t top = static_cast<std::size_t>(std::max_element(v.begin(), v.end()) - v.begin());
    const double top_row = row_of(img, x_of(top), yellow);
    ASSERT_GE(top_row, 0) << "no channel 1 pixel at its maximum";
    int checked = 0;
    for (std::size_t j = 5; j + 5 < t.size(); j += 17) {
        const double row = row_of(img, x_of(j), yellow);
        if (row < 0) continue;  // another trace drawn over it here
        EXPECT_NEAR(row - top_row, (v[top] - v[j]) / 0.2 * bounds.dh, 6) << "t = " << t[j];
        ++checked;
    }
    EXPECT_GE(checked, 6);
    // Only the channel asked for is drawn.
    const QRgb other = QColor(QString::fromStdString(channel_color(1, false))).rgb();
    int others = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) others += img.pixel(x, y) == other;
    EXPECT_EQ(others, 0);
}

TEST_F(CaptureTest, PngWithoutOpenGlOrDisplayIsRefusedBeforeAcquiring) {
    struct Case {
        std::map<QString, QString> env;
        const char* says;
    };
    const Case cases[] = {
        {{{"QT_QPA_PLATFORM", "offscreen"}}, "cannot render shot.png: no OpenGL context"},
        {{{"QT_QPA_PLATFORM", "xcb"}}, "cannot render shot.png: no display can be opened"},  // used to abort
    };
    for (const Case& c : cases) {
        QElapsedTimer clock;
        clock.start();
        const Outcome r = capture(dir.path, {"--demo", "--out", "d.csv", "--png", "shot", "--quiet", "--timeout", "60"},
                                  with_env(c.env, {"DISPLAY", "WAYLAND_DISPLAY"}));
        EXPECT_EQ(r.code, 6) << r.err;
        EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
        EXPECT_LT(clock.elapsed(), 10000);  // no sweep waited for
        EXPECT_EQ(r.out, "");
        EXPECT_FALSE(fs::exists(dir.path / "d.csv"));
        EXPECT_FALSE(fs::exists(dir.path / "shot.png"));
    }
}

// Everything in the directory: a temporary file left behind would show here.
std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

TEST_F(CaptureTest, TheTimeLimitAndSignalsAlsoBoundTheImage) {
    // A huge image takes llvmpipe tens of seconds: the limit still holds.
    QElapsedTimer clock;
    clock.start();
    const Outcome late = capture(
        dir.path, {"--demo", "--out", "d.csv", "--png", "big.png", "--size", "8000x8000", "--quiet", "--timeout", "4"});
    EXPECT_EQ(late.code, 4) << late.err;
    EXPECT_LT(clock.elapsed(), 6000);
    EXPECT_NE(late.err.find("timed out after 4 s (rendering the image)"), std::string::npos) << late.err;
    EXPECT_EQ(files_in(dir.path), std::vector<std::string>{"d.csv"});

    // SIGINT while rendering: no image, and the process dies of the signal.
    const Outcome stopped = capture(dir.path, {"--demo", "--out", "e.csv", "--png", "big.png", "--size", "8000x8000"},
                                    with_env({}), [](QProcess& p) {
                                        for (int i = 0; i < 600 && !p.peek(1 << 20).contains("e.csv"); ++i)
                                            p.waitForReadyRead(100);
                                        QThread::msleep(500);
                                        ::kill(static_cast<pid_t>(p.processId()), SIGINT);
                                    });
    EXPECT_EQ(stopped.signal, SIGINT) << stopped.err;
    EXPECT_NE(stopped.err.find("interrupted by SIGINT"), std::string::npos) << stopped.err;
    EXPECT_EQ(files_in(dir.path), (std::vector<std::string>{"d.csv", "e.csv"}));
}

TEST_F(CaptureTest, CtrlCStopsAShellLoopOfCaptures) {
    // Ctrl+C reaches the terminal's whole process group: the shell stops its
    // loop only when the capture dies of the signal rather than exiting 130.
    QProcess shell;
    shell.setWorkingDirectory(QString::fromStdString(dir.path.string()));
    shell.start("setsid",
                {"bash", "-c",
                 "for i in 1 2 3; do \"$0\" capture --demo --sweeps 1000 --out c.csv --quiet; "
                 "echo \"next $?\"; done",
                 ZN_PROGRAM});
    ASSERT_TRUE(shell.waitForStarted(10000));
    QThread::msleep(3000);
    ::kill(-static_cast<pid_t>(shell.processId()), SIGINT);
    ASSERT_TRUE(shell.waitForFinished(20000));
    EXPECT_EQ(shell.readAllStandardOutput().toStdString(), "");  // no "next": the loop ended
    EXPECT_NE(shell.readAllStandardError().toStdString().find("interrupted by SIGINT"), std::string::npos);
}

TEST(CommandLine, HelpAndVersion) {
    for (const auto& [arg, says] : std::vector<std::pair<QString, std::string>>{{"--help", "zentrel capture [options]"},
                                                                                {"--version", "zentrel 2."}}) {
        QProcess p;
        p.start(ZN_PROGRAM, {arg});
        ASSERT_TRUE(p.waitForFinished(30000));
        EXPECT_EQ(p.exitCode(), 0);
        EXPECT_NE(p.readAllStandardOutput().toStdString().find(says), std::string::npos) << arg.toStdString();
    }
    QProcess p;
    p.start(ZN_PROGRAM, {"capture", "--help"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 0);
    EXPECT_NE(p.readAllStandardOutput().toStdString().find("Exit status"), std::string::npos);
    p.start(ZN_PROGRAM, {"--no-such-thing"});
    ASSERT_TRUE(p.waitForFinished(30000));
    EXPECT_EQ(p.exitCode(), 2);
}

}  // namespace
}  // namespace zn::gui
