// One step of the data with no display: math channels and min/max hold
// follow the instrument channels as they do under the window.
#include "session_fixture.h"

namespace zn::app {
namespace {

using testing::SessionTest;

TEST_F(SessionTest, AStepEvaluatesMathChannelsAndKeepsTheHoldWithNoDisplay) {
    for (int t = 0; t < s.api->T(); ++t) {
        cache().stat(0, t, backend::stat::TRACE) = 0.001 * t;
        cache().stat(0, t, backend::stat::N) = 1;
    }
    ChannelModel& math = s.channels.add(8, true);
    math.expression.handle_edit("2*CH1 + 1");
    ASSERT_FALSE(math.expression.error);
    ChannelModel& ch1 = *s.channels.get(0);
    ch1.set(&ChannelSettings::minmax_hold, true);
    cache().set(backend::cell::SWEEP_COUNT, 3);  // the hold holds once two sweeps are complete

    const FrameData first = s.step_frame();
    EXPECT_TRUE(first.math);
    ASSERT_EQ(math.data.values.size(), static_cast<std::size_t>(s.api->T()));
    EXPECT_DOUBLE_EQ(math.data.values[10], 2 * 0.010 + 1);
    ASSERT_TRUE(ch1.max_cache);
    // A lower trace: the hold keeps the highest value seen.
    for (int t = 0; t < s.api->T(); ++t) cache().stat(0, t, backend::stat::TRACE) = -0.5;
    s.step_frame();
    EXPECT_DOUBLE_EQ(math.data.values[10], 0);
    EXPECT_NEAR(ch1.max_cache->max[10], 0.010, 1e-12);
    EXPECT_DOUBLE_EQ(ch1.max_cache->min[10], -0.5);
}

}  // namespace
}  // namespace zn::app
