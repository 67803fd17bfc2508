/*
 * Drives the top bar and channel panels through their widgets and models, then checks what arrives
 * in the API's time axis, the shared cache and the display's notices. Most tests run without a
 * sampler, so they can compare right after each change; those built on WithSampler have a live
 * process and must poll for its results. Times come in several units here: axis points are in ns,
 * hdiv is in ps, and positions, holdoffs and field values are in seconds. The header refreshes its
 * labels on update(), so tests call it before reading them.
 */
#include "gui/acquisition/acquisition.h"

#include "app/settings_apply.h"
#include "app/settings_document.h"
#include "core/log.h"
#include "gui/acquisition/header.h"
#include "gui/channel/advanced_settings.h"
#include "gui/channel/channel.h"
#include "gui/channel/settings.h"
#include "gui/components/captioned_combo.h"
#include "gui/components/unit_input.h"
#include "gui/screen/screen.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"
#include "gui/timebase/options.h"
#include "gui/timebase/pu_info.h"
#include "gui/timebase/pu_options.h"
#include "gui/timebase/timebase.h"
#include "gui/topbar.h"
#include "gui/trigger/edge.h"
#include "gui/trigger/options.h"
#include "gui/trigger/pu_options.h"
#include "gui/trigger/trigger.h"
#include "main_fixture.h"
#include "support/wait.h"

#include <signal.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>

#include <cmath>
#include <thread>

