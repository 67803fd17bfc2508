// The DC offset trim: the dialog's 20-reading rule and the automatic trim.
#include "gui/tools/zero_trim.h"

#include "backend/sample_cache.h"
#include "core/log.h"
#include "gui/global_state.h"
#include "gui_reset.h"
#include "support/backend.h"

#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <cmath>

namespace zn::gui {
namespace {

// The rule looks at a window of the last 20 readings, and both channels given here must stay
// within 10 mV in all of them. By the end of the second loop 40 readings have been added, 19 of
// them after the NaN, so only the 41st pushes it out.
TEST(TrimHistoryRule, TwentyReadingsWithinTenMillivolts) {
    TrimHistory h;
    for (int i = 0; i < 19; ++i) h.add({0.004, -0.003});
    EXPECT_FALSE(h.near_zero());  // two seconds are needed
    h.add({0.001, 0.001});
    EXPECT_TRUE(h.near_zero());
    h.add({NAN, 0.0});  // a point without data
    EXPECT_FALSE(h.near_zero());
    for (int i = 0; i < 19; ++i) h.add({0.002, 0.003});
    EXPECT_FALSE(h.near_zero());  // the NaN reading is still in the last 20
    h.add({0.002, 0.003});
    EXPECT_TRUE(h.near_zero());
    EXPECT_EQ(h.size(), 20u);
    h.add({0.012, 0.0});
    EXPECT_FALSE(h.near_zero());
}

class ZeroTrimTest : public ::testing::Test {
protected:
    LogCapture log;
    void SetUp() override {
        gui.api = zn::testing::backend_without_sampler(4);
        gui.api->set_ts({12, 13, 14});
        gui.api->idx = 2;  // the reading is at point 1
        // gui is global and outlives a test, so the flag is cleared here and again in TearDown;
        // left set, it would carry over into the next test.
        gui._dc_zeroed = false;
        log.take();
    }
    void TearDown() override {
        gui._dc_zeroed = false;
        testing::reset_gui();
    }
    // Writes volts at point 1, the column before idx; offset() reads back millivolts, so 0.0025
    // here becomes 2.5 there.
    void read(std::array<double, 4> volts) {
        for (int c = 0; c < 4; ++c)
            gui.api->cache.stat(c, 1, backend::stat::TRACE) = volts[static_cast<std::size_t>(c)];
    }
    double offset(int c) { return gui.api->cache.get(backend::cell::dc_offset(c)); }
};

TEST_F(ZeroTrimTest, DialogTrimsByTheMeanOnceEveryChannelIsNearZero) {
    read({0.0025, -0.003, 0.004, 0.001});
    ZeroTrim dialog;
    EXPECT_NE(log.take().find("[WINDOW] Trim DC offset opened."), std::string::npos);
    // Only 19 calls: opening the dialog must itself supply the first of the 20 readings.
    for (int i = 1; i < 20; ++i) dialog._check_voltages();
    EXPECT_TRUE(dialog.ok->isEnabled());
    EXPECT_EQ(dialog.info->text(), "Click OK to trim DC offsets.");
    dialog.ok->click();
    EXPECT_NEAR(offset(0), 2.5, 1e-9);
    EXPECT_NEAR(offset(1), -3.0, 1e-9);
    EXPECT_FALSE(dialog.isVisible());
    // One channel at 12 mV keeps OK off.
    read({0.0025, 0.012, 0.0, 0.0});
    ZeroTrim second;
    // 24 calls are more than the window needs, so OK stays off because of the 12 mV channel, not
    // for lack of readings.
    for (int i = 1; i < 25; ++i) second._check_voltages();
    EXPECT_FALSE(second.ok->isEnabled());
    EXPECT_EQ(second.info->text(), "Disconnect all signals, then click OK.");
    // Called directly because a disabled button ignores clicks; the -3 mV from the first dialog
    // must survive.
    second.handle_accept();  // refused
    EXPECT_NEAR(offset(1), -3.0, 1e-9);
}

TEST_F(ZeroTrimTest, AutomaticTrimWaitsForQuietInputsAndActsOnce) {
    read({0.002, -0.001, 0.0, 0.003});
    auto_trim_offset();  // a point reads exactly 0: not measured yet
    EXPECT_EQ(offset(0), 0);
    read({0.002, -0.001, 0.001, 0.003});
    gui.api->cache.set(backend::cell::TRIGGERING, 1);
    auto_trim_offset();  // a signal triggers
    EXPECT_EQ(offset(0), 0);
    gui.api->cache.set(backend::cell::TRIGGERING, 0);
    read({0.002, -0.011, 0.001, 0.003});
    auto_trim_offset();  // one channel beyond 10 mV
    EXPECT_EQ(offset(0), 0);
    read({0.002, -0.001, 0.001, 0.003});
    // The three refusals above must not use up the single automatic trim, or this call would leave
    // the offsets at 0.
    auto_trim_offset();
    EXPECT_NEAR(offset(0), 2, 1e-9);
    EXPECT_NEAR(offset(1), -1, 1e-9);
    EXPECT_NE(log.take().find("Auto-zeroed DC offset."), std::string::npos);
    auto_trim_offset();  // never twice
    EXPECT_NEAR(offset(0), 2, 1e-9);
}

}  // namespace
}  // namespace zn::gui
