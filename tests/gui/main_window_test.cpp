/*
 * Builds the main window in a scratch working directory and checks what loading settings does
 * there, first with no default.json and then with a broken one. A dialog opened by the load would
 * hold up the test in its own event loop, so each test arms a single-shot timer beforehand, and
 * that timer looks at the modal widget and closes it. The result reaches the test through a
 * captured local.
 */
#include "gui/main_window.h"

#include "core/log.h"
#include "gui/bottombar.h"
#include "gui/global_state.h"
#include "gui/screen/screen.h"
#include "gui/sidebar.h"
#include "gui/topbar.h"
#include "support/temp_dir.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QElapsedTimer>
#include <QErrorMessage>
#include <QTextEdit>
#include <QTimer>

#include <filesystem>
#include <fstream>

namespace zn::gui {
namespace {

class InTempDir : public ::testing::Test {
protected:
    LogCapture log;
    zn::testing::TempDir dir{"zn-main-window", true};  // default.json is looked for where we stand
};

TEST_F(InTempDir, FrameIsBuiltAndPublished) {
    Main window(std::nullopt);
    EXPECT_EQ(gui.main.data(), &window);
    EXPECT_FALSE(gui.topbar.isNull());
    EXPECT_FALSE(gui.bottombar.isNull());
    EXPECT_FALSE(gui.sidebar.isNull());
    EXPECT_FALSE(gui.screen.isNull());
    EXPECT_EQ(window.windowTitle().toStdString(), "Zentrel™ v2.6.11 – Orvane Instruments");
    // No default.json: no dialog, and the panels keep their settings.
    const json before = gui.topbar->serialize();
    bool dialog = false;
    QTimer::singleShot(50, [&] {
        if (QWidget* modal = QApplication::activeModalWidget()) {
            dialog = true;
            modal->close();
        }
    });
    window._load_settings();
    QElapsedTimer waited;
    // With no dialog the load runs no event loop of its own, so the 50 ms timer fires only in this
    // loop. Without it, dialog would stay false unchecked.
    waited.start();
    while (waited.elapsed() < 150) QApplication::processEvents();  // the check above has run
    EXPECT_FALSE(dialog);
    EXPECT_EQ(gui.topbar->serialize(), before);
}

TEST_F(InTempDir, MalformedDefaultSettingsShowTheErrorDialog) {
    // The temporary stream closes at the end of this statement, so the text is on disk before the
    // load reads it.
    std::ofstream("default.json") << "{\"version\": ";
    Main window(std::nullopt);
    std::string shown;
    QTimer::singleShot(100, [&] {
        if (auto* dialog = qobject_cast<QErrorMessage*>(QApplication::activeModalWidget())) {
            if (auto* text = dialog->findChild<QTextEdit*>()) shown = text->toPlainText().toStdString();
            dialog->accept();
        }
    });
    window._load_settings();
    EXPECT_EQ(shown, "Could not parse default.json!\nFile may be corrupted.");
}

}  // namespace
}  // namespace zn::gui
