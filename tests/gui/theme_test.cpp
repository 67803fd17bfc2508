/*
 * Draws the top bar of an open main window in the light theme and then in the dark one, and
 * compares the mean grey levels, so a switch that misses existing widgets fails.
 */
#include "gui/theme.h"

#include "gui/global_state.h"
#include "gui/main_window.h"
#include "gui/topbar.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QImage>

namespace zn::gui {
namespace {

// Mean brightness of a widget as it is drawn.
double brightness(QWidget& w) {
    const QImage img = w.grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    double sum = 0;
    // Read row by row, since QImage pads each row to a multiple of four bytes.
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) sum += img.constScanLine(y)[x];
    return sum / (img.width() * img.height());
}

TEST(Theme, SwitchesEveryOpenWindowAtRunTime) {
    Main window(std::nullopt);
    window.resize(1100, 800);
    window.show();
    QApplication::processEvents();
    QWidget* panel = gui.topbar;
    ASSERT_NE(panel, nullptr);
    apply_theme(*qApp, true);
    QApplication::processEvents();
    const double light = brightness(*panel);
    apply_theme(*qApp, false);
    QApplication::processEvents();
    const double dark = brightness(*panel);
    // Grey runs from 0 to 255; neither theme may land between 60 and 150.
    EXPECT_GT(light, 150);
    EXPECT_LT(dark, 60);
}

}  // namespace
}  // namespace zn::gui
