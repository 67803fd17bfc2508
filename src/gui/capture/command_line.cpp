#include "gui/capture/command_line.h"

#include "backend/api.h"
#include "core/log.h"
#include "core/paths.h"
#include "gui/capture/capture_options.h"
#include "gui/capture/capture_session.h"
#include "gui/capture/offscreen_display.h"
#include "gui/capture/signal_watch.h"
#include "gui/global_state.h"
#include "gui/image_export.h"
#include "gui/theme.h"

#include <QApplication>
#include <QSurfaceFormat>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <vector>

namespace zn::gui {

namespace {

namespace fs = std::filesystem;

// Standard output carries only the names of the files written: log lines of
// this process and of the sampler (which inherits it) go to /dev/null. The
// names go to a copy of the original descriptor.
class NamesOutput {
public:
    NamesOutput() {
        _fd = ::fcntl(STDOUT_FILENO, F_DUPFD_CLOEXEC, 3);
        const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        if (null >= 0) {
            ::dup2(null, STDOUT_FILENO);
            ::close(null);
        }
    }
    ~NamesOutput() {
        if (_fd >= 0) ::close(_fd);
    }
    NamesOutput(const NamesOutput&) = delete;
    NamesOutput& operator=(const NamesOutput&) = delete;
    void write_line(const std::string& name) const {
        if (_fd < 0) return;
        const std::string line = name + "\n";
        [[maybe_unused]] const ssize_t n = ::write(_fd, line.data(), line.size());
    }

private:
    int _fd = -1;
};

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

void enter_program_folder(const char* argv0) {
    std::error_code ec;
    const fs::path exe = fs::canonical("/proc/self/exe", ec);
    fs::current_path(data_directory(ec ? fs::absolute(argv0) : exe), ec);
}

int render_png(const CaptureOptions& o, const fs::path& dir, const NamesOutput& names) {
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
    const NamesOutput names;

    int qargc = 1;
    char* qargv[] = {argv[0], nullptr};
    std::unique_ptr<QCoreApplication> app;
    if (o.png) {
        choose_platform();
        qInstallMessageHandler(quiet_platform_notes);
        QSurfaceFormat format;
        format.setVersion(3, 3);
        format.setProfile(QSurfaceFormat::CoreProfile);
        QSurfaceFormat::setDefaultFormat(format);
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
    std::cerr << "zentrel: unknown argument \"" << first << "\"\nTry 'zentrel --help'." << std::endl;
    return static_cast<int>(ExitCode::bad_option);
}

}  // namespace zn::gui
