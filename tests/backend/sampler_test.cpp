/*
 * Steps a Sampler by hand, one `_collect_sample` or `loop_pass` at a time, and checks what ends up
 * in the cache, the events and the log. The fixture gives the sampler a scripted instrument and
 * keeps a raw pointer to it, so a test fills the axis and cache cells, scripts an answer or an
 * error, makes the call and then reads both sides. Requests such as auto setup arrive as events,
 * which the loop pass clears once it has dealt with them. The last test uses DummyScope instead,
 * to check auto setup against a simulated signal.
 */
#include "backend/sampler.h"

#include "backend/dummy.h"
#include "cache_fixture.h"

#include "core/log.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace zn::backend {
namespace {

// An instrument whose answers the test scripts; it records what it was asked.
class ScriptedScope : public Instrument {
public:
    ScriptedScope() { _offsets.assign(4, 0); }
    double trigger_level() const override { return level; }
    void set_trigger_level(double v) override { level = v; }
    std::string trigger_edge() const override { return edge; }
    void set_trigger_edge(const std::string& e) override { edge = e; }
    double trigger_holdoff() const override { return holdoff; }
    void set_trigger_holdoff(double ns) override { holdoff = ns; }
    void set_fast_mode(bool on) override { fast = on; }
    void set_nmin(double a, double b, double c) override { nmin = {a, b, c}; }
    // The call is counted and its delays recorded before the hook runs, so an attempt that throws
    // still counts. Triggered answers are centred on 0.1 and free-running ones on 0.0, which lets
    // a test tell from the trace value which path supplied the point.
    CdfSet get_cdf(double delay, std::span<const ChannelBounds>, std::optional<double> next) override {
        ++triggered_calls;
        last_delay = delay;
        last_next = next;
        if (on_get_cdf) on_get_cdf();
        if (no_trigger) throw NoTriggerError();
        return answer(0.1);
    }
    CdfSet get_cdf_unsync(std::optional<std::span<const ChannelBounds>>) override {
        ++free_calls;
        // The hook may also return normally, in which case the answer follows; the auto setup test
        // uses this to fail once and then succeed.
        if (unsync_error) unsync_error();
        return answer(0.0);
    }
    void calibrate_timebase() override {
        // Counted before the failure, so `calibrations` is the number of attempts, not of
        // successes.
        ++calibrations;
        if (calibration_fails) throw LinkError(LinkFault::rejected, "no answer");
    }
    void dfu(std::span<double>) override { throw std::runtime_error("not supported"); }
    void reset_settings() override {}

    // Three points per channel, centred on `centre`; with nan_fit, four
    // points at one voltage, on which the fit of the trace value gives NaN.
    CdfSet answer(double centre) const {
        CdfSet s;
        s.channels = 4;
        s.m = nan_fit ? 4 : 3;
        for (int c = 0; c < 4; ++c) {
            if (nan_fit) {
                s.v.insert(s.v.end(), {centre, centre, centre, centre});
                s.cdf.insert(s.cdf.end(), {0.2, 0.3, 0.7, 0.8});
            } else {
                // Around centre 0.1 this gives 0, 0.1 and 0.2 V with CDF 0, 0.5 and 1: the median
                // is the centre, and each step has density 0.5 / 0.1 = 5.
                s.v.insert(s.v.end(), {centre - 0.1, centre, centre + 0.1});
                s.cdf.insert(s.cdf.end(), {0.0, 0.5, 1.0});
            }
        }
        s.trigger_rate = 12.5;
        return s;
    }

