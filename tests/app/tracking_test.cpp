// Auto-tracking with no window: the session's tick follows the edge.
#include "app/tracking.h"

#include "app/settings_document.h"

#include "session_fixture.h"
#include "support/edge_signal.h"

namespace zn::app {
namespace {

class TrackingSession : public testing::SessionTest {
protected:
    void signal(double edge) { zn::testing::step_at(*s.api, edge, sweeps); }
    double sweeps = 0;
};

TEST_F(TrackingSession, TheTickMovesTheTimebaseAfterTheEdge) {
    s.channels.get(0)->set_vector(true);
    signal(15.3);
    ASSERT_TRUE(s._autotracking.begin(0, EdgeDirection::rising));
    EXPECT_TRUE(s._autotracking.state().locked());
    EXPECT_FALSE(s.api->_clear_on_timebase_change);
    // Locked: nobody else moves it, a script or a panel.
    EXPECT_FALSE(s.timebase.set_position(2e-8));
    EXPECT_NE(s.timebase.refusal().find("Track Drift"), std::string::npos) << s.timebase.refusal();
    signal(15.42);
    s.tick();
    EXPECT_EQ(s._autotracking.state().status, "Drift: +120.0 ps");
    EXPECT_NEAR(s.timebase.state().position, 1.512e-8, 1e-13);
    s._autotracking.stop();
    EXPECT_TRUE(s.api->_clear_on_timebase_change);
    EXPECT_TRUE(s.timebase.set_position(2e-8));
    // A channel in the density view cannot be tracked.
    s.channels.get(0)->set_vector(false);
    EXPECT_FALSE(s._autotracking.begin(0, EdgeDirection::rising));
    EXPECT_FALSE(s._autotracking.state().locked());
}

// A document brings its own timebase: tracking ends, and the document's
// timebase is in force.
TEST_F(TrackingSession, LoadingADocumentEndsTracking) {
    s.channels.get(0)->set_vector(true);
    signal(15.3);
    json document = settings_document(s);
    document["topbar"]["timebase"]["position"] = 2e-8;
    ASSERT_TRUE(s._autotracking.begin(0, EdgeDirection::rising));
    load_settings(s, document);
    log.take();
    EXPECT_FALSE(s._autotracking.state().locked());
    EXPECT_FALSE(s.timebase.state().locked);
    EXPECT_DOUBLE_EQ(s.timebase.state().position, 2e-8);
}

}  // namespace
}  // namespace zn::app