namespace zn::gui {
namespace {

using testing::MainTest;

// Shared shortcuts to the panels. Each call looks the panel up again through gui, and axis()
// returns a copy, so an axis stored before a change would not follow it; the tests call axis()
// afresh after every step.
class PanelsTest : public MainTest {
protected:
    timebase::Timebase& tb() { return *gui.topbar->timebase; }
    trigger::Trigger& trig() { return *gui.topbar->trigger; }
    Channel& ch(int i) { return *gui.sidebar->content->get_channel(i); }
    std::vector<double> axis() { return *gui.api->ts; }
};

TEST_F(PanelsTest, NormalTimebaseAxis) {
    // The screen is 12 divisions wide and both ends have a point: 12 * 16 + 1 = 193. At 100 ps/div
    // that is 1.2 ns around 15 ns, hence 14.4 to 15.6.
    ASSERT_EQ(axis().size(), 193u);  // defaults: 15 ns, 100 ps/div, 16 pts/div
    EXPECT_NEAR(axis().front(), 14.4, 1e-9);
    EXPECT_NEAR(axis().back(), 15.6, 1e-9);
    EXPECT_EQ(gui.timebase.state().hdiv, 100);
    EXPECT_NEAR(gui.timebase.state().hpos, 15e-9, 1e-20);
    quiet([&] {
        tb().options->resolution->select("128 pts/div");
        tb().options->base->select("1 ns/div");
    });
    // Now 12 * 128 + 1 points over 12 ns, still centred on 15 ns: the base and the resolution
    // change the span and the density but not the position.
    ASSERT_EQ(axis().size(), 1537u);
    EXPECT_NEAR(axis().front(), 9, 1e-9);
    EXPECT_NEAR(axis().back(), 21, 1e-9);
    EXPECT_EQ(cache().T(), 1537);
    quiet([&] { gui.timebase.set_position(20e-9); });
    EXPECT_NEAR(axis().front(), 14, 1e-9);
    EXPECT_NEAR(gui.timebase.state().hpos, 20e-9, 1e-20);
}

TEST_F(PanelsTest, PowerUserTimebaseAxisAndRefusals) {
    quiet([&] { gui.set_power_user(true); });
    EXPECT_EQ(window->minimumWidth(), 1250);
    ASSERT_EQ(axis().size(), 201u);
    // The power-user axis runs from 10 to 20 ns in 50 ps steps, which gives 201 points. hdiv is
    // derived from the span: 10 ns / 12 divisions = 833.33 ps.
    EXPECT_NEAR(gui.timebase.state().hdiv, 833.333333, 1e-5);
    EXPECT_NEAR(gui.timebase.state().hpos, 15e-9, 1e-18);
    EXPECT_EQ(tb().pu_info->info->text(), "201 points");
    EXPECT_NEAR(gui.timebase.state().hpos, 15e-9, 1e-18);
    quiet([&] { gui.timebase.set_position(40e-9); });  // ignored in power-user mode
    EXPECT_EQ(axis().size(), 201u);

    auto& pu = *tb().pu_options;
    // From 10 to 200 ns in 50 ps steps would take 3801 points, above the limit of 3072.
    quiet([&] { pu.end->set_value(200e-9); });
    EXPECT_EQ(tb().pu_info->info->text(), "Too many points!\n(Max 3072)");
    EXPECT_EQ(axis().size(), 201u);          // the previous axis stays
    // The refused end of 200 ns is still in its field, so this edit is judged together with it and
    // fails as well. Only the axis in force is kept back, not what the fields hold.
    quiet([&] { pu.start->set_value(0); });  // 4001 points
    EXPECT_EQ(tb().pu_info->info->text(), "Too many points!\n(Max 3072)");
    EXPECT_EQ(axis().size(), 201u);
    // Start and end are now both 0, which leaves a single point.
    quiet([&] { pu.end->set_value(0); });
    EXPECT_EQ(tb().pu_info->info->text(), "Too few points!\n(Min 2)");
    quiet([&] {
        // With the start still at 0, this end is valid and takes effect before the step is
        // touched: 20 ns / 50 ps + 1 = 401 points.
        pu.end->set_value(20e-9);
        pu.res->set_value(-50e-12);  // never a descending axis
    });
    EXPECT_EQ(axis().size(), 401u);  // from the end change, 0 to 20 ns
    EXPECT_EQ(tb().pu_info->info->text(), "401 points");
    EXPECT_GT(axis().back(), axis().front());

    // A normal-mode section switches power-user mode off first.
    quiet([&] {
        apply_timebase_section(
            json{{"pu", false}, {"resolution", "8 pts/div"}, {"base", "1 ns/div"}, {"position", 1e-8}});
    });
    EXPECT_FALSE(gui.power_user());
    EXPECT_EQ(window->minimumWidth(), 900);
    // 12 * 8 + 1 points over 12 ns around 10 ns, so the first lies at 4 ns.
    EXPECT_EQ(axis().size(), 97u);
    EXPECT_NEAR(axis().front(), 4, 1e-9);
    EXPECT_EQ(tb().serialize().dump(), R"({"pu":false,"resolution":"8 pts/div","base":"1 ns/div","position":1e-08})");
    // A resolution that the list does not offer raises an error.
    EXPECT_THROW(apply_timebase_section(json{{"resolution", "7 pts/div"}, {"base", "1 ns/div"}, {"position", 0.0}}),
                 std::runtime_error);
}

TEST_F(PanelsTest, TriggerSettingsReachTheCache) {
    auto& o = *trig().options;
    // The entry lies below the field's range and ends on its lower bound, 40 ns.
    quiet([&] { o.holdoff->deserialize("10"); });
    EXPECT_DOUBLE_EQ(o.holdoff->value(), 4e-8);
    EXPECT_EQ(o.holdoff->box->text(), "40 ns");
    quiet([&] {
        // The field holds the level at the signal source, the cell the level after the attenuator:
        // 2 V / 10 = 0.2 V. The attenuation has to be set first, because changing it rescales a
        // level already entered.
        ch(0).advanced_settings->attenuation->set_value(10);
        o.level->set_value(2);
    });
    EXPECT_DOUBLE_EQ(cache().get(backend::cell::TRIGGER_LEVEL), 0.2);
    quiet([&] {
        ch(0).advanced_settings->attenuation->set_value(1);  // rescales the level to 0.2 V
        // At an attenuation of 1 nothing is divided, so 20 V meets the limit of 0.95 V at the
        // instrument.
        o.level->set_value(20);
    });
    EXPECT_DOUBLE_EQ(cache().get(backend::cell::TRIGGER_LEVEL), 0.95);
    // Changing one setting must leave the level and holdoff cells as they were.
    quiet([&] { o.edge->direction->setCurrentIndex(1); });
    EXPECT_EQ(cache().get(backend::cell::TRIGGER_EDGE), 1);
    EXPECT_DOUBLE_EQ(cache().get(backend::cell::TRIGGER_LEVEL), 0.95);
    EXPECT_DOUBLE_EQ(cache().get(backend::cell::TRIGGER_HOLDOFF), 4e-8);

    // Channel 1's attenuation in dB keeps what the instrument sees.
    quiet([&] { o.level->set_value(0.1); });
    // For voltages 20 dB is a factor of 10, so the field goes from 0.1 to 1.0 V while the cell
    // stays at 0.1 V.
    quiet([&] { ch(0).advanced_settings->attenuation->deserialize("20 dB"); });
    EXPECT_DOUBLE_EQ(o.level->value(), 1.0);
    EXPECT_DOUBLE_EQ(cache().get(backend::cell::TRIGGER_LEVEL), 0.1);
}

TEST_F(PanelsTest, TheTriggerModelAndThePanelShowTheSameSettings) {
    // A change made elsewhere (a drag on the display writes the model) shows
    // in the fields and reaches the instrument's cells.
    quiet([&] { gui.trigger.set_holdoff(1e-6); });
    EXPECT_EQ(trig().options->holdoff->value(), 1e-6);
    EXPECT_EQ(cache().get(backend::cell::TRIGGER_HOLDOFF), 1e-6);
    // Beyond the field's bounds: clamped, and the model follows the field.
    quiet([&] { gui.trigger.set_holdoff(1.0); });
    // The upper bound is 21 μs. The clamped value has to return to the model, or the model and the
    // field would disagree about the holdoff in force.
    EXPECT_EQ(trig().options->holdoff->value(), 2.1e-5);
    EXPECT_EQ(gui.trigger.state().holdoff, 2.1e-5);
    EXPECT_EQ(cache().get(backend::cell::TRIGGER_HOLDOFF), 2.1e-5);
    // Typing goes the other way.
    quiet([&] { trig().options->level->set_value(0.125); });
    EXPECT_EQ(gui.trigger.state().level, 0.125);
    quiet([&] { trig().options->edge->direction->setCurrentIndex(1); });
    EXPECT_EQ(gui.trigger.state().edge, 1);
    EXPECT_EQ(cache().get(backend::cell::TRIGGER_EDGE), 1);
}

TEST(TriggerModel, TellsSubscribersOfRealChangesOnly) {
    TriggerModel model;
    std::vector<TriggerState> seen;
    // Each notification carries the whole state, not just the changed member. The handle is what
    // later ends the subscription.
    const int handle = model.subscribe([&](const TriggerState& s) { seen.push_back(s); });
    model.set_level(0.2);
    model.set_level(0.2);  // unchanged: nobody is told
    model.set_edge(1);
    model.set_holdoff(1e-6);
    // Four calls but three entries, as the repeated 0.2 adds none. The size is asserted first
    // because the lines below index the vector.
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].level, 0.2);
    EXPECT_EQ(seen[1].edge, 1);
    EXPECT_EQ(seen[2].holdoff, 1e-6);
    model.unsubscribe(handle);
    model.set_level(0.3);
    EXPECT_EQ(seen.size(), 3u);
}

