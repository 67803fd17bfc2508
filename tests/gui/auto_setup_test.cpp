// Auto setup's arithmetic, without a window.
#include "app/model/auto_setup.h"
#include "gui/app_names.h"

#include "app/model/channel_model.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zn::gui {
namespace {

TEST(AutoSetupPlan, OverlayPutsTheTenToNinetyPercentBandOnSevenDivisions) {
    // q10 -0.1 V, q90 0.3 V: span 0.4 V, 0.057 V/div -> the listed 50 mV/div; centre 0.1 V.
    const auto plan = plan_auto_setup({{-0.1, 0.3, 1, true}, {0.1, 0.1, 2, true}, {0, 0, 1, false}}, false, true);
    ASSERT_EQ(plan.channels.size(), 2u);  // the hidden channel is left alone
    EXPECT_EQ(plan.channels[0].index, 0);
    EXPECT_DOUBLE_EQ(plan.channels[0].scale, 0.05);
    EXPECT_FALSE(plan.channels[0].manual);
    EXPECT_DOUBLE_EQ(plan.channels[0].offset, -0.1);
    ASSERT_TRUE(plan.trigger_level);
    EXPECT_DOUBLE_EQ(*plan.trigger_level, 0.1);
    // Power-user window: q10 - 0.3 span, q90 + 0.3 span, to the mV.
    EXPECT_DOUBLE_EQ(plan.trigger_window->first, -0.22);
    EXPECT_DOUBLE_EQ(plan.trigger_window->second, 0.42);
    // A flat channel gets a span of 10 mV: 2 x 0.01 / 7 V/div -> the smallest step, 5 mV/div;
    // centre 0.2 V at the probe.
    EXPECT_EQ(plan.channels[1].index, 1);
    EXPECT_DOUBLE_EQ(plan.channels[1].scale, 0.005);
    EXPECT_DOUBLE_EQ(plan.channels[1].offset, -0.2);
}

TEST(AutoSetupPlan, StackedGivesEachChannelItsBand) {
    // Two visible channels, 5/2 divisions each: shifted by -3 and +3 shown divisions.
    const auto plan = plan_auto_setup({{-0.2, 0.2, 1, true}, {0.0, 0.1, 1, true}}, true, false);
    ASSERT_EQ(plan.channels.size(), 2u);
    const double s0 = plan.channels[0].scale, s1 = plan.channels[1].scale;
    EXPECT_DOUBLE_EQ(s0, 0.2);   // 0.4 x 2 / 5 = 0.16 -> 200 mV/div
    EXPECT_DOUBLE_EQ(s1, 0.05);  // 0.1 x 2 / 5 = 0.04 -> 50 mV/div
    EXPECT_DOUBLE_EQ(plan.channels[0].offset, -(0 + 12 * -0.25 * s0));
    EXPECT_DOUBLE_EQ(plan.channels[1].offset, -(0.05 + 12 * 0.25 * s1));
    EXPECT_FALSE(plan.trigger_window);  // not in power-user mode
}

TEST(AutoSetupPlan, LargeScalesAreTypedInAndChannelOneHiddenLeavesTheTrigger) {
    // Attenuation 100: span 0.4 V x 100 / 7 = 5.71 V/div -> 6, typed in; centre 10 V -> offset -10.
    const auto plan = plan_auto_setup({{0, 0, 1, false}, {-0.1, 0.3, 100, true}}, false, false);
    ASSERT_EQ(plan.channels.size(), 1u);
    EXPECT_EQ(plan.channels[0].index, 1);
    EXPECT_DOUBLE_EQ(plan.channels[0].scale, 6);
    EXPECT_TRUE(plan.channels[0].manual);
    EXPECT_DOUBLE_EQ(plan.channels[0].offset, -10);
    EXPECT_FALSE(plan.trigger_level);
    // Centres within 5 mV are 0; quantiles that are not numbers leave the channel alone.
    const auto small = plan_auto_setup({{-0.1, 0.108, 1, true}, {NAN, 0.1, 1, true}}, false, false);
    ASSERT_EQ(small.channels.size(), 1u);
    EXPECT_EQ(small.channels[0].offset, 0);
}

}  // namespace
}  // namespace zn::gui
