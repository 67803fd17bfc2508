#pragma once
// Start-up of the GUI process after the application object exists: the
// device selection dialog, then the backend and the main window.

#include "app/device_scanner.h"
#include "gui/app_names.h"

#include <QApplication>

#include <memory>
#include <optional>
#include <string>

namespace zn::gui {

// Desktop OpenGL, 3.3 core profile, for every context the process makes;
// before the application object exists.
void set_opengl_defaults();

// Starts the backend for `channels` channels and shows the main window.
void start_main(const std::optional<std::string>& port, int channels);

// Window icon, theme, the selection dialog and the event loop; shuts the
// backend down when the loop ends. `scanner` replaces the real device scan.
int run_application(QApplication& app, std::unique_ptr<DeviceScanner> scanner = nullptr);

}  // namespace zn::gui
