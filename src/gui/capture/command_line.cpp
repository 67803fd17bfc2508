#include "gui/capture/command_line.h"

#include "backend/api.h"
#include "core/log.h"
#include "core/paths.h"
#include "gui/application.h"
#include "gui/capture/capture_options.h"
#include "gui/capture/capture_session.h"
#include "gui/capture/display_benchmark.h"
#include "gui/capture/offscreen_display.h"
#include "gui/capture/reserved_stdout.h"
#include "gui/capture/signal_watch.h"
#include "gui/global_state.h"
#include "gui/image_export.h"
#include "gui/theme.h"

#include <QApplication>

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

int render_png(const CaptureOptions& o, const fs::path& dir, const ReservedStdout& names) {
    const std::string shown = o.png->string();
    load_fonts();
    std::string error;
    const QImage image = render_display(QSize(o.width, o.height), error);
    if (image.isNull()) {
        std::cerr << "zentrel capture: cannot render " << shown << ": " << error << std::endl;
        return static_cast<int>(ExitCode::no_opengl);
    }
    if (const auto why = write_png(image, QString::fromStdString((dir / *o.png).string()))) {
        std::cerr << "zentrel capture: cannot write " << shown << ": " << why->toStdString() << std::endl;
        return static_cast<int>(ExitCode::write_failed);
    }
    names.write_line(shown);
    return 0;
}

int run_capture(int argc, char** argv) {
    CaptureOptions o;
    try {
        o = parse_capture_options(std::vector<std::string>(argv + 2, argv + argc));
    } catch (const OptionError& e) {
        std::cerr << "zentrel capture: " << e.what() << "\nTry 'zentrel capture --help'." << std::endl;
        return static_cast<int>(ExitCode::bad_option);
    }
    if (o.help) {
        std::cout << capture_usage() << std::flush;
        return 0;
    }
    // Names on the command line are the user's, from where the program was
    // started; it may enter its own folder for its shaders.
    std::error_code ec;
    const fs::path dir = fs::current_path(ec);
    const ReservedStdout names;

    int qargc = 1;
    char* qargv[] = {argv[0], nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (o.png) {
        choose_platform();
        qInstallMessageHandler(quiet_platform_notes);
        set_opengl_defaults();
        app = std::make_unique<QApplication>(qargc, qargv);
        enter_program_folder(argv[0]);  // the shaders and fonts
    } else {
        app = std::make_unique<QCoreApplication>(qargc, qargv);
    }
    gui.api = std::make_unique<backend::API>();
    CaptureSession session(
        o, dir, [&names](const std::string& name) { names.write_line(name); }, std::cerr);
    const SignalWatch watch([&session](int signo) { session.interrupt(signo); });
    int code = session.run();
    if (code == 0 && o.png) code = render_png(o, dir, names);
    gui.api->close();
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
    if (first == "bench-display") return run_display_benchmark(argc, argv);
    std::cerr << "zentrel: unknown argument \"" << first << "\"\nTry 'zentrel --help'." << std::endl;
    return static_cast<int>(ExitCode::bad_option);
}

}  // namespace zn::gui
