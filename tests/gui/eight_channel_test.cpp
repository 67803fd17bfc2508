// An eight-channel instrument on the display: the second density pass, the
// second trace pass and the eight-row noise bands, drawn for real; and a
// display that gets a new OpenGL context.
#include "core/log.h"
#include "gui/channel/channel.h"
#include "gui/channel/header.h"
#include "gui/channel/scale.h"
#include "gui/channel/settings.h"
#include "gui/components/unit_input.h"
#include "gui/screen/screen.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"
#include "main_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QVBoxLayout>

#include <cmath>

namespace zn::gui {
namespace {

class EightChannelTest : public testing::MainTest {
protected:
    void SetUp() override {
        build(false, 8);
        show_window();
        for (Channel* c : gui.sidebar->content->channels) {
            quiet([&] {
                c->settings->offset->set_value(0);
                c->settings->scale->box->setCurrentIndex(5);  // 100 mV/div
            });
            set_vector(*c, true);
            if (c->index < 4) c->toggle_visibility();  // only the second four are drawn
        }
        gui.set_focused_channel(4);
    }
    Channel& ch(int index) { return *gui.sidebar->content->get_channel(index); }
    void set_vector(Channel& c, bool vector) {
        if (c.vector() == vector) return;
        quiet([&] { c.header->sincFilter->setChecked(vector); });
    }
    // Channel `c` measured everywhere at `volts` with `noise`.
    void fill_trace(int c, double volts, double noise) {
        for (int t = 0; t < gui.api->T(); ++t) {
            cache().stat(c, t, backend::stat::TRACE) = volts;
            cache().stat(c, t, backend::stat::NOISE) = noise;
            cache().stat(c, t, backend::stat::N) = 3;
        }
    }
    // Channel `c` a normal distribution at `mean` everywhere, 41 queries.
    void fill_gaussian(int c, double mean, double sd) {
        for (int t = 0; t < gui.api->T(); ++t) {
            for (int q = 0; q < 41; ++q) {
                const double y = -0.6 + 1.2 * q / 40;
                cache().at(backend::plane::V, c, t, q) = y;
                cache().at(backend::plane::CDF, c, t, q) = 0.5 * (1 + std::erf((y - mean) / (sd * std::sqrt(2.0))));
            }
            cache().stat(c, t, backend::stat::PDF_MAX) = 1 / (sd * std::sqrt(2 * M_PI));
            cache().stat(c, t, backend::stat::TRACE) = mean;
            cache().stat(c, t, backend::stat::N) = 41;
        }
    }
    QImage frame() {
        return quiet([&] { return gui.screen->grabFramebuffer().convertToFormat(QImage::Format_RGB32); });
    }
    // Widget row (y up) of a voltage of channel c, and the image row of it.
    int image_row(const QImage& img, int c, double volts) {
        return img.height() - 1 - static_cast<int>(std::lround(real_to_xy(0, volts, &ch(c).model()).second));
    }
};

TEST_F(EightChannelTest, TheSecondPassesDrawChannelsFiveToEight) {
    set_vector(ch(4), false);  // channel 5 as density, the others as traces
    fill_gaussian(4, 0.0, 0.03);
    fill_trace(5, 0.25, 0);      // channel 6, red
    fill_trace(6, -0.25, 0.01);  // channel 7, violet, with a noise band
    gui.api->_full_update = true;
    frame();
    const QImage img = frame();
    const Bounds g = get_bounds(img.width(), img.height());
    const int x = static_cast<int>(g.wc + 0.5 * g.dw);

    // Trace pass 1: channel 6's line where its value maps.
    const int red_row = image_row(img, 5, 0.25);
    bool red = false;
    for (int dy = -2; dy <= 2; ++dy) red |= (img.pixel(x, red_row + dy) & 0xffffff) == 0xff0000;
    EXPECT_TRUE(red);

    // Second density pass: channel 5's distribution lights its centre in its
    // orange, far brighter than a row well away from it.
    const QRgb centre = img.pixel(x, image_row(img, 4, 0.0));
    const QRgb away = img.pixel(x, image_row(img, 4, 0.45));
    EXPECT_GT(qRed(centre), qRed(away) + 60);
    EXPECT_GT(qRed(centre), qBlue(centre));

    // Eight-row noise bands: channel 7's band tints the rows next to its line
    // in its violet (red and blue, no green).
    const QRgb beside = img.pixel(x, image_row(img, 6, -0.25 + 0.012));
    const QRgb plain = img.pixel(x, image_row(img, 6, -0.45));
    EXPECT_GT(qBlue(beside), qBlue(plain) + 20);
    EXPECT_GT(qRed(beside), qRed(plain) + 10);
}

TEST_F(EightChannelTest, ADisplayMovedToAnotherWindowGetsANewContextAndDrawsTheSame) {
    fill_trace(5, 0.25, 0);
    gui.api->_full_update = true;
    frame();
    const QImage before = frame();
    ASSERT_TRUE(gui.screen->_initialized);
    const Bounds g = get_bounds(before.width(), before.height());
    const int x = static_cast<int>(g.wc + 1.5 * g.dw);
    auto red_rows = [&](const QImage& img) {
        std::vector<int> rows;
        for (int y = 0; y < img.height(); ++y)
            if ((img.pixel(x, y) & 0xffffff) == 0xff0000) rows.push_back(y);
        return rows;
    };
    const auto rows = red_rows(before);
    ASSERT_FALSE(rows.empty());

    // Reparenting a QOpenGLWidget to another top-level window gives it a new
    // context: every GL object must be made again in it.
    QWidget* home = gui.screen->parentWidget();
    LogCapture log;  // the display logs each time it sets itself up in a context
    QWidget other;
    auto* layout = new QVBoxLayout(&other);
    layout->addWidget(gui.screen);
    other.resize(before.size());
    other.show();
    QApplication::processEvents();
    gui.screen->resize(before.size());
    gui.api->_full_update = true;
    frame();
    const QImage moved = frame();
    EXPECT_TRUE(gui.screen->_initialized);
    EXPECT_NE(log.take().find("Framebuffer: "), std::string::npos);  // set up again, in the new context
    EXPECT_EQ(red_rows(moved), rows);

    // Back home, for the window's own teardown.
    gui.screen->setParent(home);
    home->layout()->addWidget(gui.screen);
    gui.screen->show();
    QApplication::processEvents();
}

}  // namespace
}  // namespace zn::gui