TEST_F(PanelsTest, ChannelOneCdfRangeAppliesInPowerUserModeOnly) {
    auto& pu = *trig().pu_options;
    // Reads the limits from the cache, not from the fields, since the point is whether an edit
    // gets that far.
    auto window1 = [&] {
        return std::pair{cache().get(backend::cell::acq_low(0)), cache().get(backend::cell::acq_high(0))};
    };
    quiet([&] { ch(0).settings->offset->set_value(0); });
    const auto before = window1();
    quiet([&] { pu.low->set_value(-0.5); });
    EXPECT_EQ(window1(), before);
    quiet([&] { gui.set_power_user(true); });
    EXPECT_EQ(window1(), before);  // not re-sent by the switch itself
    // An edit made in power-user mode is sent, together with the upper limit the field already
    // holds, 1.0.
    quiet([&] { pu.low->set_value(-0.4); });
    EXPECT_EQ(window1(), (std::pair{-0.4, 1.0}));
    quiet([&] {
        // A range of 3 mV is too narrow and is widened evenly about its middle: 0.2015 ± 0.0065
        // gives 0.195 to 0.208.
        pu.low->set_value(0.2);
        pu.high->set_value(0.203);
    });
    EXPECT_NEAR(window1().first, 0.195, 1e-12);
    EXPECT_NEAR(window1().second, 0.208, 1e-12);
    EXPECT_EQ(trig().width(), 360);
}

