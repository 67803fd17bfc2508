// Process entry: a sampler start, or the GUI.
#include "backend/sampler.h"
#include "core/log.h"
#include "core/paths.h"
#include "gui/application.h"
#include "gui/capture/command_line.h"
#include "gui/global_state.h"
#include "gui/safe_application.h"

int main(int argc, char** argv) {
    zn::ignore_broken_pipes();
    // A sampler process runs this same executable: recognise it before anything else.
    if (auto code = zn::backend::sampler_entry(argc, argv)) return *code;
    // --help, --version and headless capture need no window.
    if (auto code = zn::gui::command_line_entry(argc, argv)) return *code;
    zn::gui::gui.api = std::make_unique<zn::backend::API>();

    // Data files (gl/, icons/, default.json) are read relative to the program.
    if (const auto ec = zn::enter_program_folder(argv[0]))
        zn::log_error("[ERROR] Cannot enter the program's folder: " + ec.message());

    zn::log_line("Initializing OpenGL settings...");
    zn::gui::set_opengl_defaults();

    zn::log_line("Starting application...");
    int qargc = 1;  // the application object gets no arguments
    char* qargv[] = {argv[0], nullptr};
    zn::gui::SafeApplication app(qargc, qargv);
    return zn::gui::run_application(app);
}
