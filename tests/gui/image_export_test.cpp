// Pictures saved as PNG: the display and the main window from the File menu,
// and the writing itself (whole files only).
#include "gui/image_export.h"

#include "app/model/channel_model.h"
#include "gui/app_names.h"
#include "gui/menubar.h"
#include "gui/screen/screen.h"
#include "main_fixture.h"
#include "support/temp_dir.h"

#include <QAction>
#include <QColor>

#include <filesystem>
#include <fstream>

namespace zn::gui {
namespace {

namespace fs = std::filesystem;

int pixels_near(const QImage& img, QColor c) {
    const QImage rgb = img.convertToFormat(QImage::Format_RGB32);
    int n = 0;
    for (int y = 0; y < rgb.height(); ++y)
        for (int x = 0; x < rgb.width(); ++x) {
            const QColor p = rgb.pixelColor(x, y);
            n += std::abs(p.red() - c.red()) + std::abs(p.green() - c.green()) + std::abs(p.blue() - c.blue()) < 40;
        }
    return n;
}

TEST(ImageFiles, PngNamesAndWholeWrites) {
    for (const auto& [given, kept] : std::vector<std::pair<QString, QString>>{
             {"shot", "shot.png"}, {"shot.png", "shot.png"}, {"SHOT.PNG", "SHOT.PNG"}, {"a.b", "a.b.png"}})
        EXPECT_EQ(with_png_extension(given).toStdString(), kept.toStdString());

    zn::testing::TempDir dir("zn-png");
    QImage image(64, 32, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    const QString path = QString::fromStdString((dir.path / "a.png").string());
    ASSERT_EQ(write_png(image, path), std::nullopt);
    const QImage back(path);
    EXPECT_EQ(back.size(), image.size());
    EXPECT_EQ(back.pixelColor(5, 5), QColor(10, 200, 30));

    // Nothing to save, or nowhere to save it: the reason, and the old file
    // (or none) as it was, with nothing left beside it.
    EXPECT_TRUE(write_png(QImage(), path).has_value());
    EXPECT_EQ(QImage(path).size(), image.size());
    const auto missing = write_png(image, QString::fromStdString((dir.path / "no" / "b.png").string()));
    ASSERT_TRUE(missing.has_value());
    EXPECT_FALSE(missing->isEmpty());
    std::size_t files = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir.path)) ++files;
    EXPECT_EQ(files, 1u);
}

class ScreenshotTest : public testing::MainTest {};

TEST_F(ScreenshotTest, TheDisplayAtItsPixelRatioOrTheWholeWindow) {
    show_window();
    MenuBar& menu = *window->menubar();
    EXPECT_EQ(menu.screenshot->shortcut().toString().toStdString(), "Ctrl+Shift+S");
    EXPECT_EQ(menu.screenshot->text().toStdString(), "Save Sc&reenshot...");

    const QImage display = quiet([&] { return menu.screenshot_image(false); });
    const qreal dpr = gui.screen->devicePixelRatioF();
    EXPECT_EQ(display.size(), gui.screen->size() * dpr);
    // The channels' labels are drawn in their colours.
    for (int c = 0; c < 4; ++c)
        EXPECT_GT(pixels_near(display, QColor(QString::fromStdString(channel_color(c, false)))), 20) << c;

    const QImage whole = quiet([&] { return menu.screenshot_image(true); });
    EXPECT_EQ(whole.size(), window->size() * window->devicePixelRatioF());
    // The display is inside the window's picture, drawn (not blank).
    EXPECT_GT(pixels_near(whole, QColor(QString::fromStdString(channel_color(0, false)))), 20);
}

}  // namespace
}  // namespace zn::gui