TEST(AcquisitionStatus, TextsForEachState) {
    using acquisition::State;
    // Rates are in Mtrig/s. The sampling time is nmin / r in μs: 100 / 0.5 = 200 μs, and 3278 / 15
    // = 218.53 μs. When triggered, the rate picks its own prefix, while the waiting state keeps
    // Mtrig/s, so 0.001 reads 0.00. A rate of zero gives an infinite time, which is printed as
    // inf. The source turns from source-limited to holdoff-limited between 15 and 16.5 of a
    // possible 20.
    struct Case {
        State state;
        double r, r_max, nmin;
        const char *rate, *source, *tau;
    };
    const Case cases[] = {
        {State::trigd, 0.5, 20, 100, "Rate: 500.00 ktrig/s", "Source-Limited", "Sampling τ: 200.00 μs"},
        {State::trigd, 0.0005, 20, 100, "Rate: 500.00 trig/s", "Source-Limited", "Sampling τ: 200.00 ms"},
        {State::trigd, 15, 20, 3278, "Rate: 15.00 Mtrig/s", "Source-Limited", "Sampling τ: 218.53 μs"},
        {State::trigd, 16.5, 20, 3278, "Rate: 16.50 Mtrig/s", "Holdoff-Limited", "Sampling τ: 198.67 μs"},
        {State::wait, 2, 20, 100, "Rate: 2.00 Mtrig/s", "Free-Running", "Sampling τ: 50.00 μs"},
        {State::wait, 0.001, 20, 3278, "Rate: 0.00 Mtrig/s", "Free-Running", "Sampling τ: 3278.00 ms"},
        {State::wait, 0, 20, 3278, "Rate: 0.00 Mtrig/s", "Free-Running", "Sampling τ: inf ms"},
        {State::stop, 5, 20, 100, "Rate: 0 trig/s", "Stopped", "Sampling τ: N/A"},
        // No sampler at work: the last rate it wrote is not shown as live.
        {State::idle, 20, 20, 100, "Rate: N/A", "Nothing to measure", "Sampling τ: N/A"},
        {State::no_answer, 20, 20, 100, "Rate: N/A", "Waiting for the instrument", "Sampling τ: N/A"},
        {State::link_lost, 20, 20, 100, "Rate: N/A", "Instrument not answering", "Sampling τ: N/A"},
        {State::stalled, 20, 20, 100, "Rate: N/A", "Sampler not responding", "Sampling τ: N/A"},
        {State::ended, 20, 20, 100, "Rate: N/A", "Sampler process ended", "Sampling τ: N/A"},
    };
    for (const Case& c : cases) {
        const auto t = acquisition::status_texts(c.state, true, c.r, c.r_max, c.nmin);
        EXPECT_EQ(t.rate.toStdString(), c.rate);
        EXPECT_EQ(t.source.toStdString(), c.source);
        EXPECT_EQ(t.tau.toStdString(), c.tau);
    }
    // The argument is in μs, so 0.5 comes out as 500 ns.
    EXPECT_EQ(acquisition::format_tau(0.5).toStdString(), "500.00 ns");
    EXPECT_EQ(acquisition::status_texts(State::wait, false, 1, 1, 1).background, "#7F6F00");
    EXPECT_EQ(acquisition::status_texts(State::stop, false, 1, 1, 1).status, "STOP");
}

TEST_F(PanelsTest, ClickingTheStatusStartsAndStops) {
    auto& h = *gui.topbar->acq->header;
    gui.api->stop();
    h.update();
    EXPECT_EQ(h.status_label->text(), "STOP");
    EXPECT_EQ(h.info_label->text(), "Click to start.");
    // One press event serves both labels. sendEvent() delivers it before returning, so the result
    // can be checked on the next line.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QApplication::sendEvent(h.status_label, &press);
    EXPECT_FALSE(gui.api->is_stopped());
    EXPECT_EQ(h.state(), acquisition::State::wait);
    h.update();
    EXPECT_EQ(h.status_label->text(), "WAIT");  // until the sampler reports a trigger
    QApplication::sendEvent(h.info_label, &press);
    EXPECT_TRUE(gui.api->is_stopped());
    quiet([&] { gui.set_power_user(true); });
    // isHidden() tells whether the widget itself was hidden, so the check does not depend on the
    // window being on screen.
    EXPECT_TRUE(h.info_label->isHidden());
    EXPECT_FALSE(h.sampling_timescale->isHidden());
}

