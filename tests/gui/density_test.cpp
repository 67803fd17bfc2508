// Density, histogram strip and measurement overlay, drawn for real.
#include "gui/screen/cdf.h"

#include "core/log.h"

#include "gui/channel/advanced_settings.h"
#include "gui/channel/channel.h"
#include "gui/channel/header.h"
#include "gui/channel/intensity.h"
#include "gui/channel/scale.h"
#include "gui/channel/settings.h"
#include "gui/components/captioned_combo.h"
#include "gui/components/unit_input.h"
#include "gui/screen/histogram.h"
#include "gui/screen/measurements.h"
#include "gui/screen/screen.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"
#include "gui/timebase/options.h"
#include "gui/timebase/timebase.h"
#include "gui/topbar.h"
#include "main_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>

#include <cmath>
#include <functional>

namespace zn::gui {
namespace {

// Numbers are stored as a high and a low byte in separate blocks of rows, and the test decodes
// them by hand. Row 0 holds the query count; the blocks for f start at rows 1 and 257, those for v
// at 513 and 769.
TEST(DensityTexture, EncodingRoundTrip) {
    std::vector<unsigned char> texels(static_cast<std::size_t>(DENSITY_ROWS) * 2 * 4, 0);
    const double v[3] = {-0.731, 0.0, 1.2345}, f[3] = {0.0, 0.4321, 1.0};
    encode_density(texels, 2, 1, 2, 3, v, f);
    // Texels lie row by row, two across and four bytes each, so this reads column 1, component 2:
    // row 1 is byte (1 * 2 + 1) * 4 + 2 = 14.
    auto at = [&](int row) { return texels[(static_cast<std::size_t>(row) * 2 + 1) * 4 + 2]; };
    EXPECT_EQ(at(0), 3);
    for (int q = 0; q < 3; ++q) {
        // The low byte carries the fraction the high one leaves: 0.4321 * 255 = 110.19 gives 110
        // and about 0.186 * 255 = 47. The tolerance is one step of the low byte.
        EXPECT_NEAR((at(1 + q) + at(257 + q) / 255.0) / 255.0, f[q], 1.0 / (255 * 255)) << q;
        // Voltages are shifted by 1.55 and scaled by 80 first, so -0.731 becomes 65.52: 65 in the
        // high byte, the remaining 0.52 in the low one.
        EXPECT_NEAR((at(513 + q) + at(769 + q) / 255.0) / 80.0 - 1.55, v[q], 1.0 / (80 * 255)) << q;
    }
    EXPECT_EQ(texels[(static_cast<std::size_t>(0) * 2 + 0) * 4 + 2], 0);  // other columns untouched
}

// Shows the window with only channel 1 on, at zero offset, so that a voltage has a known place in
// the plot. Tests fill the cache, draw with frame(), then read the image or the state that the
// draw left behind.
class DensityTest : public testing::MainTest {
protected:
    void SetUp() override {
        MainTest::SetUp();
        show_window();
        only_channel_one();
        quiet([&] {
            ch1().settings->offset->set_value(0);
            ch1().settings->scale->box->setCurrentIndex(5);  // 100 mV/div: window +-0.6 V
        });
    }
    Channel& ch1() { return *gui.sidebar->content->get_channel(0); }
    Channel& ch2() { return *gui.sidebar->content->get_channel(1); }
    Screen& screen() { return *gui.screen; }
    // Every point of channel 1: a normal distribution centred at `mean`, 41 queries.
    void fill_gaussian(double mean, double sd) {
        const auto& c = cache();
        for (int t = 0; t < gui.api->T(); ++t) {
            for (int q = 0; q < 41; ++q) {
                const double y = -0.6 + 1.2 * q / 40;
                c.at(backend::plane::V, 0, t, q) = y;
                c.at(backend::plane::CDF, 0, t, q) = 0.5 * (1 + std::erf((y - mean) / (sd * std::sqrt(2.0))));
            }
            // The peak of the normal density has to agree with the CDF above, because the
            // brightness scale is derived from it: sd 0.05 gives about 7.98 per volt.
            c.stat(0, t, backend::stat::PDF_MAX) = 1 / (sd * std::sqrt(2 * M_PI));
            c.stat(0, t, backend::stat::N) = 41;
        }
        // The cells were written directly, without moving the sweep index, so this flag is what
        // makes the next frame take up the whole record.
        gui.api->_full_update = true;
    }
    QImage frame() {
        log.take();
        QImage img = screen().grabFramebuffer().convertToFormat(QImage::Format_RGB32);
        log.take();
        return img;
    }
    // Reads component k of a uniform as the last draw set it, so frame() has to come first. The
    // query needs the GL context current, and v holds at most a vec4: a matrix would overrun it.
    float uniform4(Prog program, const char* name, int k) {
        screen().makeCurrent();
        float v[4]{};
        QOpenGLShaderProgram& p = screen().program(program);
        screen().glGetUniformfv(p.programId(), p.uniformLocation(name), v);
        screen().doneCurrent();
        return v[k];
    }
};

TEST_F(DensityTest, AGaussianColumnIsBrightestAtItsMeanAndSymmetric) {
    fill_gaussian(0.1, 0.05);
    const QImage img = frame();
    const Bounds g = get_bounds(img.width(), img.height());
    const int x = static_cast<int>(g.wc + 0.5 * g.dw);  // between graticule lines
    int best_row = -1, best = -1;
    // Plot y grows upwards while image rows grow downwards, hence height - 1 - y. The strict
    // comparison keeps the lowest of equally bright rows.
    for (int y = static_cast<int>(g.b) + 2; y < static_cast<int>(g.t) - 2; ++y) {
        const int red = qRed(img.pixel(x, img.height() - 1 - y));
        if (red > best) {
            best = red;
            best_row = y;
        }
    }
    const double mean_y = real_to_xy(0, 0.1, &ch1().model()).second;
    EXPECT_NEAR(best_row, mean_y, 3);
    // One sd is 0.05 V at 0.1 V per division, so half a division. The density there is exp(-0.5),
    // about 61 % of the peak, on either side.
    const double sd_px = 0.05 / 0.1 * g.dh;
    const int above = qRed(img.pixel(x, img.height() - 1 - static_cast<int>(std::lround(mean_y + sd_px))));
    const int below = qRed(img.pixel(x, img.height() - 1 - static_cast<int>(std::lround(mean_y - sd_px))));
    EXPECT_GT(best, above + 20);
    EXPECT_NEAR(above, below, 12);
    // Hidden: the slot draws nothing.
    ch1().toggle_visibility();
    const QImage hidden = frame();
    EXPECT_LT(qRed(hidden.pixel(x, hidden.height() - 1 - static_cast<int>(std::lround(mean_y)))), 40);
}

TEST(DensityPixels, ChangedColumnsMapToThePixelsThatShowThem) {
    // 11 columns over 100 pixels: column c is centred at 10 c.
    EXPECT_EQ(pixel_span(0, 11, 11, 0, 100, 100), (std::pair{0, 100}));
    // The range is half open: 3 to 5 means columns 3 and 4, centred at pixels 30 and 40. Each
    // reaches 5 pixels, halfway to its neighbour, which gives 25 up to but not including 45.
    const auto [lo, hi] = pixel_span(3, 5, 11, 0, 100, 100);  // pixels 25..44 show columns 3 and 4
    EXPECT_LE(lo, 25);
    EXPECT_GE(hi, 45);
    EXPECT_GE(lo, 20);  // and not much more
    EXPECT_LE(hi, 50);
    EXPECT_EQ(pixel_span(4, 4, 11, 0, 100, 100), (std::pair{0, 100}));  // nothing: no span to trust
}

// The resolution decides how densities are kept: fewer points than plot
// pixels across keep one texel per point, more keep one per pixel.
class KeptDensityTest : public DensityTest, public ::testing::WithParamInterface<const char*> {};

// First feeds the record in small partial updates, then changes one setting after another. After
// the updates and after each change, the image drawn from kept densities must equal, pixel for
// pixel, one drawn after invalidate().
TEST_P(KeptDensityTest, KeptDensitiesDrawExactlyWhatAFullRecomputeDraws) {
    // Channel 1 a wandering Gaussian, channel 2 a second one, both as density.
    quiet([&] {
        gui.topbar->timebase->options->resolution->select(GetParam());
        ch2().toggle_visibility();
        ch2().settings->offset->set_value(0);
        ch2().settings->scale->box->setCurrentIndex(5);
    });
    const int T = gui.api->T();
    auto write = [&](int t, double shift) {
        const auto& c = cache();
        for (int ch = 0; ch < 2; ++ch) {
            // Channel 1's mean stays within +-0.2 V and channel 2's between -0.05 and 0.35 V, so
            // even 4 sd out, at most 0.51 V, both fit the initial +-0.6 V window.
            const double mean = 0.2 * std::sin(0.05 * t + shift) + 0.15 * ch, sd = 0.03 + 0.01 * ch;
            // Queries over the distribution only, as the sampler places
            // them: most of each column holds no density.
            for (int q = 0; q < 41; ++q) {
                // Steps of 0.2 sd from 4 sd below the mean to 4 sd above it: around a mean of 0,
                // channel 1's queries run from -0.12 to 0.12 V.
                const double y = mean - 4 * sd + 8 * sd * q / 40;
                c.at(backend::plane::V, ch, t, q) = y;
                c.at(backend::plane::CDF, ch, t, q) = 0.5 * (1 + std::erf((y - mean) / (sd * std::sqrt(2.0))));
            }
            c.stat(ch, t, backend::stat::PDF_MAX) = 1 / (sd * std::sqrt(2 * M_PI));
            c.stat(ch, t, backend::stat::N) = 41;
        }
    };
    for (int t = 0; t < T; ++t) write(t, 0);
    gui.api->_full_update = true;
    frame();
    // A full recompute of what is kept, drawn now, against what the
    // incremental path drew.
    auto expect_same_as_full = [&](const char* after) {
        frame();  // labels and markers follow the atlas one repaint late
        const QImage cached = frame();
        screen().cdf->invalidate();
        const QImage full = frame();
        // Equal sizes keep the pixel loop inside both images. A failed assertion leaves only this
        // lambda, so the test still goes on to the next change.
        ASSERT_EQ(cached.size(), full.size());
        // The plot only: the histogram strip beside it is rebuilt every third repaint.
        const Bounds g = get_bounds(cached.width(), cached.height());
        int differing = 0;
        for (int y = cached.height() - static_cast<int>(g.t); y < cached.height() - static_cast<int>(g.b); ++y)
            for (int x = static_cast<int>(g.l); x < static_cast<int>(g.r); ++x)
                differing += cached.pixel(x, y) != full.pixel(x, y);
        EXPECT_EQ(differing, 0) << after;
    };
    // Several sweeps' worth of partial updates: new columns in small steps.
    int sweep = 0;
    for (int step = 0; step < 12; ++step) {
        // Each step starts 37 columns further on but writes at most 23, so old columns remain
        // between new ones. At the end of the record a step is cut short instead of wrapping
        // round.
        const int from = (step * 37) % T, to = std::min(from + 23, T);
        // The shift differs from one column to the next, cycling through 0.3 to 1.8 and then 0, so
        // a column wrongly left stale would show in the comparison.
        for (int t = from; t < to; ++t) write(t, 0.3 * (++sweep % 7));
        // idx and the SWEEP_INDEX set next bound the new columns: from is included, to is not.
        gui.api->idx = from;
        quiet([&] { cache().set(backend::cell::SWEEP_INDEX, to); });
        const QImage img = frame();
        // Updates must be truly partial here; otherwise the comparison below would only set one
        // full recompute against another.
        ASSERT_GT(screen().cdf->_last_recomputed_pixels, 0) << step;
        ASSERT_LT(screen().cdf->_last_recomputed_pixels, img.width() / 2) << step;
    }
    EXPECT_EQ(screen().cdf->keeps_columns(), std::string(GetParam()) == "16 pts/div");
    expect_same_as_full("incremental updates");
    const std::vector<std::pair<const char*, std::function<void()>>> changes = {
        {"offset", [&] { ch1().settings->offset->set_value(0.05); }},
        {"scale", [&] { ch1().settings->scale->box->setCurrentIndex(4); }},
        {"brightness", [&] { ch1().advanced_settings->intensity->set_value(60); }},
        {"grading", [&] { ch2().advanced_settings->color_grading->setChecked(true); }},
        {"attenuation", [&] { ch2().advanced_settings->attenuation->set_value(2); }},
        {"visibility", [&] { ch2().toggle_visibility(); }},
        {"vector mode", [&] { ch1().header->sincFilter->setChecked(true); }},
        {"theme", [&] { gui.display.set(&DisplayOptionsState::light, true); }},
        {"size",
         [&] {
             window->resize(1000, 760);
             QApplication::processEvents();
         }},
    };
    // The changes pile up, as none is undone: each is checked on top of those before it. Channel
    // 2, for one, stays hidden from the visibility change onwards.
    for (const auto& [what, change] : changes) {
        quiet(change);
        expect_same_as_full(what);
    }
}

INSTANTIATE_TEST_SUITE_P(Resolutions, KeptDensityTest, ::testing::Values("16 pts/div", "128 pts/div"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             // Test names may hold only letters, digits and underscores, so the
                             // parameter text cannot serve. The name is picked by index and must
                             // therefore follow the order of Values.
                             return info.index == 0 ? std::string("PointsFewerThanPixels")
                                                    : std::string("PointsMoreThanPixels");
                         });

TEST_F(DensityTest, BrightnessScalesTheRecordScale) {
    fill_gaussian(0.0, 0.05);
    frame();
    const float base = uniform4(Prog::cdf, "scale", 0);
    EXPECT_NEAR(base, 0.05 * std::sqrt(2 * M_PI), 1e-4);  // 1 / the 20th percentile of the maxima
    // Brightness b multiplies the scale by 10^(b / 100). The tolerance is relative because the
    // results span two decades.
    for (const auto& [b, factor] : {std::pair{100, 10.0}, {-100, 0.1}, {0, 1.0}}) {
        ch1().advanced_settings->intensity->set_value(b);
        frame();
        EXPECT_NEAR(uniform4(Prog::cdf, "scale", 0), base * factor, base * factor * 1e-5) << b;
    }
    EXPECT_EQ(screen().cdf->_last_upload_columns, 0);  // no new record: nothing uploaded
    gui.api->cache.set(backend::cell::SWEEP_INDEX, 10);
    frame();
    EXPECT_EQ(screen().cdf->_last_upload_columns, 10);  // only the new columns
}

TEST_F(DensityTest, ColourGradingChangesTheHueWithIntensity) {
    fill_gaussian(0.1, 0.05);
    const QImage plain = frame();
    ch1().advanced_settings->color_grading->setChecked(true);
    gui.api->_full_update = true;
    const QImage graded = frame();
    const Bounds g = get_bounds(plain.width(), plain.height());
    const int x = static_cast<int>(g.wc + 0.5 * g.dw);  // between graticule lines
    const double mean_y = real_to_xy(0, 0.1, &ch1().model()).second;
    // 0.12 V is 1.2 divisions and 2.4 sd above the mean, where the density has dropped to about 6
    // % of its peak.
    const double flank_y = mean_y + 0.12 / 0.1 * g.dh;
    // Hue leaves brightness out, so a colour and its dimmer shade compare equal.
    auto hue = [&](const QImage& img, double y) {
        return QColor(img.pixel(x, img.height() - 1 - static_cast<int>(std::lround(y)))).hsvHue();
    };
    EXPECT_EQ(hue(plain, mean_y), hue(plain, flank_y));  // the channel's own colour, brighter or dimmer
    EXPECT_NE(hue(graded, mean_y), hue(graded, flank_y));
}

TEST_F(DensityTest, HistogramRowsAndOverlayUniforms) {
    fill_gaussian(0.1, 0.05);
    frame();
    frame();
    frame();  // the strip is rebuilt every third repaint
    const auto& rows = screen().hist->_rows;
    ASSERT_EQ(rows.size(), 256u * 34u);
    // Channel 1's row peaks at the bin of 0.1 V in the +-0.6 V window.
    int peak = 0;
    for (int k = 0; k < 256; ++k)
        if (rows[static_cast<std::size_t>(k)] > rows[static_cast<std::size_t>(peak)]) peak = k;
    // 0.1 V lies 0.7 V up a window of 1.2 V, which is bin 149.3 of 256.
    EXPECT_NEAR(peak, (0.1 + 0.6) / 1.2 * 256, 3);
    EXPECT_EQ(uniform4(Prog::hist, "visible_hist", 0), 1.0f);
    EXPECT_EQ(uniform4(Prog::hist, "visible_hist", 1), 0.0f);  // hidden channel 2

    MeasurementState& m = *gui.measurements.add(0, "RMS Jitter");
    m.aux.v_bounds = std::array<double, 2>{-0.1, 0.1};
    frame();
    // With only v_bounds set, the box has no time range and stays all zero, while -9e9 parks the
    // markers far outside the plot.
    for (int k = 0; k < 4; ++k) {
        EXPECT_EQ(screen().meas->_last_markers[static_cast<std::size_t>(k)], -9e9f);  // no "p1"
        EXPECT_EQ(screen().meas->_last_boxes[static_cast<std::size_t>(k)], 0.0f);     // no "t_bounds"
    }
    m.aux.t_bounds = std::array<double, 2>{14.8, 15.2};
    m.aux.p1 = std::array<double, 2>{14.9, 0.05};
    frame();
    // The box combines both bounds: slot 0 is the start of t_bounds, slot 3 the upper end of
    // v_bounds. Among the markers, p1 starts at slot 0 and p2 at slot 2.
    EXPECT_FLOAT_EQ(screen().meas->_last_boxes[0], 14.8f);
    EXPECT_FLOAT_EQ(screen().meas->_last_boxes[3], 0.1f);
    EXPECT_FLOAT_EQ(screen().meas->_last_markers[0], 14.9f);
    EXPECT_EQ(screen().meas->_last_markers[2], -9e9f);  // no "p2"
    ch1().toggle_visibility();
    frame();
    EXPECT_EQ(screen().meas->_last_markers[0], -9e9f);  // the channel is hidden
}

}  // namespace
}  // namespace zn::gui
