// The display: geometry, encodings, and what the OpenGL pipeline really draws
// (Mesa under Xvfb, pixels read back).
#include "gui/screen/screen.h"

#include "core/log.h"

#include "gui/screen/atlas_layout.h"

#include "gui/channel/advanced_settings.h"
#include "gui/channel/channel.h"
#include "gui/channel/header.h"
#include "gui/channel/scale.h"
#include "gui/channel/settings.h"
#include "gui/components/captioned_combo.h"
#include "gui/components/unit_input.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"
#include "gui/timebase/options.h"
#include "gui/timebase/timebase.h"
#include "gui/topbar.h"
#include "gui/util.h"
#include "main_fixture.h"
#include "support/wait.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <functional>

namespace zn::gui {
namespace {

TEST(Geometry, BoundsOfTwoSizes) {
    const Bounds a = get_bounds(300, 300);
    EXPECT_NEAR(a.dw, 14.1667, 1e-4);
    EXPECT_NEAR(a.dh, 18.3333, 1e-4);
    EXPECT_EQ(a.wc, 170);
    EXPECT_EQ(a.hc, 170);
    EXPECT_EQ(std::vector<double>({a.l, a.r, a.b, a.t}), std::vector<double>({85, 255, 60, 280}));
    const Bounds b = get_bounds(1001, 777);
    EXPECT_EQ(b.wc, 520.5);
    EXPECT_EQ(b.hc, 408.5);
    EXPECT_EQ(std::vector<double>({b.l, b.r, b.b, b.t}), std::vector<double>({85, 956, 60, 757}));
    const auto c = color("#ff7f00");
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_NEAR(c[1], 0.498, 1e-3);
    EXPECT_FLOAT_EQ(c[2], 0.0f);
}

TEST(Geometry, TimeLabelsThinOutSoTheWidestNeverTouchesItsNeighbour) {
    struct Case {
        double w, label_w;
        int stride;
    };
    // Division widths: 700 px gives 47.5, 900 px 64.2, 1500 px 114.2.
    for (const Case c : {Case{700, 60, 2}, Case{900, 60, 1}, Case{900, 90, 2}, Case{1500, 90, 1}, Case{700, 100, 3},
                         Case{400, 90, 6}}) {
        const auto geo = Screen::static_geometry(c.w, 600, 193, 1.0, c.label_w);
        const Vertices& labels = geo.at(vbo::LABELS);
        ASSERT_EQ(labels.size(), 156u);
        for (int i = 0; i <= 12; ++i) {
            // The first corner of a time label's quad is its centre minus half the slot.
            const float x = labels[static_cast<std::size_t>(12 * i)][0] + atlas::time_label(i).w / 2.0f;
            if ((i - 6) % c.stride != 0)
                EXPECT_EQ(x, -1000) << c.w << " " << c.label_w << " " << i;
            else
                EXPECT_GT(x, 0) << c.w << " " << c.label_w << " " << i;
        }
    }
}

TEST(TraceNoiseTexture, Encoding) {
    EXPECT_EQ(encode_trace_noise(0.123, 0.01), (std::array<unsigned char, 4>{122, 76, 127, 228}));
    EXPECT_EQ(encode_trace_noise(NAN, 0.01), (std::array<unsigned char, 4>{0, 0, 0, 0}));
    EXPECT_EQ(encode_trace_noise(-1.1, 1e-6)[2], 0);  // below e^-11 V: stored as zero
    // Decoding gives back the trace within the encoding's step.
    const auto b = encode_trace_noise(-0.5, 0.002);
    EXPECT_NEAR((b[0] + b[1] / 255.0) / 100 - 1.1, -0.5, 1e-4);
    EXPECT_NEAR(std::exp((b[2] + b[3] / 255.0) / 20 - 11), 0.002, 1e-5);
}

// A shown main window over a cache the test fills itself.
class ScreenTest : public testing::MainTest {
protected:
    void SetUp() override {
        MainTest::SetUp();
        show_window();
        only_channel_one();
        quiet([&] { ch1().header->sincFilter->setChecked(true); });
        screen().request_ui_update();
    }
    Screen& screen() { return *gui.screen; }
    Channel& ch1() { return *gui.sidebar->content->get_channel(0); }
    // Channel 1 measured everywhere at `volts`, except the points in [gap_from, gap_to).
    void fill(double volts, int gap_from = -1, int gap_to = -1, double noise = 0) {
        const int T = gui.api->T();
        for (int t = 0; t < T; ++t) {
            cache().stat(0, t, backend::stat::TRACE) = volts;
            cache().stat(0, t, backend::stat::NOISE) = noise;
            cache().stat(0, t, backend::stat::N) = (t >= gap_from && t < gap_to) ? 0 : 3;
        }
        gui.api->_full_update = true;
    }
    QImage frame() {
        log.take();
        QImage img = screen().grabFramebuffer();
        log.take();
        return img.convertToFormat(QImage::Format_RGB32);
    }
    // Any ink in a slot of the UI atlas (logical pixels).
    bool slot_has_ink(const atlas::Slot& slot) {
        const QImage& a = screen()._atlas;
        const double S = screen().dpr;
        for (int y = static_cast<int>(slot.y * S); y < static_cast<int>((slot.y + slot.h) * S); ++y)
            for (int x = static_cast<int>(slot.x * S); x < static_cast<int>((slot.x + slot.w) * S); ++x)
                if (qAlpha(a.pixel(x, y)) > 0) return true;
        return false;
    }
    // Rows of a column (widget y-up) painted exactly in a colour.
    static std::vector<int> rows_of(const QImage& img, int x, QRgb c) {
        std::vector<int> rows;
        for (int y = 0; y < img.height(); ++y)
            if ((img.pixel(x, y) & 0xffffff) == (c & 0xffffff)) rows.push_back(img.height() - 1 - y);
        return rows;
    }
};

TEST_F(ScreenTest, TheStatusNoticeStandsOnABoxThatHidesTheTracesBehindIt) {
    fill(0.0);  // channel 1's trace runs through the plot's centre
    QImage img = frame();
    const Bounds g = get_bounds(screen().width(), screen().height());
    const int x = static_cast<int>(g.wc + 100), y = img.height() - 1 - static_cast<int>(g.hc);
    // How yellow the rows around the centre are: the trace's own colour (the
    // notice's red text is not).
    auto yellowness = [&](const QImage& image) {
        int best = 0;
        for (int dy = -3; dy <= 3; ++dy) {
            const QColor c = image.pixelColor(x, y + dy);
            best = std::max(best, std::min(c.red(), c.green()));
        }
        return best;
    };
    ASSERT_GT(yellowness(img), 150) << "the trace is not where the test expects it";
    quiet([&] { cache().set(backend::cell::ALIVE, 0); });  // the sampler is gone
    frame();                                               // the notice appears and the atlas is rebuilt
    img = frame();
    ASSERT_EQ(screen()._notice, Screen::Notice::sampler_ended);
    EXPECT_LT(yellowness(img), 40);
    // The box's frame, in the notice's colour, at its left edge.
    const int left = static_cast<int>(screen()._round_dpr(g.wc - atlas::status_notice.w / 2.0));
    const QColor edge = img.pixelColor(left, y);
    EXPECT_GT(edge.red(), 200) << edge.name().toStdString();
    EXPECT_LT(edge.green(), 60);
}

// The window's first frame comes at once, panels and all; the display says
// it is starting while its textures and programs are made on the next turn.
using FirstFrameTest = testing::MainTest;

TEST_F(FirstFrameTest, TheWindowShowsBeforeTheDisplayIsReady) {
    log.take();
    window->resize(1100, 800);
    window->show();
    Screen& screen = *gui.screen;
    auto pump_until = [](auto pred) {
        return zn::testing::wait_until([&] {
            QApplication::processEvents();
            return pred();
        });
    };
    ASSERT_TRUE(pump_until([&] { return screen._initialized; }));
    // The first exposed frame held only the notice; the display was made after.
    const std::string said = log.take();
    const auto notice = said.find("[WINDOW] Display starting"), made = said.find("Framebuffer: ");
    ASSERT_NE(notice, std::string::npos) << said;
    ASSERT_NE(made, std::string::npos) << said;
    EXPECT_LT(notice, made);
    // Only the first frame: later ones draw.
    EXPECT_FALSE(screen._show_starting_notice);
}

TEST_F(ScreenTest, NothingMovingNothingIsRedrawn) {
    auto settle = [&] {
        for (int k = 0; k < 6 && screen().needs_repaint(); ++k) frame();
    };
    fill(0.1);
    // An active measurement's region and markers are drawn too.
    MeasurementState& active = *gui.measurements.add(0, "RMS Jitter");
    settle();
    EXPECT_FALSE(screen().needs_repaint());
    struct Case {
        const char* what;
        std::function<void()> change;
    };
    const std::vector<Case> cases = {
        {"new columns", [&] { cache().set(backend::cell::SWEEP_INDEX, 20); }},
        {"a channel's offset", [&] { ch1().settings->offset->set_value(0.05); }},
        {"the trigger level", [&] { gui.trigger.set_level(0.3); }},
        {"the timebase", [&] { gui.timebase.set_position(20e-9); }},
        {"the theme", [&] { gui.display.set(&DisplayOptionsState::light, true); }},
        {"the channel labels", [&] { gui.display.set(&DisplayOptionsState::channel_labels, false); }},
        {"the distance units",
         [&] {
             gui._time_transform.assign(TimeTransform{"m", "Meters", 299792458, 0.66, false});
         }},
        {"a measurement's region",
         [&] {
             active.aux.t_bounds = std::array<double, 2>{14.8, 15.2};
             gui.measurements.touch();
         }},
        {"a measurement's marker",
         [&] {
             active.aux.p1 = std::array<double, 2>{15.0, 0.1};
             gui.measurements.touch();
         }},
        {"another active measurement", [&] { gui.measurements.add(0, "DC Mean"); }},
        {"the sampler gone", [&] { cache().set(backend::cell::ALIVE, 0); }},
    };
    for (const Case& c : cases) {
        quiet(c.change);
        EXPECT_TRUE(screen().needs_repaint()) << c.what;
        settle();
        EXPECT_FALSE(screen().needs_repaint()) << "after " << c.what;
    }
}

// The display benchmark's forced mode: the clock repaints at every turn,
// whether anything changed or not; the counters tell the frames, those that
// brought data and how many columns. Switched off, the display rests.
TEST_F(ScreenTest, ForcedRepaintDrawsAtEveryTurnAndTheCountersTellWhatArrived) {
    fill(0.1);
    for (int k = 0; k < 6 && screen().needs_repaint(); ++k) frame();
    ASSERT_FALSE(screen().needs_repaint());
    const Screen::Counters before = screen().counters;
    screen().set_forced_repaint(true);
    ASSERT_TRUE(zn::testing::wait_until(
        [&] {
            QApplication::processEvents();
            return screen().counters.frames >= before.frames + 5;
        },
        std::chrono::seconds(10)));
    screen().set_forced_repaint(false);
    const Screen::Counters forced = screen().counters;
    EXPECT_EQ(forced.frames_with_data, before.frames_with_data);  // nothing was measured meanwhile
    EXPECT_EQ(forced.columns, before.columns);
    fill(0.2);  // the whole record anew
    frame();
    EXPECT_EQ(screen().counters.frames, forced.frames + 1);
    EXPECT_EQ(screen().counters.frames_with_data, forced.frames_with_data + 1);
    EXPECT_EQ(screen().counters.columns, forced.columns + gui.api->T());
    for (int k = 0; k < 6 && screen().needs_repaint(); ++k) frame();
    EXPECT_FALSE(screen().needs_repaint());
    EXPECT_EQ(screen().render_clock.interval(), 33);
}

TEST_F(ScreenTest, GraticuleLinesLieWhereTheGeometrySays) {
    fill(0);
    const QImage img = frame();
    ASSERT_TRUE(screen()._initialized);
    const Bounds g = get_bounds(img.width(), img.height());
    const QRgb grid = qRgb(76, 76, 76);                                        // 0.3 grey
    const int mid_y = img.height() - 1 - static_cast<int>(g.hc + 0.5 * g.dh);  // between horizontal lines
    // A line on a pixel boundary lights the pixel on one side of it.
    for (int i : {-5, -2, 3}) {
        const int x = static_cast<int>(screen()._round_dpr(g.wc + i * g.dw));
        const bool on_line = (img.pixel(x - 1, mid_y) & 0xffffff) == (grid & 0xffffff) ||
            (img.pixel(x, mid_y) & 0xffffff) == (grid & 0xffffff);
        EXPECT_TRUE(on_line) << i;
        EXPECT_NE(img.pixel(x + 3, mid_y) & 0xffffff, grid & 0xffffff) << i;
    }
    // Horizontal lines likewise, between two vertical ones.
    const int mid_x = static_cast<int>(g.wc + 0.5 * g.dw);
    for (int i : {-4, 1, 5}) {
        const int y = img.height() - static_cast<int>(screen()._round_dpr(g.hc + i * g.dh));
        const bool on_line = (img.pixel(mid_x, y) & 0xffffff) == (grid & 0xffffff) ||
            (img.pixel(mid_x, y - 1) & 0xffffff) == (grid & 0xffffff);
        EXPECT_TRUE(on_line) << i;
    }
}

TEST_F(ScreenTest, PointsMapToTimesAndVoltagesAndBack) {
    fill(0);
    frame();
    const auto [t, v] = xy_to_real(321.5, 210.25);
    const auto [x, y] = real_to_xy(t, v);
    EXPECT_NEAR(x, 321.5, 1e-9);
    EXPECT_NEAR(y, 210.25, 1e-9);
    const Bounds g = get_bounds(screen().resolution->first, screen().resolution->second);
    const double s = ch1().settings->scale->value();
    quiet([&] { ch1().settings->offset->set_value(0); });
    EXPECT_NEAR(real_to_xy(0, 0).second, g.hc, 1e-9);
    quiet([&] { ch1().settings->offset->set_value(s); });  // one division up
    EXPECT_NEAR(real_to_xy(0, 0).second, g.hc + g.dh, 1e-9);
    EXPECT_NEAR(xy_to_real(g.wc, 0).first, gui.timebase.state().hpos, 1e-20);
}

TEST_F(ScreenTest, TraceIsDrawnWhereRealToXyPutsItWithGapsAtMissingPoints) {
    quiet([&] {
        ch1().settings->offset->set_value(0.1);
        ch1().settings->scale->box->setCurrentIndex(5);  // 100 mV/div
    });
    const int T = gui.api->T();
    fill(0.25, 60, 100);
    const QImage img = frame();
    const QRgb yellow = qRgb(255, 255, 0);
    const Bounds g = get_bounds(img.width(), img.height());
    const auto [x_unused, y_expect] = real_to_xy(0, 0.25, &ch1().model());
    const int x_data = static_cast<int>(g.l + (g.r - g.l) * 20.0 / (T - 1));
    const auto rows = rows_of(img, x_data, yellow);
    ASSERT_FALSE(rows.empty());
    EXPECT_NEAR(rows.front(), y_expect, 1.5);
    // Across the gap (points 60 to 99, and the segments touching them) nothing.
    const int x_gap = static_cast<int>(g.l + (g.r - g.l) * 80.0 / (T - 1));
    EXPECT_TRUE(rows_of(img, x_gap, yellow).empty());
}

TEST_F(ScreenTest, AttenuationDrawsLikeDividedOffsetAndScale) {
    fill(0.2);
    quiet([&] {
        ch1().settings->offset->set_value(0.05);
        ch1().settings->scale->box->setCurrentIndex(4);  // 200 mV/div
    });
    const QImage plain = frame();
    quiet([&] {
        ch1().advanced_settings->attenuation->set_value(10);
        ch1().settings->offset->set_value(0.5);
        ch1().settings->scale->set_manual(true);
        ch1().settings->scale->set_value(2);
    });
    gui.api->_full_update = true;
    const QImage probed = frame();
    const Bounds g = get_bounds(plain.width(), plain.height());
    const int x = static_cast<int>(g.wc + 2 * g.dw);
    const auto a = rows_of(plain, x, qRgb(255, 255, 0));
    ASSERT_FALSE(a.empty());
    EXPECT_EQ(a, rows_of(probed, x, qRgb(255, 255, 0)));
}

TEST_F(ScreenTest, AtlasHoldsLabelsAndTheHoldoffNoticeOnlyWhenDue) {
    fill(0);
    frame();
    for (int i = 0; i <= 12; ++i) {
        EXPECT_TRUE(slot_has_ink(atlas::time_label(i))) << "time label " << i;
        EXPECT_TRUE(slot_has_ink(atlas::volt_label(i))) << "voltage label " << i;
    }
    EXPECT_FALSE(slot_has_ink(atlas::holdoff_notice));  // 15 ns +- 0.6 ns: far from 50 ns - 25 ns
    EXPECT_FALSE(slot_has_ink(atlas::status_notice));
    quiet([&] { gui.timebase.set_position(25e-9); });  // 25.55 ns lies beyond 50 ns - 25 ns
    screen().request_ui_update();
    frame();
    EXPECT_TRUE(slot_has_ink(atlas::holdoff_notice));
    EXPECT_TRUE(slot_has_ink(atlas::label_block(0)));  // channel 1's label block
}

TEST_F(ScreenTest, LongAxisLabelsStayWholeInsideTheirSlots) {
    fill(0);
    // 1.5 nV of offset turns every voltage label into something like
    // "800.0000 mV", which used to be cut and to bleed under the time labels;
    // 1e30 V and 1e308 V (a settings document's) used to run off the slot.
    for (const double offset : {1.5e-9, 1e30, -1e308}) {
        quiet([&] {
            ch1().settings->scale->box->setCurrentIndex(5);  // 100 mV/div
            ch1().settings->offset->set_value(offset);
        });
        ASSERT_EQ(ch1().model().state().offset, offset);
        screen().request_ui_update();
        frame();
        for (int i = 0; i <= 12; ++i) {
            const atlas::Slot v = atlas::volt_label(i), t = atlas::time_label(i);
            EXPECT_TRUE(slot_has_ink(v)) << offset << " " << i;
            // Right-aligned, and narrow enough for the room left of the plot.
            const int room = static_cast<int>(atlas::VOLT_LABEL_ROOM);
            EXPECT_FALSE(slot_has_ink({v.x, v.y, v.w - room, v.h})) << offset << ": voltage label " << i << " too wide";
            // Time labels are centred: both edges of the slot stay clear.
            EXPECT_FALSE(slot_has_ink({t.x, t.y, 2, t.h})) << "time label " << i;
            EXPECT_FALSE(slot_has_ink({t.x + t.w - 2, t.y, 2, t.h})) << "time label " << i;
        }
    }
    // The widest voltage label read back: all of "800.0000 mV" is there.
    EXPECT_EQ(format_value_q(-0.8000000015) + "V", QString::fromUtf8("\u2212800.0000 mV"));
}

TEST_F(ScreenTest, ALongCustomLabelEndsInAnEllipsisInsideItsBlock) {
    fill(0);
    quiet([&] { ch1().model().set(&ChannelSettings::custom_label, std::string(64, '1')); });
    screen().request_ui_update();
    frame();
    const atlas::Slot b = atlas::label_block(0);
    EXPECT_TRUE(slot_has_ink({b.x, b.y, 40, b.h}));
    // Cut off at the block's edge, the last digit used to leave a fragment there.
    EXPECT_FALSE(slot_has_ink({b.x + b.w - 2, b.y, 2, b.h}));
    EXPECT_LT(screen()._label_widths[0], b.w);
    // The header's box shows the label's start, not a cut-off end.
    EXPECT_EQ(ch1().header->custom_name->cursorPosition(), 0);
}

TEST_F(ScreenTest, TimeLabelsFarFromTheTriggerStillDifferFromTheirNeighbours) {
    fill(0);
    // At 200 ms and 1 ns/div the usual four decimals made all 13 read "200 ms".
    ASSERT_TRUE(gui.timebase.set_base(1000)) << gui.timebase.refusal();
    ASSERT_TRUE(gui.timebase.set_position(0.2)) << gui.timebase.refusal();
    screen().request_ui_update();
    frame();
    const QImage& a = screen()._atlas;
    const double S = screen().dpr;
    auto label = [&](int i) {
        const atlas::Slot t = atlas::time_label(i);
        return a.copy(QRectF(t.x * S, t.y * S, t.w * S, t.h * S).toRect());
    };
    for (int i = 0; i < 12; ++i) {
        EXPECT_TRUE(slot_has_ink(atlas::time_label(i))) << i;
        EXPECT_NE(label(i), label(i + 1)) << "time labels " << i << " and " << i + 1 << " read the same";
        // However many decimals it took, narrow enough that the last label
        // stays inside the display's right edge.
        const atlas::Slot t = atlas::time_label(i);
        const int margin = static_cast<int>((t.w - atlas::TIME_LABEL_ROOM) / 2);
        EXPECT_FALSE(slot_has_ink({t.x, t.y, margin, t.h})) << "time label " << i;
        EXPECT_FALSE(slot_has_ink({t.x + t.w - margin, t.y, margin, t.h})) << "time label " << i;
    }
}

TEST_F(ScreenTest, AWideNoiseBandIsAFaintVeil) {
    quiet([&] { ch1().settings->scale->box->setCurrentIndex(5); });  // 100 mV/div
    const Bounds g = get_bounds(screen().width(), screen().height());
    const int x = static_cast<int>(g.wc + 0.5 * g.dw);
    // Brightness a division above the trace, over the plain background.
    auto ink_above = [&](double noise) {
        fill(0, -1, -1, noise);
        const QImage img = frame();
        const int y = img.height() - 1 - static_cast<int>(real_to_xy(0, 0.1, &ch1().model()).second);
        return qRed(img.pixel(x, y)) + qGreen(img.pixel(x, y));
    };
    const int background = ink_above(0.001);  // a hairline band: nothing a division away
    // A distribution wider than the whole screen: at most a faint veil
    // (the band at full strength would add about 0.35 of the colour).
    EXPECT_LE(ink_above(0.5) - background, 30);
    EXPECT_GT(ink_above(0.5) - background, 0);  // but still there
    // A band a few pixels wide keeps its full strength: 1.25 half-widths
    // from the trace it adds 0.35 e^(-1.25^2 / 2) = 0.16 of the colour.
    fill(0, -1, -1, 0.004);
    const QImage img = frame();
    const int yc = img.height() - 1 - static_cast<int>(real_to_xy(0, 0.01, &ch1().model()).second);
    EXPECT_GE(qRed(img.pixel(x, yc)) + qGreen(img.pixel(x, yc)) - background, 70);
}

}  // namespace
}  // namespace zn::gui