TEST_F(PanelsTest, TopbarSectionRoundTrip) {
    quiet([&] {
        trig().options->level->set_value(0.25);
        tb().options->base->select("2 ns/div");
    });
    const json section = gui.topbar->serialize();
    EXPECT_EQ(section["trigger"]["level"], 0.25);
    EXPECT_EQ(section["trigger"]["pu"]["low"], -1.0);
    EXPECT_EQ(section["timebase"]["base"], "2 ns/div");
    EXPECT_EQ(section.begin().key(), "acq");
    // Both settings are moved away from the saved values first, so finding them again proves that
    // the section restored them. The rest of the document describes the current state, and only
    // the top bar section is replaced.
    quiet([&] {
        trig().options->level->set_value(0);
        tb().options->base->select("100 ps/div");
        json document = settings_document(gui);
        document["topbar"] = section;
        apply_settings(gui, document);
    });
    EXPECT_EQ(trig().options->level->value(), 0.25);
    EXPECT_EQ(gui.timebase.state().hdiv, 2000);
}

// Builds the window with a sampler process at work. SetUp() replaces the inherited one instead of
// extending it, so build() runs once, with the sampler.
class WithSampler : public PanelsTest {
protected:
    void SetUp() override { build(true); }
};

TEST_F(WithSampler, SettingsReachTheRunningSamplerAndRestartTheSweep) {
    // A complete sweep must exist first, or the drop below 1 further down would prove nothing.
    ASSERT_TRUE(zn::testing::wait_until([&] { return gui.api->n_sweeps() >= 1; }));
    quiet([&] { tb().options->base->select("1 ns/div"); });
    // The base changes only the spacing: still 12 * 16 + 1 points, now starting at 15 - 6 = 9 ns.
    EXPECT_EQ(cache().T(), 193);
    EXPECT_NEAR(cache().time(0), 9, 1e-9);
    EXPECT_LT(gui.api->n_sweeps(), 1);  // the count restarts with the new axis
    auto r = gui.api->update();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->start, 0);  // a full re-read
    EXPECT_EQ(r->m, 193);

    ASSERT_TRUE(zn::testing::wait_until([&] { return cache().n(0, 140) > 0; }));  // 14 ns: inside (11, 25)
    // Data must exist before the edge changes, so that the full re-read from 0 and the second wait
    // concern new samples and not the first ones.
    quiet([&] { trig().options->edge->direction->setCurrentIndex(1); });
    EXPECT_EQ(cache().get(backend::cell::TRIGGER_EDGE), 1);
    r = gui.api->update();
    ASSERT_TRUE(r);
    EXPECT_EQ(r->start, 0);
    // The sampler takes the new edge and measures again from where it was.
    ASSERT_TRUE(
        zn::testing::wait_until([&] { return cache().n(0, 140) > 0 && cache().get(backend::cell::TRIGGERING) == 1; }));
    // Falling edge at level 0: channel 1 is centred on -0.5 sin(2 pi t).
    const double t = cache().time(140);
    // Times in the cache are in ns, so this is a 1 GHz sine. The tolerance leaves room for noise
    // in a trace that is still being measured.
    EXPECT_NEAR(cache().stat(0, 140, backend::stat::TRACE), -0.5 * std::sin(2 * M_PI * t), 0.1);
}

