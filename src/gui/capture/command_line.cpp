#include "gui/capture/command_line.h"

#include "app/capture/capture_options.h"
#include "app/capture/capture_session.h"
#include "app/capture/signal_watch.h"
#include "app/remote/serve_command.h"
#include "backend/api.h"
#include "core/numeric.h"
#include "core/paths.h"
#include "gui/application.h"
#include "gui/capture/capture_watchdog.h"
#include "gui/capture/display_benchmark.h"
#include "gui/capture/offscreen_display.h"
#include "gui/capture/reserved_stdout.h"
#include "gui/global_state.h"
#include "gui/image_export.h"
#include "gui/theme.h"

#include <QApplication>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace zn::gui {

namespace {

namespace fs = std::filesystem;

// Tries a display server first and otherwise a platform that needs none, so
// a missing display is an OpenGL error, not an abort. A choice already made
// in the environment stands.
void choose_platform() { ::setenv("QT_QPA_PLATFORM", "xcb;offscreen", 0); }

// Standard error is the user's progress view: the platform's chatter about
// the display it tried first or a runtime folder it made up is left out;
// everything else Qt says still shows.
void quiet_platform_notes(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    const bool chatter = (context.category && QLatin1String(context.category).startsWith(QLatin1String("qt.qpa"))) ||
        message.startsWith("QStandardPaths:");
    if (chatter && type != QtCriticalMsg && type != QtFatalMsg) return;
    std::cerr << message.toStdString() << std::endl;
}

// The platform plugin's fatal errors (no display for "xcb") end the program
// while the application object is being made: said as a missing display.
bool g_platform_starting = false;
std::string g_png_shown;

void platform_messages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (type == QtFatalMsg && g_platform_starting) {
        std::cerr << "zentrel capture: cannot render " << g_png_shown
                  << ": no display can be opened for it: " << message.toStdString() << std::endl;
        std::_Exit(static_cast<int>(ExitCode::no_opengl));
    }
    quiet_platform_notes(type, context, message);
}

int render_png(const CaptureOptions& o, const fs::path& dir, const ReservedStdout& names, CaptureWatchdog& dog) {
    const std::string shown = o.png->string();
    load_fonts();
    std::string error;
    const QImage image = render_display(QSize(o.width, o.height), error);
    if (image.isNull()) {
        std::cerr << "zentrel capture: cannot render " << shown << ": " << error << std::endl;
        return static_cast<int>(ExitCode::no_opengl);
    }
    const QByteArray png = encode_png(image);
    const CaptureWatchdog::Hold writing(dog);  // a file is never left half-written
    const auto why = png.isEmpty() ? std::optional<QString>("the image could not be encoded as PNG")
                                   : write_file_atomically(png, QString::fromStdString((dir / *o.png).string()));
    if (why) {
        std::cerr << "zentrel capture: cannot write " << shown << ": " << why->toStdString() << std::endl;
        return static_cast<int>(ExitCode::write_failed);
    }
    names.write_line(shown);
    return 0;
}

// An application for the options: with a display (or the offscreen
// platform) and OpenGL checked when an image is asked for, so a missing one
// is said before anything is acquired. Null with `code` set when not.
std::unique_ptr<QCoreApplication> make_application(const CaptureOptions& o, char* argv0, int& code) {
    static int qargc = 1;
    static char* qargv[] = {argv0, nullptr};
    if (!o.png) return std::make_unique<QCoreApplication>(qargc, qargv);
    choose_platform();
    g_png_shown = o.png->string();
    qInstallMessageHandler(platform_messages);
    set_opengl_defaults();
    g_platform_starting = true;
    auto app = std::make_unique<QApplication>(qargc, qargv);
    g_platform_starting = false;
    enter_program_folder(argv0);  // the shaders and fonts
    std::string error;
    if (!opengl_available(error)) {
        std::cerr << "zentrel capture: cannot render " << g_png_shown << ": " << error << std::endl;
        code = static_cast<int>(ExitCode::no_opengl);
        return nullptr;
    }
    return app;
}

int capture(const CaptureOptions& o, char* argv0) {
    const auto started = CaptureWatchdog::Clock::now();
    // Names on the command line are the user's, from where the program was
    // started; it may enter its own folder for its shaders.
    std::error_code ec;
    const fs::path dir = fs::current_path(ec);
    if (o.out && fs::is_directory(dir / *o.out)) {
        std::cerr << "zentrel capture: --out: \"" << o.out->string() << "\" is a folder; give a file name" << std::endl;
        return static_cast<int>(ExitCode::bad_option);
    }
    const ReservedStdout names;
    int code = 0;
    const std::unique_ptr<QCoreApplication> app = make_application(o, argv0, code);
    if (!app) return code;
    gui.api = std::make_unique<backend::API>();
    CaptureSession session(
        o, dir, [&names](const std::string& name) { names.write_line(name); }, std::cerr);
    {
        const SignalWatch watch([&session](int signo) { session.interrupt(signo); });
        code = session.run();
        if (code == 0 && o.png) {
            std::optional<CaptureWatchdog::Clock::time_point> deadline;
            if (o.timeout_s)
                deadline = started +
                    std::chrono::duration_cast<CaptureWatchdog::Clock::duration>(
                               std::chrono::duration<double>(*o.timeout_s));
            CaptureWatchdog dog(deadline, shortest_text(o.timeout_s.value_or(0)) + " s", watch);
            code = render_png(o, dir, names, dog);
        }
        gui.api->close();
    }
    return code;
}

int run_capture(int argc, char** argv) {
    CaptureOptions o;
    try {
        o = parse_capture_options(std::vector<std::string>(argv + 2, argv + argc));
    } catch (const OptionError& e) {
        std::cerr << "zentrel capture: " << e.what() << "\nTry 'zentrel capture --help'." << std::endl;
        return static_cast<int>(ExitCode::bad_option);
    }
    if (o.help || o.version) {
        std::cout << (o.help ? capture_usage() : version_text()) << std::flush;
        return 0;
    }
    const int code = capture(o, argv[0]);
    // Cleaned up: an interrupted capture ends by its signal, so a shell loop
    // around it stops as well.
    if (code > 128) SignalWatch::die_of(code - 128);
    return code;
}

}  // namespace

std::optional<int> command_line_entry(int argc, char** argv) {
    if (argc < 2) return std::nullopt;
    const std::string first = argv[1];
    if (first == "--help" || first == "-h") {
        std::cout << program_usage() << std::flush;
        return 0;
    }
    if (first == "--version") {
        std::cout << version_text() << std::flush;
        return 0;
    }
    if (first == "capture") return run_capture(argc, argv);
    if (first == "serve") return app::run_serve(argc, argv);
    if (first == "bench-display") return run_display_benchmark(argc, argv);
    std::cerr << "zentrel: unknown argument \"" << first << "\"\nTry 'zentrel --help'." << std::endl;
    return static_cast<int>(ExitCode::bad_option);
}

}  // namespace zn::gui
