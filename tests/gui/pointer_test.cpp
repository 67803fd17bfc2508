// Pointer input on the real display, as synthetic events and handler calls.
#include "gui/screen/mouse_handler.h"

#include "app/tracking.h"
#include "core/log.h"

#include "gui/application.h"
#include "gui/channel/advanced_settings.h"
#include "gui/channel/channel.h"
#include "gui/channel/scale.h"
#include "gui/channel/settings.h"
#include "gui/components/captioned_combo.h"
#include "gui/components/unit_input.h"
#include "gui/cursors/cursor_row.h"
#include "gui/cursors/cursors.h"
#include "gui/cursors/enable.h"
#include "gui/screen/screen.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"
#include "gui/timebase/options.h"
#include "gui/timebase/timebase.h"
#include "gui/topbar.h"
#include "gui/trigger/options.h"
#include "gui/trigger/trigger.h"
#include "main_fixture.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QWheelEvent>

#include <cmath>

namespace zn::gui {
namespace {

class PointerTest : public testing::MainTest {
protected:
    void SetUp() override {
        MainTest::SetUp();
        show_window();
        log.take();
        gui.apply_initial_layout(true);  // offsets 0.45, 0.15, -0.15, -0.45 V
        log.take();
        gui.set_focused_channel(0);
        g = get_bounds(screen().resolution->first, screen().resolution->second);
    }
    Screen& screen() { return *gui.screen; }
    MouseHandler& mh() { return *screen().mouse_handler; }
    Channel& ch(int i) { return *gui.sidebar->content->get_channel(i); }
    timebase::Timebase& tb() { return *gui.topbar->timebase; }
    double position() { return tb().options->position->value(); }
    double marker_y(Channel& c) {
        return std::clamp(std::round(g.hc + c.settings->offset->value() / c.settings->scale->value() * g.dh), g.b, g.t);
    }
    Bounds g{};
};

TEST_F(PointerTest, WheelAccumulatesNotchesIntoSteps) {
    const double x = g.wc + 0.5 * g.dw, y = g.hc + 0.5 * g.dh;  // the plot area
    EXPECT_FALSE(quiet([&] { return mh().handle_wheel(x, y, 120); }).has_value());
    EXPECT_EQ(tb().options->base->text(), "100 ps/div");
    EXPECT_EQ(quiet([&] { return mh().handle_wheel(x, y, 120); }), std::optional<bool>(true));
    EXPECT_EQ(tb().options->base->text(), "50 ps/div");
    EXPECT_EQ(mh()._wheel_delta, 0);

    Channel& c1 = ch(0);
    const double my = marker_y(c1);
    quiet([&] {
        mh().handle_wheel(g.l + 10, my, 120);
        mh().handle_wheel(g.l + 10, my, 120);
    });
    EXPECT_EQ(mh()._wheel_delta, -60);
    EXPECT_EQ(c1.settings->scale->value(), 0.1);                         // one step finer
    EXPECT_NEAR(c1.settings->offset->value(), 0.45 / 0.2 * 0.1, 1e-12);  // the marker stays

    // Nothing to zoom away from the tags in the top band or the markers in the left band.
    const std::string base = tb().options->base->text().toStdString();
    EXPECT_EQ(quiet([&] { return mh().handle_wheel(g.wc + 2.5 * g.dw, g.t - 10, 600); }), std::optional<bool>(false));
    EXPECT_EQ(quiet([&] { return mh().handle_wheel(g.l + 10, g.b + 3, 600); }), std::optional<bool>(false));
    EXPECT_EQ(tb().options->base->text().toStdString(), base);

    // At the finest base a further step changes nothing and still clears the accumulator.
    quiet([&] { tb().options->base->select("2 ps/div"); });
    mh()._wheel_delta = 50;
    quiet([&] { mh().handle_wheel(x, y, 300); });
    EXPECT_EQ(tb().options->base->text(), "2 ps/div");
    EXPECT_EQ(mh()._wheel_delta, 0);

    // A real wheel event takes the same path.
    QWheelEvent wheel(QPointF(x, screen().height() - y), screen().mapToGlobal(QPointF(x, screen().height() - y)),
                      QPoint(), QPoint(0, -360), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    quiet([&] { QApplication::sendEvent(&screen(), &wheel); });
    EXPECT_EQ(tb().options->base->text(), "5 ps/div");
}

TEST_F(PointerTest, PanningMovesInHalfDivisionsAndCarriesTheRest) {
    const double x0 = g.wc, y = g.hc + 0.3 * g.dh;
    quiet([&] { mh().handle_press(x0, y, Qt::LeftButton); });
    const double p0 = position(), half = 0.5 * 100e-12;
    quiet([&] { mh().handle_move(x0 + 0.2 * g.dw, y, Qt::LeftButton); });
    EXPECT_EQ(position(), p0);
    quiet([&] { mh().handle_move(x0 + 0.3 * g.dw, y, Qt::LeftButton); });
    EXPECT_NEAR(position(), p0 - half, 1e-18);
    EXPECT_NEAR(mh()._drag_start[0], x0 + 0.5 * g.dw, 1e-9);  // the view ran 0.2 division ahead
    quiet([&] { mh().handle_move(x0 + 0.3 * g.dw - 0.05 * g.dw - 0.01, y, Qt::LeftButton); });
    EXPECT_NEAR(position(), p0, 1e-18);  // 0.05 division back is a step back
    mh().release();

    // Drift tracking refuses pan and zoom but not marker drags.
    gui.timebase.set_locked(true);  // as tracking locks it
    quiet([&] {
        mh().handle_press(x0, y, Qt::LeftButton);
        mh().handle_move(x0 + 2 * g.dw, y, Qt::LeftButton);
        mh().release();
        mh().handle_wheel(x0, y, 600);
    });
    EXPECT_NEAR(position(), p0, 1e-18);
    EXPECT_EQ(tb().options->base->text(), "100 ps/div");
    Channel& c2 = ch(1);
    const double my = marker_y(c2);
    quiet([&] {
        mh().handle_press(g.l + 10, my, Qt::LeftButton);
        mh().handle_move(g.l + 10, my + 1.0 * g.dh, Qt::LeftButton);
        mh().release();
    });
    // Moved by one division (0.35 V) and snapped to a half division (0.1 V).
    EXPECT_NEAR(c2.settings->offset->value(), 0.35, 0.051);
    EXPECT_NEAR(std::remainder(c2.settings->offset->value(), 0.1), 0, 1e-12);
    gui.timebase.set_locked(false);
}

TEST_F(PointerTest, MarkerDragsSnapToHalfDivisions) {
    Channel& c3 = ch(2);  // offset -0.15 V, 0.2 V/div
    const double my = marker_y(c3);
    quiet([&] {
        mh().handle_press(g.l + 10, my, Qt::LeftButton);
        mh().handle_move(g.l + 10, my + 0.8 * g.dh, Qt::LeftButton);
    });
    const double o = c3.settings->offset->value();
    EXPECT_NEAR(std::remainder(o, 0.1), 0, 1e-12);  // multiples of half a division
    EXPECT_NEAR(o, 0.0, 1e-12);                     // -0.15 + 0.16 = 0.01: nearest half division 0
    EXPECT_EQ(gui.focused_channel(), 2);
    mh().release();

    // The trigger band, even below the plot area.
    quiet([&] {
        mh().handle_press(g.r - 10, g.b - 20, Qt::LeftButton);
        mh().handle_move(g.r - 10, g.hc + 1.2 * g.dh, Qt::LeftButton);
        mh().release();
    });
    // Channel 1: offset 0.45 V at 0.2 V/div; one division above the centre is -0.45 + 0.2.
    EXPECT_NEAR(gui.topbar->trigger->options->level->value(), -0.45 + 0.2, 1e-12);

    // Time zero and the holdoff tags: put zero and 20 ns in view first.
    quiet([&] {
        tb().options->base->select("5 ns/div");
        gui.timebase.set_position(10e-9);
    });
    const double xt = g.wc - 10e-9 / 5e-9 * g.dw;
    quiet([&] {
        mh().handle_press(xt, g.t - 10, Qt::LeftButton);
        mh().handle_move(xt + 1.1 * g.dw, g.t - 10, Qt::LeftButton);
        mh().release();
    });
    // Zero follows the pointer to 0.9 division left of the centre, snapped to 1.
    EXPECT_NEAR(position(), 5e-9, 1e-18);
    // The 50 ns holdoff tag: at 10 ns/div around 20 ns it sits three divisions
    // right of the centre.
    quiet([&] {
        tb().options->base->select("10 ns/div");
        gui.timebase.set_position(20e-9);
    });
    const double hp = gui.timebase.state().hpos;
    const double xh = g.wc + (50e-9 - hp) / 10e-9 * g.dw;
    ASSERT_LT(xh, g.r - 20);  // in view, so the press finds the tag
    ASSERT_GT(xh, g.l + 20);
    quiet([&] {
        mh().handle_press(xh, g.t - 10, Qt::LeftButton);
        mh().handle_move(g.wc + 4.2 * g.dw, g.t - 10, Qt::LeftButton);
        mh().release();
    });
    // Snapped to four divisions right of the centre.
    EXPECT_NEAR(gui.topbar->trigger->options->holdoff->value(), hp + 4 * 10e-9, 1e-18);
}

TEST_F(PointerTest, MiddleDragShiftsAFocusedReferenceAndPansOtherwise) {
    Channel* ref = quiet([&] { return gui.sidebar->content->add_pseudo_channel(); });
    gui.set_focused_channel(ref->index);
    const double x0 = g.wc, y = g.hc;
    quiet([&] {
        mh().handle_press(x0, y, Qt::MiddleButton);
        mh().handle_move(x0 + 0.5 * g.dw, y, Qt::MiddleButton);
        mh().release();
    });
    EXPECT_NEAR(ref->advanced_settings->shift->value(), -0.5 * 100e-12, 1e-20);
    const double p0 = position();
    gui.set_focused_channel(0);
    quiet([&] {
        mh().handle_press(x0, y, Qt::MiddleButton);
        mh().handle_move(x0 + 0.5 * g.dw, y, Qt::MiddleButton);
        mh().release();
    });
    EXPECT_NEAR(position(), p0 - 0.5 * 100e-12, 1e-18);
}

TEST_F(PointerTest, RightClicksPlaceCursorsAndTheReadoutsFollow) {
    Cursors& cur = *gui.topbar->cursors;
    cur.update();
    EXPECT_TRUE(cur.cursor1->x_value->text().isEmpty());  // the pointer never entered
    const double xa = g.wc + 2 * g.dw, ya = g.hc + g.dh, xb = g.wc - 1 * g.dw, yb = g.hc;
    quiet([&] {
        mh().handle_move(xa, ya, Qt::NoButton);
        mh().handle_press(xa, ya, Qt::RightButton);  // cursor 1 fixed; cursor 2 follows
        mh().handle_move(xb, yb, Qt::NoButton);
    });
    cur.update();
    EXPECT_EQ(cur.enable->notice->text(), "Right-click to place cursor 2.");
    EXPECT_EQ(cur.cursor1->x_value->text(), gui._format_time(xy_to_real(xa, ya).first));
    EXPECT_TRUE(cur.delta->x_value->text().startsWith(QChar(0x2212)));  // cursor 2 left of cursor 1
    EXPECT_EQ(cur.delta->x_value->text(), gui._format_time(xy_to_real(xb, yb).first - xy_to_real(xa, ya).first));
    quiet([&] { mh().handle_press(xb, yb, Qt::RightButton); });
    cur.update();
    EXPECT_EQ(cur.enable->notice->text(), "Right-click to clear.");
    quiet([&] { mh().handle_press(xb, yb, Qt::RightButton); });  // a third clears cursor 2
    cur.update();
    EXPECT_EQ(gui.cursors.state().stage, 0);
    EXPECT_TRUE(cur.cursor2->x_value->text().isEmpty());
    EXPECT_TRUE(cur.delta->y_value->text().isEmpty());
    EXPECT_FALSE(cur.cursor1->x_value->text().isEmpty());
    cur.enable->show->setChecked(false);
    EXPECT_EQ(cur.serialize().dump(), R"({"enabled":false})");
    gui.cursors.set_shown(true);  // a document's or a script's: the panel follows
    EXPECT_TRUE(cur.enable->show->isChecked());
}

}  // namespace
}  // namespace zn::gui