TEST_F(WithSampler, AKilledSamplerIsShownAndTheDisplayFollowsTheAxis) {
    auto& h = *gui.topbar->acq->header;
    // Waiting for the running state makes sure that the process is up before it is killed.
    ASSERT_TRUE(zn::testing::wait_until([&] { return gui.api->health() == backend::SamplerHealth::running; }));
    h.update();
    EXPECT_NE(h.status_label->text(), "ENDED");
    ::kill(gui.api->sampler_pid(), SIGKILL);
    // The header notices the death only when updated, so the condition itself has to call update()
    // on each try.
    ASSERT_TRUE(zn::testing::wait_until([&] {
        quiet([&] { h.update(); });
        return h.state() == acquisition::State::ended;
    }));
    EXPECT_EQ(h.status_label->text(), "ENDED");
    EXPECT_EQ(h.sr->text(), "Rate: N/A");
    EXPECT_EQ(h.source->text(), "Sampler process ended");
    EXPECT_EQ(gui.screen->current_notice(), Screen::Notice::sampler_ended);
    EXPECT_EQ(gui.screen->notice_lines(Screen::Notice::sampler_ended),
              QStringList{"Acquisition stopped: sampler process ended"});
    // Clicking cannot start what is gone.
    h.toggle_running();
    EXPECT_EQ(h.state(), acquisition::State::ended);
    // A new axis still reaches the display (the data moves with it), so the
    // plot never keeps an axis the timebase no longer shows.
    quiet([&] { tb().options->base->select("1 ns/div"); });
    // The new axis is handed over once, without a sampler. The second call returns nothing because
    // nothing has changed since.
    const auto r = quiet([&] { return gui.api->update(); });
    ASSERT_TRUE(r);
    EXPECT_EQ(r->m, 193);
    EXPECT_FALSE(quiet([&] { return gui.api->update(); }));
}

TEST_F(PanelsTest, ARefusedPositionIsSaidBesideTheFieldAndTheFieldShowsWhatIsInForce) {
    UnitInput& position = *tb().options->position;
    const double before = gui.timebase.state().position;
    const QString shown = position.box->text();
    // 1e15 ns from zero, the points 6.25 ps apart round onto each other.
    position.box->setText("1000000000000000");
    // The text is a valid number, so it parses and is refused only by the axis check. Near 1e15
    // neighbouring doubles are 0.125 apart, far more than the step of 0.00625 ns. The field then
    // goes back to the position in force.
    quiet([&] { position._handle_edit(); });
    EXPECT_EQ(gui.timebase.state().position, before);
    EXPECT_EQ(position.box->text(), shown);
    EXPECT_FALSE(position.problem->isHidden());
    EXPECT_EQ(position.problem->text(), "time axis must be finite and ascending");
    position.box->setText("1.2.3 ns");
    // Here the text itself cannot be read, so unlike the refusal above it stays in the box.
    quiet([&] { position._handle_edit(); });
    EXPECT_EQ(position.problem->text(), "\"1.2.3 ns\" is not a value");
    EXPECT_EQ(position.box->text(), "1.2.3 ns");  // kept, to be mended
    position.box->setText("20 ns");
    // An accepted entry must also clear the message left by the one before.
    quiet([&] { position._handle_edit(); });
    EXPECT_DOUBLE_EQ(gui.timebase.state().position, 20e-9);
    EXPECT_TRUE(position.problem->isHidden());
}

TEST_F(PanelsTest, AnAxisOutsideTheUsableDelaysIsExplained) {
    gui.api->run();
    // The axis covers 1.5 ± 0.6 ns, which is 0.9 to 2.1 ns, and the usable delays begin at 11 ns.
    quiet([&] { gui.timebase.set_position(1.5e-9); });  // the whole axis lies before the earliest delay
    EXPECT_FALSE(gui.api->axis_measurable());
    EXPECT_EQ(gui.screen->current_notice(), Screen::Notice::nothing_to_measure);
    const QStringList lines = gui.screen->notice_lines(Screen::Notice::nothing_to_measure);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0], "No point of this time axis can be measured:");
    EXPECT_EQ(lines[1], "usable delays lie between 11 ns and 25 ns");
    // The panel does not show the last trigger rate as live meanwhile.
    auto& h = *gui.topbar->acq->header;
    h.update();
    EXPECT_EQ(h.status_label->text(), "IDLE");
    EXPECT_EQ(h.sr->text(), "Rate: N/A");
    gui.api->stop();  // stopped: nothing is expected to be drawn
    EXPECT_EQ(gui.screen->current_notice(), Screen::Notice::none);
    gui.api->run();
    // Around 15 ns the axis spans 14.4 to 15.6 ns, inside the usable range, so the notice goes
    // although acquisition is running again.
    quiet([&] { gui.timebase.set_position(15e-9); });
    EXPECT_EQ(gui.screen->current_notice(), Screen::Notice::none);
    h.update();
    EXPECT_NE(h.status_label->text(), "IDLE");
}

}  // namespace
}  // namespace zn::gui
