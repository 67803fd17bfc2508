// The state models on their own: no widget, no window. A settings section is
// applied to them and reaches the instrument's cells through the sync.
#include "app/model/channel_list.h"
#include "app/model/channel_model.h"
#include "app/model/observable.h"
#include "app/model/timebase_model.h"
#include "core/log.h"
#include "gui/app_names.h"
#include "gui/global_state.h"
#include "gui_reset.h"
#include "support/backend.h"

#include <gtest/gtest.h>

#include <limits>

namespace zn::gui {
namespace {

using json = nlohmann::ordered_json;

// The smallest state with two independent fields. Its comparison covers both, so a change to
// either one makes two states differ.
struct Pair {
    int a = 0, b = 0;
    bool operator==(const Pair&) const = default;
};

// The state runs from {0, 0} to {1, 0} and then to {2, 3}. The repeated set and the equal assign
// fall in between and must stay silent, which leaves two notifications out of four calls.
TEST(Observable, TellsNowAndBeforeOfRealChangesOnly) {
    Observable<Pair> model;
    std::vector<std::pair<Pair, Pair>> seen;
    // The listener copies both states, since it receives them by reference and they are compared
    // after the calls have returned.
    const int h = model.subscribe([&](const Pair& now, const Pair& before) { seen.emplace_back(now, before); });
    model.set(&Pair::a, 1);
    model.set(&Pair::a, 1);    // unchanged
    model.assign(Pair{1, 0});  // unchanged
    model.assign(Pair{2, 3});  // two fields, one notification
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].second, (Pair{0, 0}));
    EXPECT_EQ(seen[1].first, (Pair{2, 3}));
    // The state before is the one from the last real change, so the silent calls leave no trace in
    // it.
    EXPECT_EQ(seen[1].second, (Pair{1, 0}));
    model.unsubscribe(h);
    model.set(&Pair::b, 9);
    EXPECT_EQ(seen.size(), 2u);
}

// The first listener removes the second in the middle of a notification. The model must cope with
// its list changing while it walks it, and must skip a listener that has gone.
TEST(Observable, AListenerLeavingDuringANotificationIsNotCalledAgain) {
    Observable<Pair> model;
    int first = 0, second = 0, second_handle = 0;
    // The handle is captured by reference because it gets its value from the second subscription
    // below. The listener may therefore run only after that line.
    model.subscribe([&](const Pair&) {
        ++first;
        model.unsubscribe(second_handle);  // e.g. a widget deleted by the change
    });
    second_handle = model.subscribe([&](const Pair&) { ++second; });
    model.set(&Pair::a, 1);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 0);
}

// A section written by to_json() must parse back to the same settings. The flag given to parse()
// tells the unit of the stored scale: true for volts, false for millivolts.
TEST(ChannelModel, SectionsRoundTripAndOlderDocumentsStoredMillivolts) {
    ChannelModel model(1);
    ChannelSettings s = model.state();
    s.visible = false;
    s.vector = true;
    s.scale = 0.05;
    s.offset = -0.125;
    s.attenuation = 10;
    s.intensity = 40;
    s.color_grading = true;
    s.custom_label = "Clock";
    model.assign(s);
    const json section = model.to_json();
    // The whole text is compared, which fixes the order of the keys and the number types as well:
    // attenuation is written as 10.0, intensity as the integer 40.
    EXPECT_EQ(section.dump(),
              R"({"header":{"visible":false,"vector":true,"custom_label":"Clock"},)"
              R"("settings":{"scale":0.05,"offset":-0.125},)"
              R"("adv_settings":{"intensity":40,"color_grade":true,"attenuation":10.0,"shift":0.0}})");
    ChannelModel other(1);
    EXPECT_EQ(other.parse(section, true), s);

    json old = section;
    old["settings"]["scale"] = 300;  // mV/div, not a step: typed in
    // 300 mV/div becomes 0.3 V/div. As this is not one of the steps, the result is marked as typed
    // by hand.
    const ChannelSettings parsed = other.parse(old, false);
    EXPECT_DOUBLE_EQ(parsed.scale, 0.3);
    EXPECT_TRUE(parsed.scale_manual);
    // The sections parsed above carried the label "Clock", yet the model still shows its default
    // name: parse() returns settings and leaves it to the caller to assign them.
    EXPECT_EQ(other.display_label(), "CH2");
    // Index 9 is a reference, not an input, and is named with a letter.
    EXPECT_EQ(ChannelModel(9).display_label(), "REF B");
}

