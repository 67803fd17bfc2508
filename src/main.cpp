// Process entry: a sampler start, or the GUI.
#include "backend/sampler.h"
#include "core/log.h"
#include "core/paths.h"
#include "gui/capture/command_line.h"
#include "gui/application.h"
#include "gui/global_state.h"
#include "gui/safe_application.h"

#include <QApplication>
#include <QSurfaceFormat>

#include <filesystem>

int main(int argc, char** argv) {
    zn::ignore_broken_pipes();
    // A sampler process runs this same executable: recognise it before anything else.
    if (auto code = zn::backend::sampler_entry(argc, argv)) return *code;
    // --help, --version and headless capture need no window.
    if (auto code = zn::gui::command_line_entry(argc, argv)) return *code;
    zn::gui::gui.api = std::make_unique<zn::backend::API>();

    // Data files (gl/, icons/, default.json) are read relative to the program.
    std::error_code ec;
    const auto exe = std::filesystem::canonical("/proc/self/exe", ec);
    std::filesystem::current_path(zn::data_directory(ec ? std::filesystem::absolute(argv[0]) : exe), ec);
    if (ec) zn::log_error("[ERROR] Cannot enter the program's folder: " + ec.message());

    zn::log_line("Initializing OpenGL settings...");
    QApplication::setAttribute(Qt::AA_UseDesktopOpenGL);
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);

    zn::log_line("Starting application...");
    int qargc = 1;  // the application object gets no arguments
    char* qargv[] = {argv[0], nullptr};
    zn::gui::SafeApplication app(qargc, qargv);
    return zn::gui::run_application(app);
}
