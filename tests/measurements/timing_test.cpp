// Crossings, period and frequency, edges, pulse width and duty cycle, on
// traces whose answers are worked out by hand.
#include "channel_fixture.h"
#include "core/numeric.h"
#include "measurements/operations.h"
#include "measurements/registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace zn::meas {
namespace {

using namespace testing;

TEST(Crossings, InterpolatedInEachDirectionAndNaNIsNeverAbove) {
    const std::vector<double> t{0, 1, 2, 3};
    EXPECT_EQ(exact_crossings(std::vector<double>{0, 1, 0, 1}, t, 0.5, 1), (std::vector<double>{0.5, 2.5}));
    EXPECT_EQ(exact_crossings(std::vector<double>{0, 1, 0, 1}, t, 0.5, -1), (std::vector<double>{1.5}));
    EXPECT_EQ(exact_crossings(std::vector<double>{0, 2, 0, 0}, t, 0.5, 1), (std::vector<double>{0.25}));
    // Around a NaN sample the interpolated time is NaN, so nothing is found.
    EXPECT_TRUE(exact_crossings(std::vector<double>{0, NAN, 1, 1}, t, 0.5, 1).empty());
    EXPECT_TRUE(exact_crossings(std::vector<double>{1, NAN, 1, 1}, t, 0.5, -1).empty());
    EXPECT_TRUE(exact_crossings(std::vector<double>{}, std::vector<double>{}, 0, 1).empty());
}

// A +-1 square wave, 10 samples a period (0.1 ns apart), `high` samples up,
// starting high; `edit` changes samples before it is measured.
MeasuredChannel square(int periods, int high, const std::function<void(std::vector<double>&)>& edit = {}) {
    std::vector<double> y(static_cast<std::size_t>(10 * periods));
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = static_cast<int>(i % 10) < high ? 1.0 : -1.0;
    if (edit) edit(y);
    return instrument_trace(axis(y.size(), 0.1), y);
}

struct PeriodCase {
    const char* name;
    MeasuredChannel channel;
    double period_s;
};

TEST(Period, WholePeriodsMissedCrossingsAndNoiseDoubleCrossings) {
    const auto sine = instrument_trace(
        axis(530, 0.01), sampled(axis(530, 0.01), [](double t) { return std::sin(2 * std::numbers::pi * t); }));
    const std::vector<PeriodCase> cases = {
        {"sampled sine over 5.3 periods", sine, 1e-9},
        {"square wave", square(6, 5), 1e-9},
        // The third period stays low: a spacing of two periods counts as two.
        {"missed crossing", square(6, 5, [](auto& y) { std::fill(y.begin() + 20, y.begin() + 25, -1.0); }), 1e-9},
        // A dip right after the fourth rising edge: crossings 2 samples apart
        // are dropped; the spacings kept are 10, 10, 8 and 10 samples, each
        // one period of its own.
        {"noise double crossing", square(6, 5, [](auto& y) { y[31] = -1; }), 0.95e-9},
        // One rising edge but two falling ones: the falling ones are used.
        {"falling crossings", square(2, 5), 1e-9},
    };
    for (const PeriodCase& c : cases) {
        EXPECT_NEAR(period(args(c.channel)).val, c.period_s, c.period_s * 1e-9) << c.name;
        EXPECT_NEAR(frequency(args(c.channel)).val, 1 / c.period_s, 1e-9 / c.period_s) << c.name;
    }
    const MeasurementResult r = period(args(sine));
    EXPECT_NEAR(r.p2[0] - r.p1[0], 1.0, 1e-9);  // one period apart, at the mean
    EXPECT_EQ(r.p1[1], r.p2[1]);
}

TEST(Period, FailsWithoutAFullPeriod) {
    const std::vector<std::pair<const char*, MeasuredChannel>> cases = {
        {"one edge", instrument_trace(axis(20, 0.1), sampled(axis(20, 0.1), [](double t) { return t > 1 ? 1. : 0.; }))},
        {"flat", instrument_trace(axis(20, 0.1), std::vector<double>(20, 0.3))},
        {"empty", instrument_trace({}, {})},
        // Crossings two samples apart: noise, not periods.
        {"noise only", square(1, 5, [](auto& y) { y = {-1, 1, -1, 1, -1, -1, -1, -1, -1, -1}; })},
    };
    for (const auto& [name, channel] : cases) {
        for (Evaluate f :
             std::vector<Evaluate>{period, frequency, [](const MeasurementArgs& a) { return duty_cycle(a); }}) {
            try {
                f(args(channel));
                ADD_FAILURE() << name << ": no failure";
            } catch (const MeasurementFailure& e) {
                EXPECT_STREQ(e.what(), "Full period required") << name;
            }
        }
    }
}

// 0 until t = 2 ns, a straight ramp to 1 at 3 ns, then 1 (or the mirror image).
MeasuredChannel ramp(bool falling) {
    const auto t = axis(501, 0.01);
    return instrument_trace(t, sampled(t, [falling](double x) {
                                const double r = std::clamp(x - 2, 0.0, 1.0);
                                return falling ? 1 - r : r;
                            }));
}

TEST(Edges, RiseFallAndSlewRateOfStraightRamps) {
    const auto rising = ramp(false), falling = ramp(true);
    // An 80 % crossing (0 -> 0.9) before the first 20 % one; the edge is the later ramp.
    const auto t = axis(501, 0.01);
    const auto early = instrument_trace(t, sampled(t, [](double x) {
                                            if (x < 1) return 0.5 + 0.4 * x;
                                            if (x < 3) return 0.0;
                                            return std::min(x - 3, 1.0);
                                        }));
    struct Case {
        const char* name;
        const MeasuredChannel& channel;
        Evaluate f;
        double expected;  // s, or V/ns for the slew rate
        double t1;        // ns: where the edge starts
    };
    const std::vector<Case> cases = {
        {"rise 20-80", rising, rise_time_20_80, 0.6e-9, 2.2},
        {"rise 10-90", rising, rise_time_10_90, 0.8e-9, 2.1},
        {"fall 20-80 starts at the upper level", falling, fall_time_20_80, 0.6e-9, 2.2},
        {"fall 10-90", falling, fall_time_10_90, 0.8e-9, 2.1},
        {"80 % crossing before the 20 % one", early, rise_time_20_80, 0.6e-9, 3.2},
        {"slew rate of a rising edge", rising, slew_rate, 1.0, 2.2},
        {"slew rate of a falling-only edge", falling, slew_rate, -1.0, 2.2},
    };
    for (const Case& c : cases) {
        const MeasurementResult r = c.f(args(c.channel));
        EXPECT_NEAR(r.val, c.expected, std::abs(c.expected) * 1e-6) << c.name;
        EXPECT_NEAR(r.p1[0], c.t1, 1e-9) << c.name;
        EXPECT_NEAR(r.p1[1], interp(c.t1, c.channel.times, c.channel.values), 1e-9) << c.name;
    }
}

TEST(Edges, FailureTexts) {
    const auto t = axis(100, 0.01);
    const auto flat = instrument_trace(t, std::vector<double>(100, 0.2));
    const auto empty = instrument_trace({}, {});
    const auto rising = ramp(false);
    const std::vector<std::tuple<const char*, const MeasuredChannel*, Evaluate, std::string>> cases = {
        {"flat rise", &flat, rise_time_20_80, "Edge not found"},
        {"empty rise", &empty, rise_time_10_90, "Edge not found"},
        {"no falling edge", &rising, fall_time_20_80, "Edge not found"},
        {"flat slew rate", &flat, slew_rate, "Edge not found"},
        {"one edge: no pulse", &rising, [](const MeasurementArgs& a) { return pulse_width(a, 1); },
         "Both edges required"},
        {"empty pulse", &empty, [](const MeasurementArgs& a) { return pulse_width(a, 1); }, "No data"},
    };
    for (const auto& [name, channel, f, text] : cases) {
        try {
            f(args(*channel));
            ADD_FAILURE() << name << ": no failure";
        } catch (const MeasurementFailure& e) {
            EXPECT_EQ(e.what(), text) << name;
        }
    }
}

TEST(Pulses, DutyCycleAndPulseWidthOfSquareWaves) {
    const auto thirty = square(6, 3), half = square(6, 5);
    struct Case {
        const char* name;
        const MeasuredChannel& channel;
        Evaluate f;
        double expected;
    };
    const std::vector<Case> cases = {
        {"30 % duty (pos)", thirty, [](const MeasurementArgs& a) { return duty_cycle(a, true); }, 30},
        {"30 % duty (neg)", thirty, [](const MeasurementArgs& a) { return duty_cycle(a, false); }, 70},
        {"30 % width (pos)", thirty, [](const MeasurementArgs& a) { return pulse_width(a, 1); }, 0.3e-9},
        {"30 % width (neg)", thirty, [](const MeasurementArgs& a) { return pulse_width(a, -1); }, 0.7e-9},
        {"symmetric (pos)", half, [](const MeasurementArgs& a) { return duty_cycle(a, true); }, 50},
        {"symmetric (neg)", half, [](const MeasurementArgs& a) { return duty_cycle(a, false); }, 50},
    };
    for (const Case& c : cases) EXPECT_NEAR(c.f(args(c.channel)).val, c.expected, c.expected * 1e-9) << c.name;
    const MeasurementResult w = pulse_width(args(thirty), 1);
    EXPECT_NEAR(w.p1[0], 0.95, 1e-9);  // the first rising edge, between samples 9 and 10
    EXPECT_NEAR(w.p2[0], 1.25, 1e-9);
}

}  // namespace
}  // namespace zn::meas