// Two kinds of bad input are told apart: a missing part, a wrong type or an infinite number makes
// parse() throw, while a finite number out of range is clamped.
TEST(ChannelModel, MalformedSectionsAreRefusedWithoutTouchingTheModel) {
    ChannelModel model(0);
    const json good = model.to_json();
    std::vector<json> bad;
    // Each round copies the good document and drops one part, so a failure can be traced to that
    // part alone.
    for (const char* part : {"header", "settings", "adv_settings"}) {
        json j = good;
        j.erase(part);
        bad.push_back(j);
    }
    json text_scale = good;
    text_scale["settings"]["scale"] = "200 mV";
    bad.push_back(text_scale);
    json infinite = good;
    // JSON text has no way to write infinity, but a document built in memory can hold it, so the
    // parser has to check for it itself.
    infinite["settings"]["offset"] = std::numeric_limits<double>::infinity();
    bad.push_back(infinite);
    json no_visible = good;
    no_visible["header"].erase("visible");
    bad.push_back(no_visible);
    for (const json& j : bad) EXPECT_ANY_THROW(model.parse(j, true)) << j.dump();
    // None of the refused documents may leave a half-applied state behind.
    EXPECT_EQ(model.state(), ChannelSettings{});

    // Out of range values are held to what the controls allow.
    json wide = good;
    wide["adv_settings"]["attenuation"] = 1e9;
    wide["adv_settings"]["shift"] = -1;
    wide["adv_settings"]["intensity"] = 900;
    const ChannelSettings s = model.parse(wide, true);
    // Each value ends at the limit it crossed: 1e9 at the largest attenuation, -1 at the smallest
    // shift, 900 at intensity 150.
    EXPECT_EQ(s.attenuation, MAX_ATTENUATION);
    EXPECT_EQ(s.shift, MIN_SHIFT);
    EXPECT_EQ(s.intensity, 150);
}

TEST(ChannelList, FocusFollowsWhatIsShownAndHidden) {
    ChannelList list;
    for (int i = 0; i < 4; ++i) list.add(i);
    list.set_focused(2);
    // ordered() puts the focused channel last and keeps the others in their order, so focus on 2
    // gives 0, 1, 3, 2.
    std::vector<int> order;
    for (const ChannelModel* m : list.ordered()) order.push_back(m->index);
    EXPECT_EQ(order, (std::vector<int>{0, 1, 3, 2}));

    list.get(2)->set_visible(false);  // the focused one: the nearest shown, above on a tie
    // Channels 1 and 3 are equally far from 2; the lower index wins the tie.
    EXPECT_EQ(list.focused_index(), 1);
    list.get(3)->set_visible(false);  // not focused: the focus stays
    EXPECT_EQ(list.focused_index(), 1);
    list.get(3)->set_visible(true);  // shown: it takes the focus
    EXPECT_EQ(list.focused_index(), 3);

    // Indices for references are handed out from 8 on, so the gap from 4 to 7 is not filled.
    ChannelModel& ref = list.add(list.free_pseudo_index());
    EXPECT_EQ(ref.index, 8);
    list.set_focused(8);
    list.remove(8);
    // Removal follows another rule than hiding: the focus goes to channel 0, although 3 is shown
    // and nearer to 8. The name ref must not be used after remove(8), because the list no longer
    // holds that channel.
    EXPECT_EQ(list.focused_index(), 0);
    EXPECT_EQ(list.get(8), nullptr);
    // An index may be in the list once; a duplicate throws.
    EXPECT_ANY_THROW(list.add(1));
}

