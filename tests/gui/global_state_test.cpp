/*
 * Checks the shared `gui` object without a main window: how it formats times, tells listeners
 * about focus, writes settings through to the backend's cache and hands out traces. Every test
 * works on the same object, so state left behind would reach the next one. The plain tests
 * therefore undo their changes by hand, while those needing a cache use a fixture that attaches a
 * backend and resets `gui` afterwards.
 */
#include "gui/global_state.h"

#include <QLabel>
#include "core/log.h"
#include "gui_reset.h"
#include "support/backend.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zn::gui {
namespace {

// A backend with its shared cache but no sampler, for the duration of a test.
class WithBackend : public ::testing::Test {
protected:
    // As a member it is built before SetUp and destroyed after TearDown, so it spans the backend's
    // creation and the reset.
    LogCapture log;
    void SetUp() override { gui.api = zn::testing::backend_without_sampler(4); }
    void TearDown() override { testing::reset_gui(); }
};

TEST(FormatTime, SecondsAndDistances) {
    struct Case {
        double value;
        std::optional<TimeTransform> transform;
        const char* text;
    };
    // Distance is time x factor x velocity, halved for TDR. 1 ns gives 299792458 x 0.66 x 1e-9 =
    // 0.197863 m, shown with a prefix as 197.863 mm; in feet it is 0.649 / 2 = 0.325, shown
    // without one.
    const TimeTransform metres{"m", "Meters", 299792458, 0.66, false};
    const TimeTransform feet_tdr{"ft", "Feet", 983571056.4304463, 0.66, true};
    // If velocity and TDR were applied here, 1 ns would come out as 0.25 ns.
    const TimeTransform seconds_odd{"s", "Seconds", 1, 0.5, true};
    const Case cases[] = {
        {1.5e-8, std::nullopt, "15 ns"},      {-2.5e-9, std::nullopt, "−2.5 ns"}, {0, std::nullopt, "0 s"},
        {1e-9, metres, "197.863 mm"},         {1e-9, feet_tdr, "0.325 ft"},       {-1e-9, metres, "−197.863 mm"},
        {1e-9, seconds_odd, "1 ns"},           // velocity and TDR do not apply to seconds
        {1234.5, std::nullopt, "1.23 ks"},     // precision lowered to 3: two decimals
        {-1234.5, std::nullopt, "−1.234 ks"},  // negative values keep 4: three decimals
    };
    for (const Case& c : cases) {
        gui._time_transform.assign(c.transform);
        EXPECT_EQ(gui._format_time(c.value).toStdString(), c.text) << c.value;
    }
    gui._time_transform.assign(std::nullopt);
    // The record's settings form.
    const TimeTransform back = TimeTransform::from_json(feet_tdr.to_json());
    EXPECT_EQ(back.symbol, "ft");
    EXPECT_EQ(back.factor, 983571056.4304463);
    EXPECT_TRUE(back.tdr);
}

TEST(FocusedChannel, CallbacksRunOnChangeOnly) {
    // Sets a known focus before the callbacks exist, so that they count only the changes made
    // below.
    gui.set_focused_channel(0);
    int a = 0, b = 0;
    const int ha = gui.add_focused_channel_callback([&] { ++a; });
    const int hb = gui.add_focused_channel_callback([&] { ++b; });
    gui.set_focused_channel(0);
    EXPECT_EQ(a + b, 0);
    gui.set_focused_channel(2);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    // Removing one handle must leave the other callback in place: b goes on to 2 while a stays at
    // 1.
    gui.remove_focused_channel_callback(ha);
    gui.set_focused_channel(1);
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);
    // The lambdas refer to this test's local counters, so none may stay registered once it
    // returns.
    gui.remove_focused_channel_callback(hb);
    gui.set_focused_channel(0);
}

TEST_F(WithBackend, PowerUserRewritesTheEarliestDelayEveryTime) {
    const auto& cache = gui.api->cache;
    gui.set_power_user(true);
    EXPECT_EQ(cache.get(backend::cell::EARLIEST_DELAY), 5);
    // Overwrites the cell behind the flag's back. Setting the flag to the value it already has
    // must still write 5, so an early return on "no change" would fail here.
    cache.set(backend::cell::EARLIEST_DELAY, 0);
    gui.set_power_user(true);  // unchanged value, effects again
    EXPECT_EQ(cache.get(backend::cell::EARLIEST_DELAY), 5);
    gui.set_power_user(false);
    EXPECT_EQ(cache.get(backend::cell::EARLIEST_DELAY), 11);

    log.take();
    gui.deserialize(json{{"hist", false}, {"power_user", true}});
    // The flag's own line comes last (moving to the power-user axis logs first).
    const std::string lines = log.take();
    // Guards the substr below, whose start would wrap around to a huge position on a shorter text
    // and throw.
    ASSERT_GE(lines.size(), 5u);
    EXPECT_EQ(lines.substr(lines.size() - 5), "True\n");
    EXPECT_FALSE(gui.enable_hist());
    EXPECT_EQ(gui.serialize().dump(), R"({"hist":false,"power_user":true})");
    log.take();
    gui.deserialize(json{{"hist", true}, {"power_user", false}});
    log.take();
}

TEST_F(WithBackend, TraceMasksACopyAndLeavesTheCacheAlone) {
    const auto& cache = gui.api->cache;
    log.take();
    gui.api->set_ts({12, 13, 14});
    log.take();
    // Only point 1 gets a count in N, so the masked copy is NaN, 0.2, NaN although all three
    // points hold a value.
    for (int t = 0; t < 3; ++t) cache.stat(1, t, backend::stat::TRACE) = 0.1 * (t + 1);
    cache.stat(1, 1, backend::stat::N) = 5;
    const auto masked = gui.trace(1, true);
    ASSERT_EQ(masked.size(), 3u);
    EXPECT_TRUE(std::isnan(masked[0]));
    EXPECT_DOUBLE_EQ(masked[1], 0.2);
    EXPECT_TRUE(std::isnan(masked[2]));
    EXPECT_DOUBLE_EQ(cache.stat(1, 0, backend::stat::TRACE), 0.1);  // untouched
    EXPECT_DOUBLE_EQ(gui.trace(1, false)[2], 0.3);
    // Without a channel the call returns one entry for each of the backend's four channels.
    EXPECT_EQ(gui.trace().size(), 4u);

    // A post-processor replaces the cache values; masking does not apply then.
    gui.deembedding[1].processor = [](int) { return std::vector<double>{7, 8, 9}; };
    // Points 0 and 2 still have no count, yet 8 is not the only number left: the processor's
    // output comes back whole.
    EXPECT_EQ(gui.trace(1, true), (std::vector<double>{7, 8, 9}));
    gui.deembedding[1].processor = nullptr;
}

TEST(Tooltips, CanBeSwitchedOffAndBackOn) {
    QLabel a, b;
    gui.setToolTip(&a, "first");
    gui.setToolTip(&b, "second", "color: red;");
    // The caller's style goes into the QWidget rule alone; the separate QToolTip rule keeps the
    // tip itself black on white.
    EXPECT_EQ(b.styleSheet(),
              "QWidget {color: red;} QToolTip {color: black; background-color: white; border: none;} "
              "QPushButton {border: none}");
    // Switching off empties the widgets' own tips, so the texts restored below must come from what
    // `gui` has kept.
    gui.globalEnableTooltip(false);
    EXPECT_TRUE(a.toolTip().isEmpty());
    gui.globalEnableTooltip(true);
    EXPECT_EQ(a.toolTip(), "first");
    EXPECT_EQ(b.toolTip(), "second");
}

}  // namespace
}  // namespace zn::gui
