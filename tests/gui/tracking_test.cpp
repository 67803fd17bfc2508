// Timebase auto-tracking: the edge search, starting, drift steps, the move
// in both timebase faces, a lost edge, and one dialog at a time.
#include "gui/tools/tracking.h"

#include "app/tracking.h"
#include "backend/sample_cache.h"
#include "gui/app_names.h"
#include "gui/components/channel_box.h"
#include "gui/components/unit_input.h"
#include "gui/menubar.h"
#include "gui/timebase/options.h"
#include "gui/timebase/timebase.h"
#include "gui/topbar.h"
#include "main_fixture.h"
#include "support/edge_signal.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

#include <cmath>

namespace zn::gui {
namespace {

// The search interpolates linearly between samples: the trace rises from 0 to 1 between t = 1 and
// t = 2, so level 0.25 is reached at 1.25, and the fall from 3 to 4 passes 0.5 at 3.5. No sample
// reaches level 2, so that search returns an empty optional.
TEST(EdgeSearch, RisingFallingAndNone) {
    const std::vector<double> t{0, 1, 2, 3, 4};
    const std::vector<double> v{0, 0, 1, 1, 0};
    EXPECT_DOUBLE_EQ(*_get_edge(t, v, 0.25, EdgeDirection::rising), 1.25);
    EXPECT_DOUBLE_EQ(*_get_edge(t, v, 0.5, EdgeDirection::falling), 3.5);
    EXPECT_FALSE(_get_edge(t, v, 2, EdgeDirection::rising));
    const std::vector<double> gap{0, NAN, 1, 1, 1};  // NaN is not above: the rise starts at the gap
    EXPECT_TRUE(std::isnan(*_get_edge(t, gap, 0.5, EdgeDirection::rising)));
}

class TrackingTest : public testing::MainTest {
protected:
    void SetUp() override {
        MainTest::SetUp();
        // Tracking refuses a density channel, so channel 0 has to show a vector trace before a
        // test can start it.
        quiet([] { gui.channels.get(0)->set_vector(true); });
    }
    void signal(double edge) { zn::testing::step_at(*gui.api, edge, sweeps); }
    // One count for the whole test: an update without a new sweep does nothing, so the count must
    // move on with every change of the trace.
    double sweeps = 0;
};

TEST_F(TrackingTest, FollowsTheEdgeOnceItHasDriftedADivision) {
    signal(15.3);
    AutoTracking d;
    EXPECT_NE(log.take().find("[WINDOW] Auto-tracking opened."), std::string::npos);
    d.toggle_start();
    ASSERT_TRUE(gui._autotracking);
    EXPECT_NEAR(gui._autotracking->dt, 0.9, 1e-6);
    EXPECT_NEAR(gui._autotracking->t_thresh, 0.1, 1e-12);
    EXPECT_EQ(d.status->text().toStdString(), "Started.");
    EXPECT_EQ(d.start->text().toStdString(), "Stop");
    EXPECT_FALSE(gui.topbar->timebase->options->position->isEnabled());
    EXPECT_FALSE(gui.api->_clear_on_timebase_change);

    signal(15.35);
    // 15.35 - 15.3 = 0.05 ns is below the 0.1 ns threshold: the drift is reported, but the
    // position stays at 15 ns.
    d._update();
    EXPECT_EQ(d.status->text().toStdString(), "Drift: +50.0 ps");
    EXPECT_DOUBLE_EQ(gui.timebase.state().position, 1.5e-8);
    d._update();  // no new sweep: nothing
    signal(15.42);
    quiet([&] { d._update(); });
    // Drift is still counted from 15.3 ns, as the smaller step before moved nothing. At 0.12 ns it
    // passes the threshold, and the position shifts by the full drift, not by one division.
    EXPECT_EQ(d.status->text().toStdString(), "Drift: +120.0 ps");
    EXPECT_NEAR(gui.timebase.state().position, 1.512e-8, 1e-13);  // within 0.1 ps

    // The edge lost: tracking goes on, nothing moves.
    cache().set(backend::cell::SWEEP_COUNT, ++sweeps);
    // A flat trace has no crossing to find. The sweep count is raised as well, or the update would
    // skip this trace and keep the old drift text.
    for (int t = 0; t < gui.api->T(); ++t) cache().stat(0, t, backend::stat::TRACE) = 0.2;
    d._update();
    EXPECT_EQ(d.status->text().toStdString(), "Edge not found.");
    EXPECT_TRUE(gui._autotracking);

    d.toggle_start();
    EXPECT_FALSE(gui._autotracking);
    EXPECT_TRUE(gui.topbar->timebase->options->position->isEnabled());
    EXPECT_TRUE(gui.api->_clear_on_timebase_change);
    EXPECT_EQ(d.start->text().toStdString(), "Start");
}

TEST_F(TrackingTest, PowerUserModeMovesStartAndEndTogether) {
    quiet([] {
        gui.set_power_user(true);
        gui.timebase.set_power_user_span(14.4e-9, 15.6e-9, 6.25e-12);
    });
    signal(15.3);
    AutoTracking d;
    d.toggle_start();
    ASSERT_TRUE(gui._autotracking);
    signal(15.42);
    quiet([&] { d._update(); });
    // Both ends shift by the same 0.12 ns, so the span stays 1.2 ns and the step is untouched.
    EXPECT_NEAR(gui.timebase.state().pu_start, 14.52e-9, 1e-13);
    EXPECT_NEAR(gui.timebase.state().pu_end, 15.72e-9, 1e-13);
    EXPECT_DOUBLE_EQ(gui.timebase.state().pu_step, 6.25e-12);
}

TEST_F(TrackingTest, WhatCannotBeTracked) {
    // No edge; a density channel; both leave tracking off.
    for (int t = 0; t < gui.api->T(); ++t) cache().stat(0, t, backend::stat::TRACE) = 0.1;
    AutoTracking d;
    d.toggle_start();
    EXPECT_EQ(d.status->text().toStdString(), "Edge not found.");
    EXPECT_FALSE(gui._autotracking);
    // A trackable edge is back, so density mode alone can be the reason for the refusal below.
    signal(15.3);
    quiet([] { gui.channels.get(0)->set_vector(false); });
    // Clears the message of the first attempt; the refusal of a density channel writes none of its
    // own.
    d.status->clear();
    d.toggle_start();
    EXPECT_FALSE(gui._autotracking);
    EXPECT_TRUE(d.status->text().isEmpty());
}

TEST_F(TrackingTest, OneDialogAtATimeAndClosingStops) {
    signal(15.3);
    MenuBar& menu = *window->menubar();
    quiet([&] { menu._open_tracking(); });
    QPointer<AutoTracking> first = menu._tracking;
    ASSERT_TRUE(first);
    menu._open_tracking();
    EXPECT_EQ(menu._tracking.data(), first.data());
    first->toggle_start();
    ASSERT_TRUE(gui._autotracking);
    first->close();
    // No event loop runs here, so deferred deletions are delivered by hand; the QPointer turns
    // null only once the dialog is destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(gui._autotracking);
    EXPECT_FALSE(menu._tracking);
    quiet([&] { menu._open_tracking(); });
    ASSERT_TRUE(menu._tracking);
    EXPECT_EQ(menu._tracking->start->text().toStdString(), "Start");
    menu._tracking->close();
}

}  // namespace
}  // namespace zn::gui