TEST(ChannelList, OneSubscriptionCoversChannelsAddedLater) {
    ChannelList list;
    std::vector<std::pair<int, bool>> seen;  // index, new
    // A null state before marks a channel that was just added, so a listener can set up and update
    // through the same callback.
    list.on_settings([&](ChannelModel& c, const ChannelSettings* before) { seen.emplace_back(c.index, !before); });
    list.add(0);
    // add() returns the new channel, and the offset set on it is the third event: 8 is reported
    // first as new, then as changed.
    list.add(8).set_offset(0.5);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0], (std::pair{0, true}));
    EXPECT_EQ(seen[1], (std::pair{8, true}));
    EXPECT_EQ(seen[2], (std::pair{8, false}));
}

// A refused position leaves the state as it was and keeps the reason in refusal(), where a panel
// can pick it up.
TEST(TimebaseModel, AValueWithoutAUsableAxisIsRefusedAndSaidWhy) {
    TimebaseModel tb;
    const TimebaseState before = tb.state();
    EXPECT_FALSE(tb.set_position(1e6));  // 1e15 ns: 6.25 ps steps vanish in rounding
    EXPECT_EQ(tb.state(), before);
    // Doubles near 1e15 are 0.125 apart, twenty times the step of 0.00625 ns. Neighbouring points
    // would be equal and the axis would not ascend.
    EXPECT_EQ(tb.refusal(), "time axis must be finite and ascending");
    EXPECT_FALSE(tb.set_position(NAN));
    EXPECT_EQ(tb.state(), before);
    EXPECT_TRUE(tb.set_position(2e-8));
    EXPECT_TRUE(TimebaseModel::usable(tb.state()));
}

TEST(TimebaseModel, FacesAxesAndZoom) {
    TimebaseModel tb;
    // A reference to the live state, so the checks below see each change without asking again.
    const TimebaseState& s = tb.state();
    // Twelve divisions of 16 points and the closing point make 193. At 100 ps/div they span 1.2 ns
    // around 15 ns, which starts at 14.4 ns.
    ASSERT_EQ(s.axis.size(), 193u);
    EXPECT_NEAR(s.axis.front(), 14.4, 1e-9);

    tb.zoom(1, true);  // 100 -> 50 ps/div, the position keeps its place on screen
    EXPECT_EQ(s.base_ps, 50);
    // The position is 150 divisions from zero. Keeping that distance while the base halves moves
    // it from 15 ns to 7.5 ns.
    EXPECT_NEAR(s.position, 7.5e-9, 1e-20);
    for (int k = 0; k < 40; ++k) tb.zoom(-1);  // held at the longest base
    EXPECT_EQ(s.base_ps, 200000);
    tb.pan(2e-9);
    // 7.5 ns + 2 ns: the zooms without the second argument changed the base and left the position
    // alone.
    EXPECT_NEAR(s.hpos, 9.5e-9, 1e-20);

    tb.set_power_user(true);
    // A copy, since s follows the model and could not serve as the earlier value.
    const std::vector<double> pu_axis = s.axis;
    EXPECT_EQ(pu_axis.size(), 201u);
    // Power-user mode has a span of its own, centred on 15 ns whatever the normal position was.
    EXPECT_NEAR(s.hpos, 15e-9, 1e-18);
    tb.set_power_user_span(1e-8, 2e-8, 0);  // a zero step is refused: the axis stays
    EXPECT_EQ(s.axis, pu_axis);
    tb.set_power_user_span(1e-8, 2e-8, 5e-11);

    struct Case {
        ZoomFix fix;
        double start, end;
    };
    // One zoom step divides the 10 ns span by 1.2, giving 8.33 ns. With the left end fixed it
    // covers 10 to 18.33 ns, with the right end 11.67 to 20 ns, with the centre 10.83 to 19.17 ns.
    for (const Case& c : {Case{ZoomFix::left, 1e-8, 1e-8 + 1e-8 / 1.2}, Case{ZoomFix::right, 2e-8 - 1e-8 / 1.2, 2e-8},
                          Case{ZoomFix::center, 1.5e-8 - 0.5e-8 / 1.2, 1.5e-8 + 0.5e-8 / 1.2}}) {
        // The span is set again in each round, otherwise the zooms would multiply.
        tb.set_power_user_span(1e-8, 2e-8, 5e-11);
        tb.set_zoom_fix(c.fix);
        tb.zoom(1);
        EXPECT_NEAR(s.pu_start, c.start, 1e-20);
        EXPECT_NEAR(s.pu_end, c.end, 1e-20);
        // The step shrinks by the same factor as the span, so the number of points stays the same.
        EXPECT_NEAR(s.pu_step, 5e-11 / 1.2, 1e-24);
    }
}