    double level = 0, holdoff = 50;
    std::string edge = "rising";
    bool fast = false, no_trigger = false, calibration_fails = false, nan_fit = false;
    std::vector<double> nmin;
    int triggered_calls = 0, free_calls = 0, calibrations = 0;
    double last_delay = NAN;
    std::optional<double> last_next;
    std::function<void()> on_get_cdf, unsync_error;
};

class SamplerTest : public ::testing::Test {
protected:
    LogCapture log;  // first member: captures from the fixture's construction on
    void SetUp() override {
        auto s = std::make_unique<ScriptedScope>();
        // The pointer must be taken before the move below empties `s`; it stays usable as long as
        // the sampler keeps the instrument.
        scope = s.get();
        sampler.attach_views(fx.cache, fx.events, std::move(s));
        sampler.idle_pause = std::chrono::duration<double>(0);
        // Lower end of the delay window; the tests use 12 ns and up for points that should be
        // measured.
        cache().set(cell::EARLIEST_DELAY, 11);
        for (int c = 0; c < 4; ++c) cache().set(cell::enabled(c), 1);
    }
    // Tests write cells through this const reference: constness covers the view object, not the
    // values behind it.
    const SampleCache& cache() const { return fx.cache; }
    // Leaves the sweep index and the old statistics alone, so a test that changes the axis midway
    // resets those itself.
    void set_axis(const std::vector<double>& ts) {
        cache().set(cell::T, static_cast<double>(ts.size()));
        for (std::size_t j = 0; j < ts.size(); ++j) cache().set(cell::time(static_cast<int>(j)), ts[j]);
    }

