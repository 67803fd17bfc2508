#include "gui/theme.h"

#include "gui/global_state.h"
#include "gui/main_window.h"
#include "gui/topbar.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QComboBox>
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

TEST(Theme, DropDownBoxesHaveNoDarkEdgeInLightModeAndKeepTheirArrow) {
    QComboBox box;
    box.addItems({"200 mV/div", "100 mV/div"});
    box.resize(140, 28);
    box.show();
    apply_theme(*qApp, true);
    QApplication::processEvents();
    const QImage img = box.grab().toImage().convertToFormat(QImage::Format_Grayscale8);
    auto darkest = [&](int x0, int x1, int y0, int y1) {
        int v = 255;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) v = std::min<int>(v, img.pixelColor(x, y).value());
        return v;
    };
    const int w = img.width(), h = img.height();
    // The drop-down's box used to get a black bevel on its right and bottom;
    // the frame's grey is 198.
    EXPECT_GE(darkest(w - 4, w, 2, h - 2), 150);
    EXPECT_GE(darkest(w - 24, w - 2, h - 4, h), 150);
    // The arrow is still drawn: dark ink in the drop-down's middle.
    EXPECT_LT(darkest(w - 20, w - 4, h / 2 - 3, h / 2 + 4), 120);
    apply_theme(*qApp, false);
}

}  // namespace
}  // namespace zn::gui
