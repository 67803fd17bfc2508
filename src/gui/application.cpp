#include "gui/application.h"

#include "backend/zentrel.h"
#include "core/log.h"
#include "gui/global_state.h"
#include "gui/main_window.h"
#include "gui/port_selection.h"
#include "gui/theme.h"

#include <QIcon>
#include <QPushButton>
#include <QSurfaceFormat>

namespace zn::gui {

void set_opengl_defaults() {
    QApplication::setAttribute(Qt::AA_UseDesktopOpenGL);
    QSurfaceFormat format;
    format.setVersion(3, 3);
    format.setProfile(QSurfaceFormat::CoreProfile);
    QSurfaceFormat::setDefaultFormat(format);
}

void start_main(const std::optional<std::string>& port, int channels) {
    log_line("Calling backend start_thread...");
    gui.open_instrument(channels, port);
    log_line("Starting main...");
    auto* window = new Main(port);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->setMinimumSize(900, 800);
    window->resize(1100, 800);
    window->show();
    gui.apply_initial_layout(!port.has_value());
    gui.start_ticks();
}

int run_application(QApplication& app, std::unique_ptr<DeviceScanner> scanner) {
    app.setWindowIcon(QIcon("icons/logo.png"));
    load_fonts();
    apply_theme(app, false);
    gui.app = &app;
    if (!gui.api) gui.api = std::make_unique<backend::API>();

    if (!scanner) {
        scanner = std::make_unique<DeviceScanner>(backend::qt_serial_system(), [](const std::string& path) {
            return backend::probe_identity(backend::qt_serial_system(), path);
        });
    }
    auto* selection = new PortSelection(std::move(scanner), start_main);
    selection->setAttribute(Qt::WA_DeleteOnClose);
    selection->setMinimumSize(400, 300);
    selection->resize(400, 300);
    selection->show();
    log_line("Executing...");
    const int code = app.exec();
    gui.stop_ticks();
    gui.api->close();
    return code;
}

}  // namespace zn::gui