// The models with a backend but no window at all.
class Headless : public ::testing::Test {
protected:
    LogCapture log;
    // The backend and the channels have to be in place before send_all(), which writes their
    // settings into the backend's cells.
    void SetUp() override {
        gui.api = zn::testing::backend_without_sampler(4);
        for (int i = 0; i < 4; ++i) gui.channels.add(i);
        gui.sync.send_all();
    }
    // gui is global, so what one test leaves in it would reach the next.
    void TearDown() override { testing::reset_gui(); }
    const backend::SampleCache& cache() { return gui.api->cache; }
};

TEST_F(Headless, ADocumentAppliedToTheModelsReachesTheInstrument) {
    ChannelModel& ch2 = *gui.channels.get(1);
    json section = ch2.to_json();
    section["header"]["visible"] = false;
    section["settings"] = json{{"scale", 0.05}, {"offset", 0.1}};
    ch2.assign(ch2.parse(section, true));
    EXPECT_EQ(cache().get(backend::cell::enabled(1)), 0);
    // An offset of 0.1 V puts the centre at -0.1 V. At 50 mV/div the acquisition window reaches
    // 0.5 V to either side and the displayed range 0.3 V. Both are sent although the channel is
    // hidden.
    EXPECT_NEAR(cache().get(backend::cell::acq_low(1)), -0.6, 1e-12);
    EXPECT_NEAR(cache().get(backend::cell::acq_high(1)), 0.4, 1e-12);
    EXPECT_NEAR(cache().get(backend::cell::display_low(1)), -0.4, 1e-12);
    EXPECT_NEAR(cache().get(backend::cell::display_high(1)), 0.2, 1e-12);

    gui.trigger.assign(gui.trigger.parse(json{{"edge", 1}, {"level", 0.5}, {"holdoff", 1.0}}));
    EXPECT_EQ(cache().get(backend::cell::TRIGGER_EDGE), 1);
    EXPECT_DOUBLE_EQ(cache().get(backend::cell::TRIGGER_LEVEL), 0.5);
    // A holdoff of a whole second is cut to the maximum, whereas the edge below is a choice and an
    // unknown one throws.
    EXPECT_DOUBLE_EQ(cache().get(backend::cell::TRIGGER_HOLDOFF), TriggerModel::MAX_HOLDOFF);
    EXPECT_ANY_THROW(gui.trigger.parse(json{{"edge", 2}, {"level", 0.0}, {"holdoff", 5e-8}}));

    // Channel 1's probe: the level is shown in probe units, the instrument
    // keeps triggering where it did.
    gui.channels.get(0)->set_attenuation(10);
    // Factor 10 turns the shown 0.5 V into 5.0 V; divided by the same factor on its way out, the
    // cell still reads 0.5 V.
    EXPECT_DOUBLE_EQ(gui.trigger.state().level, 5.0);
    EXPECT_DOUBLE_EQ(cache().get(backend::cell::TRIGGER_LEVEL), 0.5);

    gui.timebase.set_base(1000);
    EXPECT_EQ(gui.api->T(), 193);
    // 1000 ps/div over twelve divisions is 12 ns around 15 ns, so the axis starts at 9 ns. The
    // model works in seconds and the backend's axis in nanoseconds.
    EXPECT_NEAR(gui.api->ts->front(), 9, 1e-9);
}

// A request acts on the backend at once, while the state the model reports is checked after the
// next poll.
TEST_F(Headless, RunAndStopFollowTheRequest) {
    gui.acquisition.poll(*gui.api);
    gui.acquisition.set_running(false);
    EXPECT_TRUE(gui.api->is_stopped());
    gui.acquisition.poll(*gui.api);
    EXPECT_EQ(gui.acquisition.state().state, AcqState::stop);
    gui.acquisition.set_running(true);
    EXPECT_FALSE(gui.api->is_stopped());
}

}  // namespace
}  // namespace zn::gui
