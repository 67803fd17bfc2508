// The program's start-up path in demo mode, driven as a user would.
#include "gui/application.h"

#include "gui/global_state.h"
#include "gui/main_window.h"
#include "gui/port_selection.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QTimer>
#include "core/log.h"

#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>

namespace zn::gui {
namespace {

// Runs the whole start-up in the test process and plays the user from a timer, because
// run_application keeps control until the main window has closed. No ports are listed, and both
// opening a link and the scanner's probe throw, so no real hardware can get into the selection
// dialog. The timer clicks through that dialog, waits for a living sampler, notes its pid and
// block names, and closes the window. The checks afterwards use those notes to show that process
// and shared memory are gone.
class NoPorts : public backend::SerialSystem {
public:
    std::unique_ptr<backend::SerialLink> open(const std::string&, int, std::chrono::milliseconds) override {
        throw backend::SerialError("no ports here");
    }
    std::vector<backend::PortInfo> list_ports() override { return {}; }
};

TEST(Application, DemoModeStartsTheSamplerAndClosesCleanly) {
    NoPorts none;
    auto scanner = std::make_unique<DeviceScanner>(
        none, [](const std::string&) -> std::string { throw backend::SerialError("no instruments here"); });
    gui.api = std::make_unique<backend::API>();

    int pid = -1;
    std::string shm, events, title;
    bool sampler_alive = false;
    QTimer driver;
    // If start-up stalls, closing the windows after 30 s lets run_application return, and the test
    // then fails with the log instead of hanging.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        if (std::chrono::steady_clock::now() > deadline) {
            QApplication::closeAllWindows();
            return;
        }
        if (!gui.main) {
            for (QWidget* w : QApplication::topLevelWidgets()) {
                auto* dialog = qobject_cast<PortSelection*>(w);
                if (dialog && dialog->isVisible() && dialog->list()->count() == 1)
                    dialog->buttons()->buttons()[0]->click();
            }
            return;
        }
        if (gui.main->isVisible() && gui.api->cache && gui.api->cache.get(backend::cell::ALIVE) == 1) {
            pid = gui.api->sampler_pid();
            shm = gui.api->shm_name();
            events = gui.api->events_name();
            title = gui.main->windowTitle().toStdString();
            // Signal 0 delivers nothing and only asks whether the process exists.
            sampler_alive = ::kill(pid, 0) == 0;
            gui.main->close();
        }
    });
    driver.start(50);
    // The sampler is another process writing to the same standard output, so
    // this capture is of the descriptor itself.
    ::testing::internal::CaptureStdout();
    const int code = run_application(*qApp, std::move(scanner));
    const std::string log = ::testing::internal::GetCapturedStdout();
    driver.stop();

    EXPECT_EQ(code, 0);
    // pid is still -1 if no living sampler was seen. Stopping here matters, since kill(-1, 0)
    // below would address every process it may signal.
    ASSERT_GT(pid, 0) << log;
    EXPECT_TRUE(sampler_alive);
    EXPECT_EQ(title, "Zentrel™ v2.6.11 – Orvane Instruments");
    for (const char* line : {"Executing...\n", "Calling backend start_thread...\n", "Starting main...\n",
                             "Sampler started.\n", "Sampler stopped.\n"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    EXPECT_EQ(::kill(pid, 0), -1);  // ended and reaped
    EXPECT_FALSE(std::filesystem::exists("/dev/shm/" + shm));
    EXPECT_FALSE(std::filesystem::exists("/dev/shm/" + events));
    gui.api.reset();
}

}  // namespace
}  // namespace zn::gui