    // Declared before the sampler and so destroyed after it: the sampler works on this cache and
    // these events until it is gone.
    testing::CacheFixture fx;
    Sampler sampler{std::nullopt, "unused", "unused", 4};
    ScriptedScope* scope = nullptr;
};

TEST_F(SamplerTest, DelayWindowIsOpenAtBothEnds) {
    struct Case {
        double earliest, t;
        bool measured;
    };
    const Case cases[] = {
        {11, 11.0, false}, {11, 11.001, true}, {11, 24.999, true}, {11, 25.0, false},
        {11, 6.0, false},  {5, 6.0, true},     {5, 5.0, false},
    };
    for (const Case& c : cases) {
        cache().set(cell::EARLIEST_DELAY, c.earliest);
        // The second point keeps the sweep from wrapping, so moving on shows as index 1, whether
        // the first point was measured or skipped.
        set_axis({c.t, 30});
        cache().set(cell::SWEEP_INDEX, 0);
        // 7 matches neither outcome: a measured point must end with 3, and a skipped one must be
        // cleared to 0 rather than keep its old count.
        for (int ch = 0; ch < 4; ++ch) cache().stat(ch, 0, stat::N) = 7;  // stale data
        const int calls = scope->triggered_calls;
        sampler._collect_sample();
        EXPECT_EQ(scope->triggered_calls - calls, c.measured ? 1 : 0) << c.t;
        EXPECT_EQ(cache().n(0, 0), c.measured ? 3 : 0) << c.t;
        EXPECT_EQ(cache().sweep_index(), 1);
    }
}

TEST_F(SamplerTest, WritesThePointAndWrapsTheSweep) {
    set_axis({12, 13, 14});
    cache().set(cell::enabled(2), 0);
    // Index 2 is the last of three points, so one call covers both the measurement at 14 and the
    // wrap to 0 with its sweep count.
    cache().set(cell::SWEEP_INDEX, 2);
    sampler._collect_sample();
    EXPECT_EQ(scope->last_delay, 14);
    ASSERT_TRUE(scope->last_next);
    EXPECT_EQ(*scope->last_next, 12);  // the last point prepares the first
    EXPECT_EQ(cache().sweep_index(), 0);
    EXPECT_EQ(cache().get(cell::SWEEP_COUNT), 1);
    EXPECT_EQ(cache().get(cell::TRIGGERING), 1);
    EXPECT_EQ(cache().get(cell::TRIGGER_RATE), 12.5);
    EXPECT_EQ(cache().n(0, 2), 3);
    EXPECT_NEAR(cache().stat(0, 2, stat::TRACE), 0.1, 1e-12);
    // Channel 2, point 2, middle sample: the centre voltage of the scripted answer.
    EXPECT_EQ(cache().at(plane::V, 2, 2, 1), 0.1);  // disabled: slot written...
    EXPECT_EQ(cache().n(2, 2), 0);                  // ...but no count
    EXPECT_DOUBLE_EQ(cache().at(plane::PDF, 0, 2, 0), 5.0);
    EXPECT_DOUBLE_EQ(cache().stat(0, 2, stat::PDF_MAX), 5.0);
}

// The triggered call throws and the sampler asks for a free-running measurement within the same
// call. The trace of 0.0 instead of 0.1 proves where the data came from, and the sweep advances as
// usual.
TEST_F(SamplerTest, NoTriggerFallsBackToFreeRunning) {
    set_axis({12, 13});
    scope->no_trigger = true;
    sampler._collect_sample();
    EXPECT_EQ(scope->free_calls, 1);
    EXPECT_EQ(cache().get(cell::TRIGGERING), 0);
    EXPECT_NEAR(cache().stat(0, 0, stat::TRACE), 0.0, 1e-12);
    EXPECT_EQ(cache().sweep_index(), 1);
}

TEST_F(SamplerTest, FailuresKeepOrSkipThePointAsTheirKindSays) {
    struct Case {
        std::function<void()> fail;
        const char* log;
        int index_after;
    };
    // An index of 0 afterwards means the same point is tried again, 1 means it is given up. Only
    // the delay underflow gives up, and it does so without logging; the other failures keep the
    // point. The two numbers attached to the data length fault reappear in its message as 10/20.
    const Case cases[] = {
        {[] {
             throw LinkError(LinkFault::data_length, "Incorrect data length!", {10, 20});
         },
         "[INFO] Incorrect data length (10/20), retrying.\n", 0},
        {[] { throw LinkError(LinkFault::sentry_missing, "Vizova not found!"); },
         "[INFO] Communication sentry not found, retrying.\n", 0},
        {[] { throw LinkError(LinkFault::prefix_length, "Incorrect prefix length!", {4}); },
         "[INFO] Incorrect frame header, retrying.\n", 0},
        {[] { throw LinkError(LinkFault::malformed_header, "Malformed frame header!"); },
         "[INFO] Incorrect frame header, retrying.\n", 0},
        {[] { throw LinkError(LinkFault::delay_underflow, "D110000 0: ERR Delay underflow (expected OK D)"); }, "", 1},
        {[] { throw LinkError(LinkFault::rejected, "garbled"); }, "Uncaught error: garbled\n", 0},
        {[] { throw MalformedNumberError("invalid number: 'x'"); }, "Unknown error: invalid number: 'x'\n", 0},
    };
    for (const Case& c : cases) {
        set_axis({12, 13});
        // The underflow case leaves the index at 1, so each case has to start again from 0.
        cache().set(cell::SWEEP_INDEX, 0);
        cache().stat(0, 0, stat::N) = 0;
        scope->on_get_cdf = c.fail;
        // Empties the capture, so that the next `take` returns only what this one call logged.
        log.take();
        sampler._collect_sample();
        EXPECT_EQ(log.take(), c.log);
        EXPECT_EQ(cache().sweep_index(), c.index_after) << c.log;
        EXPECT_EQ(cache().n(0, 0), 0);
    }
    // A no-trigger error in the fallback itself is reported and the point kept.
    scope->on_get_cdf = nullptr;
    // With the hook cleared, the triggered call reaches `no_trigger` and the sampler goes on to
    // the fallback, which now fails too.
    scope->no_trigger = true;
    scope->unsync_error = [] { throw NoTriggerError(); };
    log.take();
    sampler._collect_sample();
    EXPECT_NE(log.take().find("Unknown error: No trigger"), std::string::npos);
    EXPECT_EQ(cache().sweep_index(), 0);
}

TEST_F(SamplerTest, DiscardsAPointWhenTheGuiRewroteTheCache) {
    set_axis({12, 13});
    // Raising the event from inside the measurement imitates a write that arrives while the
    // instrument is busy. The finished answer is dropped: no count is written and the index stays,
    // so the point is still to be taken.
    scope->on_get_cdf = [this] { fx.events.shm_write_event.set(); };
    sampler._collect_sample();
    EXPECT_EQ(cache().n(0, 0), 0);
    EXPECT_EQ(cache().sweep_index(), 0);
}

TEST_F(SamplerTest, RetakesAPointWhoseFitGaveNan) {
    set_axis({12, 13, 14, 15});
    // The sweep stands at point 1, but channel 1 has a NaN trace at point 3. The sampler goes
    // there first and asks for delay 15, then carries on from that point, which wraps to 0 instead
    // of returning to 1.
    cache().set(cell::SWEEP_INDEX, 1);
    cache().stat(1, 3, stat::N) = 5;
    cache().stat(1, 3, stat::TRACE) = NAN;
    log.take();
    sampler._collect_sample();
    EXPECT_EQ(log.take(), "Retaking nan 3\n");
    EXPECT_EQ(scope->last_delay, 15);
    EXPECT_FALSE(std::isnan(cache().stat(1, 3, stat::TRACE)));

    // A NaN the sampler writes itself is taken again on the next call.
    scope->nan_fit = true;
    sampler._collect_sample();  // index 0 (after the wrap)
    scope->nan_fit = false;
    // Asserted because without a NaN in place the retake below would prove nothing.
    ASSERT_TRUE(std::isnan(cache().stat(0, 0, stat::TRACE)));
    log.take();
    sampler._collect_sample();
    EXPECT_EQ(log.take(), "Retaking nan 0\n");
    EXPECT_FALSE(std::isnan(cache().stat(0, 0, stat::TRACE)));
}

TEST_F(SamplerTest, CalibratesAtMostEveryHalfSecond) {
    set_axis({12, 13});
    // Backdating by a second makes a calibration due. The first call performs it and renews the
    // time, so the second call, coming right after, does not.
    sampler._last_cal = Sampler::Clock::now() - std::chrono::seconds(1);
    sampler._collect_sample();
    sampler._collect_sample();
    EXPECT_EQ(scope->calibrations, 1);
    scope->calibration_fails = true;
    sampler._last_cal = Sampler::Clock::now() - std::chrono::seconds(1);
    log.take();
    sampler._collect_sample();
    EXPECT_EQ(log.take(), "[INFO] Calibration failed, skipping: no answer\n");
    log.take();
    sampler._collect_sample();  // the failure left the time unchanged: tries again
    log.take();
    // One success and two failed attempts.
    EXPECT_EQ(scope->calibrations, 3);
}

TEST_F(SamplerTest, LoopAppliesSettingsServesRequestsAndCloses) {
    cache().set(cell::TRIGGER_LEVEL, 0.2);
    cache().set(cell::TRIGGER_EDGE, 1);
    // The cache holds seconds and the instrument takes nanoseconds: 1e-6 becomes 1000.
    cache().set(cell::TRIGGER_HOLDOFF, 1e-6);
    cache().set(cell::NMIN, 165);
    cache().set(cell::NMAX, 1e8);
    cache().set(cell::K, 40);
    fx.events.update_event.set();
    fx.events.dfu_event.set();
    log.take();
    EXPECT_TRUE(sampler.loop_pass());
    EXPECT_EQ(log.take(), "[ERROR] DFU failed! not supported\n");
    EXPECT_FALSE(fx.events.update_event.is_set());
    EXPECT_FALSE(fx.events.dfu_event.is_set());
    // The refused update is reported through this status cell as well as the log, and the loop
    // pass still returns true.
    EXPECT_EQ(cache().get(cell::UPDATE_STATUS), -2);
    EXPECT_EQ(scope->level, 0.2);
    EXPECT_EQ(scope->edge, "falling");
    EXPECT_DOUBLE_EQ(scope->holdoff, 1000);
    // The order is NMIN, NMAX, K.
    EXPECT_EQ(scope->nmin, (std::vector<double>{165, 1e8, 40}));
    // Stopped: no measurement.
    set_axis({12, 13});
    EXPECT_TRUE(sampler.loop_pass());
    EXPECT_EQ(scope->triggered_calls, 0);
    cache().set(cell::RUN, 1);
    EXPECT_TRUE(sampler.loop_pass());
    EXPECT_EQ(scope->triggered_calls, 1);
    // A false return is the signal to leave the loop.
    fx.events.close_event.set();
    EXPECT_FALSE(sampler.loop_pass());
}

TEST_F(SamplerTest, RestsAfterAPassThatCouldMeasureNothing) {
    sampler.empty_pass_pause = std::chrono::milliseconds(150);
    struct Case {
        const char* why;
        std::vector<double> axis;
        bool rests;
    };
    const Case cases[] = {
        {"every point before the earliest delay", {1, 2, 3}, true},
        {"every point beyond the holdoff limit", {30, 40, 50}, true},
        {"one point measurable", {1, 12, 40}, false},
    };
    for (const Case& c : cases) {
        set_axis(c.axis);
        cache().set(cell::SWEEP_INDEX, 0);
        const auto start = Sampler::Clock::now();
        // The clock spans as many calls as there are points, so the rest is counted wherever in
        // the pass it falls. A single measurable point, 12 in the last case, is enough to avoid
        // it.
        for (std::size_t k = 0; k < c.axis.size(); ++k) sampler._collect_sample();  // one whole pass
        const auto took = Sampler::Clock::now() - start;
        EXPECT_EQ(cache().sweep_index(), 0) << c.why;
        if (c.rests) {
            EXPECT_GE(took, std::chrono::milliseconds(150)) << c.why;
        } else {
            EXPECT_LT(took, std::chrono::milliseconds(150)) << c.why;
        }
    }
}

TEST_F(SamplerTest, AutoSetupSurvivesLinkFaults) {
    cache().set(cell::NMIN, 165);
    cache().set(cell::NMAX, 1e8);
    cache().set(cell::K, 40);
    // One bad frame: the second attempt serves the request.
    int failures = 1;
    // Throws on the first call only: `failures` is 1 then, and 0 or less on later calls.
    scope->unsync_error = [&] {
        if (failures-- > 0) throw LinkError(LinkFault::sentry_missing, "Vizova not found!");
    };
    fx.events.auto_setup_event.set();
    EXPECT_TRUE(sampler.loop_pass());
    EXPECT_FALSE(fx.events.auto_setup_event.is_set());
    // The free-running CDF rises from 0 at -0.1 V to 0.5 at 0 V; 0.1 is a fifth of the way, giving
    // -0.1 + 0.02 = -0.08.
    EXPECT_DOUBLE_EQ(cache().get(cell::auto_q10(0)), -0.08);
    EXPECT_EQ(scope->free_calls, 2);

    // A link that keeps failing: the request is answered with no result, the
    // sampling settings are restored, and the sampler goes on.
    scope->unsync_error = [] { throw LinkError(LinkFault::sentry_missing, "Vizova not found!"); };
    fx.events.auto_setup_event.set();
    log.take();
    EXPECT_TRUE(sampler.loop_pass());
    EXPECT_EQ(log.take(), "[ERROR] Auto setup failed: Vizova not found!\n");
    EXPECT_FALSE(fx.events.auto_setup_event.is_set());
    for (int c = 0; c < 4; ++c) {
        // NaN replaces the -0.08 of the first request, so an old result cannot pass for a new one.
        EXPECT_TRUE(std::isnan(cache().get(cell::auto_q10(c))));
        EXPECT_TRUE(std::isnan(cache().get(cell::auto_q90(c))));
    }
    EXPECT_EQ(scope->nmin, (std::vector<double>{165, 1e8, 40}));
    // Two calls from the first request plus three here: the sampler gives up after the third
    // failed attempt.
    EXPECT_EQ(scope->free_calls, 5);
    EXPECT_TRUE(sampler.loop_pass());
}

TEST(SamplerAutoSetup, WritesTheTenAndNinetyPercentPointsAndRestoresSettings) {
    testing::CacheFixture fx;
    Sampler sampler(std::nullopt, "unused", "unused", 4);
    auto scope = std::make_unique<DummyScope>(11);
    scope->simulate_timing = false;
    DummyScope* dummy = scope.get();
    sampler.attach_views(fx.cache, fx.events, std::move(scope));
    fx.cache.set(cell::NMIN, 3278);
    fx.cache.set(cell::NMAX, 1e8);
    fx.cache.set(cell::K, 40);
    fx.events.auto_setup_event.set();
    EXPECT_TRUE(sampler.loop_pass());  // served although acquisition is stopped
    EXPECT_FALSE(fx.events.auto_setup_event.is_set());
    // 0.4755 is 0.5 sin 72°, where the CDF of a sine of amplitude 0.5 reaches 90 %. Channel 1 is
    // expected to swing by 0.2 around 0.2, hence 0.2 - 0.1902.
    EXPECT_NEAR(fx.cache.get(cell::auto_q10(0)), -0.4755, 0.02);
    EXPECT_NEAR(fx.cache.get(cell::auto_q90(0)), 0.4755, 0.02);
    EXPECT_NEAR(fx.cache.get(cell::auto_q10(1)), 0.2 - 0.1902, 0.02);
    // These belong to the NMIN of 3278 and the K of 40 set above, read back after the request was
    // served.
    EXPECT_EQ(dummy->n(), 4096);
    EXPECT_EQ(dummy->k(), 40);
}

}  // namespace
}  // namespace zn::backend
