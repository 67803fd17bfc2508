// The measurement bar: entries, their evaluation and history, activation,
// regions from the cursors, the add dialog and the settings section.
#include "gui/measurements/measurements.h"

#include "backend/sample_cache.h"
#include "gui/bottombar.h"
#include "gui/channel/channel.h"
#include "gui/components/channel_box.h"
#include "gui/measurements/measurement_dialog.h"
#include "gui/measurements/measurement_entry.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"
#include "main_fixture.h"
#include "support/wait.h"

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMouseEvent>
#include <QPushButton>

#include <cmath>
#include <numbers>

namespace zn::gui {
namespace {

using namespace std::chrono_literals;

// Entries change their text, history and markers when the bar updates, so the tests write to the
// cache or the cursors, tick, and then look. The base fixture gives four channels and no sampler,
// which leaves the cache to the test alone.
class MeasurementBarTest : public testing::MainTest {
protected:
    Measurements& bar() { return *gui.bottombar->measurements; }
    // Channel 1 a 1 GHz sine of 0.5 V on the default axis (14.4 to 15.6 ns),
    // every point a narrow Gaussian of 41 queries.
    void fill_sine() {
        const auto& c = cache();
        const std::vector<double>& ts = *gui.api->ts;
        for (int t = 0; t < gui.api->T(); ++t) {
            // The axis is in ns, so one period is 1 ns. The sine falls through zero at 14.5 and
            // 15.5 and rises at 15.0, which leaves one full period between the falling crossings.
            const double mean = 0.5 * std::sin(2 * std::numbers::pi * ts[static_cast<std::size_t>(t)]), sd = 0.01;
            for (int q = 0; q < 41; ++q) {
                // The queries span four deviations to either side: q = 0 gives mean - 0.04, q = 20
                // the mean with a CDF of 0.5, and q = 40 mean + 0.04.
                const double y = mean - 4 * sd + 8 * sd * q / 40;
                c.at(backend::plane::V, 0, t, q) = y;
                c.at(backend::plane::CDF, 0, t, q) = 0.5 * (1 + std::erf((y - mean) / (sd * std::sqrt(2.0))));
            }
            // A count of zero would mark the point as not measured.
            c.stat(0, t, backend::stat::N) = 41;
            c.stat(0, t, backend::stat::TRACE) = mean;
            // 5 % of a normal distribution lies below mean - 1.645 sd and 5 % above mean + 1.645
            // sd, so the quantiles agree with the CDF written above.
            c.stat(0, t, backend::stat::Q05) = mean - 1.645 * sd;
            c.stat(0, t, backend::stat::Q95) = mean + 1.645 * sd;
        }
    }
    // Takes the running total, not an increment: going from 3 to 4 means one more completed sweep.
    void sweeps_done(double n) { cache().set(backend::cell::SWEEP_COUNT, n); }
    MeasurementEntry* add(int channel, const char* name, std::optional<int> rel = std::nullopt) {
        return quiet([&] { return bar().add_measurement(channel, name, true, std::nullopt, rel); });
    }
    // Updates at once instead of waiting for a timer, and drops the log. A test that reads the log
    // must call bar().update() itself.
    void tick() {
        quiet([&] { bar().update(); });
    }
};

TEST_F(MeasurementBarTest, ValuesFailuresAndOneHistoryValuePerCompletedSweep) {
    fill_sine();
    MeasurementEntry* freq = add(0, "Frequency");
    // Nothing has been evaluated before the first tick, so the entry has no value to show yet.
    EXPECT_EQ(freq->value->text(), "Invalid");
    EXPECT_TRUE(bar().label->isHidden());
    tick();
    EXPECT_EQ(freq->value->text(), "1 GHz");
    EXPECT_TRUE(freq->state().sweep_values.empty());  // no sweep completed since it was added
    sweeps_done(3);                                   // three sweeps between two ticks: one value
    tick();
    // The sweep count has not moved since the last tick, so this one must add nothing to the
    // history.
    tick();
    EXPECT_EQ(freq->state().sweep_values.size(), 1u);
    sweeps_done(4);
    tick();
    ASSERT_EQ(freq->state().sweep_values.size(), 2u);
    EXPECT_NEAR(freq->state().sweep_values.back().second, 1e9, 1e3);
    ASSERT_TRUE(freq->state().aux.p1);  // markers for the display
    // A failure shows its text, keeps the history and drops the markers;
    // the sweeps missed meanwhile are recorded by the next success.
    const auto& c = cache();
    // A flat 0.2 V trace has no crossings and therefore no period. The sine is kept aside to be
    // put back for the recovery below.
    std::vector<double> saved(static_cast<std::size_t>(gui.api->T()));
    for (int t = 0; t < gui.api->T(); ++t) {
        saved[static_cast<std::size_t>(t)] = c.stat(0, t, backend::stat::TRACE);
        c.stat(0, t, backend::stat::TRACE) = 0.2;
    }
    sweeps_done(5);
    tick();
    EXPECT_EQ(freq->value->text(), "Full period required");
    EXPECT_FALSE(freq->state().aux.p1);
    EXPECT_EQ(freq->state().sweep_values.size(), 2u);
    for (int t = 0; t < gui.api->T(); ++t) c.stat(0, t, backend::stat::TRACE) = saved[static_cast<std::size_t>(t)];
    // The count is still 5. The failed tick must not have marked that sweep as recorded, or the
    // history would stay at two values here.
    tick();
    EXPECT_EQ(freq->state().sweep_values.size(), 3u);
    // NaN: shown as such and not kept.
    gui.channels.get(0)->set_vector(false);
    // Duty cycle needs a vector trace, so with the channel set to density it comes out as NaN, not
    // as a failure.
    MeasurementEntry* duty = add(0, "Duty Cycle (Pos)");
    sweeps_done(6);
    tick();
    EXPECT_EQ(duty->value->text(), "Vector trace required");
    EXPECT_TRUE(duty->state().sweep_values.empty());
}

TEST_F(MeasurementBarTest, TheSessionTicksAndTheBarShowsIt) {
    fill_sine();
    MeasurementEntry* freq = add(0, "Frequency");
    quiet([] { gui.start_ticks(); });
    EXPECT_TRUE(zn::testing::wait_until(
        [&] {
            QApplication::processEvents();
            return freq->value->text() == "1 GHz";
        },
        2s));
    gui.stop_ticks();
    log.take();
}

// The expected texts use the true minus sign, not a hyphen, and a value without a unit keeps the
// space after it. Infinity is shown as a value, while NaN becomes a message.
TEST(MeasurementValueText, UnitsPrefixesAndNonNumbers) {
    const std::vector<std::tuple<double, const char*, const char*>> cases = {
        {0.0125, "V", "12.5 mV"},
        {-3.2, "dBm", "−3.2 dBm"},
        {50, "%", "50 %"},
        {1.5, "", "1.5 "},
        {1e9, "Hz", "1 GHz"},
        {-6.0206, "dB", "−6.0206 dB"},
        {-INFINITY, "dBm", "−∞ dBm"},
        {NAN, "V", "Vector trace required"},
    };
    for (const auto& [value, unit, text] : cases)
        EXPECT_EQ(MeasurementEntry::_format_value(value, unit).toStdString(), text) << value << unit;
}

TEST_F(MeasurementBarTest, TheNewestEntryOfAChannelIsActiveAndDeletingClearsIt) {
    MeasurementEntry* first = add(0, "DC Mean");
    MeasurementEntry* second = add(0, "Maximum");
    MeasurementEntry* other = add(1, "Minimum");
    EXPECT_EQ(gui.measurements.active(0), &second->state());
    EXPECT_EQ(gui.focused_channel(), 1);  // the last activation focused its channel
    tick();
    EXPECT_EQ(second->value->styleSheet(), "font-weight: bold;");
    EXPECT_EQ(first->value->styleSheet(), "font-weight: normal;");
    quiet([&] { first->delete_entry(); });  // not the active one: the channel's active one is cleared all the same
    EXPECT_EQ(gui.measurements.active(0), nullptr);
    EXPECT_EQ(gui.measurements.active(1), &other->state());
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(second->header, &press);  // a click on the header makes it active again
    EXPECT_EQ(gui.measurements.active(0), &second->state());
    EXPECT_EQ(gui.focused_channel(), 0);
    EXPECT_EQ(bar().entries(), (std::vector<MeasurementEntry*>{second, other}));
}

TEST_F(MeasurementBarTest, JitterRegionFromTheCursorsAndRescaledByAttenuation) {
    fill_sine();
    MeasurementEntry* jitter = add(0, "RMS Jitter");
    EXPECT_FALSE(jitter->edit->isHidden());
    tick();
    ASSERT_TRUE(jitter->state().aux.t_bounds);  // the default region, kept
    const auto first_region = *jitter->state().aux.t_bounds;
    // The edit button: the next two cursors placed choose the region.
    gui.cursors.set_shown(false);
    quiet([&] { jitter->edit->click(); });
    EXPECT_EQ(gui.cursors.state().stage, 0);
    EXPECT_TRUE(gui.cursors.state().shown);
    gui.cursors.follow({15.2e-9, 0.1});
    gui.cursors.next_stage();
    tick();
    EXPECT_EQ(jitter->value->text(), "Select region with cursors");
    gui.cursors.follow({14.8e-9, -0.1});
    gui.cursors.next_stage();
    tick();
    const auto region = *jitter->state().aux.t_bounds;  // ns, sorted
    EXPECT_NEAR(region[0], 14.8, 1e-12);
    EXPECT_NEAR(region[1], 15.2, 1e-12);
    EXPECT_EQ(*jitter->state().aux.v_bounds, (std::array<double, 2>{-0.1, 0.1}));
    EXPECT_NE(*jitter->state().aux.t_bounds, first_region);
    tick();
    EXPECT_NE(jitter->value->text(), "Select region with cursors");
    ASSERT_TRUE(jitter->state().aux.hist);  // the crossing-time histogram for the display
    // Attenuation 1 -> 10: the band follows on the next tick.
    quiet([&] { gui.channels.get(0)->set_attenuation(10); });
    tick();
    EXPECT_NEAR((*jitter->state().aux.v_bounds)[0], -1.0, 1e-12);
    EXPECT_NEAR((*jitter->state().aux.v_bounds)[1], 1.0, 1e-12);
    EXPECT_EQ(*jitter->state().aux.t_bounds, region);
}

TEST_F(MeasurementBarTest, RegionLogLine) {
    MeasurementEntry* jitter = add(0, "P-P Jitter (BER 1e-2)");
    quiet([&] { jitter->_select_region(); });
    gui.cursors.follow({15e-9, 0.2});
    gui.cursors.next_stage();
    gui.cursors.follow({14e-9, 0.3});
    gui.cursors.next_stage();
    bar().update();
    const std::string line = log.take();
    EXPECT_NE(line.find("[INFO] Set region to {\"t_bounds\":[14."), std::string::npos) << line;
    EXPECT_NE(line.find("\"v_bounds\":[0.2,0.3]}"), std::string::npos) << line;
}

TEST_F(MeasurementBarTest, SettingsRoundTripAndWhatIsNotRestored) {
    MeasurementEntry* jitter = add(1, "RMS Jitter");
    jitter->state().aux.t_bounds = std::array<double, 2>{14.5, 15.5};
    jitter->state().aux.v_bounds = std::array<double, 2>{-0.01, 0.02};
    jitter->state().aux.p1 = std::array<double, 2>{15, 0};  // not saved
    add(0, "Phase (deg)", 3);
    add(2, "Frequency");
    const json saved = quiet([&] { return bar().serialize(); });
    // Compared as text, so the order of keys and entries counts too. Only the two bounds are saved
    // from the aux data, and rel_ch appears only for an entry with a reference.
    EXPECT_EQ(
        saved.dump(),
        R"x({"entries":[{"channel":1,"name":"RMS Jitter","aux_info":{"t_bounds":[14.5,15.5],"v_bounds":[-0.01,0.02]}},)x"
        R"x({"channel":0,"name":"Phase (deg)","aux_info":{},"rel_ch":3},)x"
        R"x({"channel":2,"name":"Frequency","aux_info":{}}]})x");
    // Loading replaces what is there instead of adding to it, so an empty list clears the bar and
    // brings its label back.
    quiet([&] { bar().deserialize(json{{"entries", json::array()}}); });
    EXPECT_TRUE(bar().entries().empty());
    EXPECT_FALSE(bar().label->isHidden());
    quiet([&] { bar().deserialize(saved); });
    ASSERT_EQ(bar().entries().size(), 3u);
    EXPECT_EQ(quiet([&] { return bar().serialize(); }), saved);
    // Channels are shown counted from 1: channel 0 measured against channel 3 reads 1 over 4.
    EXPECT_EQ(bar().entries()[1]->header->text(), "1\n4");
    EXPECT_NE(bar().entries()[1]->header->styleSheet().indexOf("qlineargradient(x1:0, y1:0, x2:0, y2:1, stop: 0 "), -1);

    // Entries on references and math channels (index 8 up) are not restored:
    // the settings do not bring those channels back.
    json with_pseudo = saved;
    with_pseudo["entries"].push_back(json{{"channel", 8}, {"name", "DC Mean"}});
    // Channel 0 itself would be fine. This entry is skipped because of its reference, so both
    // indices have to be checked.
    with_pseudo["entries"].push_back(json{{"channel", 0}, {"name", "Voltage Gain"}, {"rel_ch", 9}});
    // Not wrapped in quiet(), since the message about the skipped entries is read from the log
    // below.
    bar().deserialize(with_pseudo);
    EXPECT_EQ(bar().entries().size(), 3u);
    EXPECT_NE(log.take().find("not restored"), std::string::npos);

    // A malformed section changes nothing.
    for (const json& bad :
         {json{{"entries", 3}}, json{{"entries", {json{{"channel", 0}, {"name", "Nonsense"}}}}},
          json{{"entries", {json{{"channel", "1"}, {"name", "DC Mean"}}}}},
          json{{"entries", {json{{"channel", 0}, {"name", "RMS Jitter"}, {"aux_info", {{"t_bounds", {1}}}}}}}}}) {
        // The cases are a list that is no list, an unknown name, a channel given as text, and a
        // region with one bound. The throw must come before the old entries are dropped, or the
        // count would fall below 3.
        EXPECT_THROW(bar().deserialize(bad), std::invalid_argument) << bad.dump();
        EXPECT_EQ(bar().entries().size(), 3u);
    }
}

TEST_F(MeasurementBarTest, DeletingAChannelRemovesEveryEntryThatReadsIt) {
    add(0, "DC Mean");
    add(2, "Voltage Gain", 1);
    add(1, "Maximum");
    quiet([&] { bar().remove_all_channel(1); });
    ASSERT_EQ(bar().entries().size(), 1u);
    EXPECT_EQ(bar().entries()[0]->measurement(), "DC Mean");
    EXPECT_EQ(gui.measurements.active(1), nullptr);
}

TEST_F(MeasurementBarTest, DialogListsAndWhatAddGives) {
    const auto horizontal = horizontal_measurements(), vertical = vertical_measurements(),
               relative = relative_measurements();
    EXPECT_EQ(horizontal.size(), 13u);
    EXPECT_EQ(horizontal.front(), "Frequency");
    EXPECT_EQ(horizontal.back(), "P-P Jitter (BER 1e-3)");
    EXPECT_EQ(vertical.size(), 13u);
    EXPECT_EQ(vertical.back(), "Slew Rate");
    EXPECT_EQ(relative.size(), 6u);
    const auto eye = eye_measurements();
    EXPECT_EQ(eye.size(), 13u);
    EXPECT_EQ(eye.front(), "Eye Height");
    for (const char* gain : {"Voltage Gain", "Power Gain (dB)"}) {
        EXPECT_EQ(std::count(horizontal.begin(), horizontal.end(), gain), 0);
        EXPECT_EQ(std::count(vertical.begin(), vertical.end(), gain), 0);
        EXPECT_EQ(std::count(relative.begin(), relative.end(), gain), 1);
    }
    std::vector<std::tuple<int, std::string, std::optional<int>>> added;
    auto collect = [&](int c, const std::string& n, std::optional<int> r) { added.emplace_back(c, n, r); };
    MeasurementDialog dialog(collect);
    EXPECT_TRUE(dialog.reference->isHidden());
    EXPECT_FALSE(dialog.horizontal->isHidden());
    dialog.channel->setCurrentIndex(2);
    dialog.horizontal->setCurrentRow(1);
    dialog.handle_accept();
    MeasurementDialog relative_dialog(collect);
    relative_dialog.direction->setCurrentIndex(2);
    EXPECT_FALSE(relative_dialog.reference->isHidden());
    EXPECT_TRUE(relative_dialog.horizontal->isHidden());
    relative_dialog.reference->setCurrentIndex(3);
    relative_dialog.relative->setCurrentRow(5);
    relative_dialog.handle_accept();
    EXPECT_EQ(added,
              (std::vector<std::tuple<int, std::string, std::optional<int>>>{{2, "Period", std::nullopt},
                                                                             {0, "Power Gain (dB)", 3}}));
}

TEST_F(MeasurementBarTest, WithTheDemoSampler) {
    // Replaces the window and the backend made in SetUp, so entries must be added after this call.
    build(true);
    show_window();
    MeasurementEntry* freq = add(0, "Frequency");
    MeasurementEntry* jitter = add(1, "RMS Jitter");
    // The sampler fills the cache in its own time, so the values are read only after two complete
    // sweeps.
    ASSERT_TRUE(zn::testing::wait_until([] { return gui.api->n_sweeps() >= 2; }, 60s));
    tick();
    // One period of the 1 GHz sine is on the axis: measured between its falling crossings.
    EXPECT_NEAR(freq->state().live_value, 1e9, 1e6);
    // Channel 2's two transitions lie in the default region, half a period apart.
    EXPECT_GT(jitter->state().live_value, 150e-12);
    // Two equally likely clusters 500 ps apart deviate by 250 ps from their common mean, the
    // middle of this band. A single cluster would fall far below it.
    EXPECT_LT(jitter->state().live_value, 350e-12);
    EXPECT_TRUE(jitter->state().aux.hist);
}

}  // namespace
}  // namespace zn::gui
