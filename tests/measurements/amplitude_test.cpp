// DC mean, RMS, RF power and extremes of vector traces and multi-valued channels.
#include "channel_fixture.h"
#include "measurements/registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zn::meas {
namespace {

using namespace testing;

// sqrt(2) sin over exactly ten periods, 100 samples each, none on a zero
// crossing: 1 V RMS, mean 0, over the whole record and over whole periods.
MeasuredChannel one_volt_rms() {
    const auto t = axis(1000, 0.01);
    return instrument_trace(
        t, sampled(t, [](double x) { return std::sqrt(2.0) * std::sin(2 * std::numbers::pi * (x + 0.005)); }));
}

TEST(Amplitude, VectorTraceLevelsAndRfPower) {
    const auto sine = one_volt_rms();
    // +-1 V square wave lifted by 0.5 V: DC RMS sqrt(1.25), AC RMS 1.
    const auto t = axis(100, 0.1);
    const auto lifted = instrument_trace(
        t, sampled(t, [](double x) { return 0.5 + ((static_cast<int>(std::lround(x * 10)) % 10) < 5 ? 1 : -1); }));
    struct Case {
        const char* name;
        const MeasuredChannel& channel;
        const char* row;
        double expected;
    };
    const std::vector<Case> cases = {
        {"sine mean", sine, "DC Mean", 0},
        {"sine AC RMS", sine, "RMS (AC-Coupled)", 1},
        {"sine DC RMS", sine, "RMS (DC-Coupled)", 1},
        {"1 V RMS AC power", sine, "RF Power (AC-Coupled)", 13.0103},
        {"1 V RMS DC power", sine, "RF Power (DC-Coupled)", 13.0103},
        {"periodic AC RMS", sine, "RMS (AC-Coupled, Periodic)", 1},
        {"periodic DC power", sine, "RF Power (DC-Coupled, Periodic)", 13.0103},
        {"lifted mean", lifted, "DC Mean", 0.5},
        {"lifted AC RMS", lifted, "RMS (AC-Coupled)", 1},
        {"lifted DC RMS", lifted, "RMS (DC-Coupled)", std::sqrt(1.25)},
        {"lifted DC power", lifted, "RF Power (DC-Coupled)", 20 * std::log10(std::sqrt(1.25)) + 13.0103},
    };
    for (const Case& c : cases)
        EXPECT_NEAR(find_measurement(c.row)->evaluate(args(c.channel)).val, c.expected, 1e-9) << c.name;
    // A flat trace has no AC power: minus infinity dBm, not a number made up.
    const auto flat = instrument_trace(t, std::vector<double>(100, 0.3));
    EXPECT_EQ(ac_power(args(flat)).val, -INFINITY);
    EXPECT_EQ(dc_mean(args(sine)).p1, NO_POINT);  // no markers
}

TEST(Amplitude, MultiValuedLevelsComeFromTheMoments) {
    // First moment 0.3, second 0.25 (raw V): DC 0.3, DC RMS 0.5, AC RMS 0.4, times the attenuation.
    std::vector<PointStats> points(50, PointStats{41, 0.3, 0.25, -0.2, 0.7, {}, {}});
    points[7] = PointStats{0, 9, 99, 0, 0, {}, {}};  // no data: not averaged
    const auto t = axis(50, 0.1);
    const auto c = instrument(t, std::vector<double>(50, 0.3), points, false, 10);
    EXPECT_NEAR(dc_mean(args(c)).val, 3, 1e-12);
    EXPECT_NEAR(rms_dc(args(c)).val, 5, 1e-12);
    EXPECT_NEAR(rms_ac(args(c)).val, 4, 1e-12);
    EXPECT_NEAR(dc_power(args(c)).val, 20 * std::log10(5.0) + 13.0103, 1e-9);
    // Not defined over whole periods, nor for duty cycle and pulse width.
    for (const char* row : {"RMS (AC-Coupled, Periodic)", "RMS (DC-Coupled, Periodic)",
                            "RF Power (AC-Coupled, Periodic)", "RF Power (DC-Coupled, Periodic)", "Duty Cycle (Pos)",
                            "Duty Cycle (Neg)", "Pulse Width (Pos)", "Pulse Width (Neg)"})
        EXPECT_TRUE(std::isnan(find_measurement(row)->evaluate(args(c)).val)) << row;
}

TEST(Extremes, VectorTracesTakeTheFirstExtreme) {
    const std::vector<double> t{0, 1, 2, 3, 4};
    const auto c = instrument_trace(t, {0.1, 0.5, -0.2, 0.5, -0.2});
    const MeasurementResult hi = max_point(args(c)), lo = min_point(args(c)), pp = peak_to_peak(args(c));
    EXPECT_EQ(hi.val, 0.5);
    EXPECT_EQ(hi.p1, (Point{1, 0.5}));
    EXPECT_EQ(hi.p2, NO_POINT);
    EXPECT_EQ(lo.p1, (Point{2, -0.2}));
    EXPECT_DOUBLE_EQ(pp.val, 0.7);
    EXPECT_EQ(pp.p1, hi.p1);
    EXPECT_EQ(pp.p2, lo.p1);
}

TEST(Extremes, MultiValuedFromTheQuantilesOverPointsWithData) {
    std::vector<PointStats> points(6);
    const double q95[6] = {0.2, 0.9, 0.4, 5.0, 0.3, 0.1}, q05[6] = {-0.1, -0.3, 0.0, -5.0, -0.4, -0.2};
    for (std::size_t i = 0; i < 6; ++i) points[i] = PointStats{41, 0, 0, q05[i], q95[i], {}, {}};
    points[3].n = 0;  // its quantiles are stale: pushed out
    const auto c = instrument(axis(6, 0.5, 10), std::vector<double>(6, 0.0), points, false, 2);
    EXPECT_EQ(max_point(args(c)).val, 1.8);
    EXPECT_EQ(max_point(args(c)).p1, (Point{10.5, 1.8}));
    EXPECT_EQ(min_point(args(c)).p1, (Point{12, -0.8}));
    EXPECT_DOUBLE_EQ(peak_to_peak(args(c)).val, 2.6);
}

TEST(Amplitude, NoDataFailsInsteadOfMakingANumberUp) {
    const auto t = axis(4, 0.1);
    const auto none = instrument(t, std::vector<double>(4, 0.0), std::vector<PointStats>(4), false);
    const auto all_nan = vector_trace(t, std::vector<double>(4, NAN));
    for (const MeasuredChannel* c : {&none, &all_nan})
        for (const char* row :
             {"DC Mean", "RMS (AC-Coupled)", "RF Power (DC-Coupled)", "Maximum", "Minimum", "Peak-to-Peak"}) {
            try {
                find_measurement(row)->evaluate(args(*c));
                ADD_FAILURE() << row << ": no failure";
            } catch (const MeasurementFailure& e) {
                EXPECT_STREQ(e.what(), "No data") << row;
            }
        }
}

TEST(Amplitude, NaNPointsOfAReferenceAreSkipped) {
    // A reference of a partial sweep: a sine with its middle not measured.
    const auto t = axis(500, 0.01);
    auto y = sampled(t, [](double x) { return 0.2 + std::sin(2 * std::numbers::pi * x); });
    std::fill(y.begin() + 230, y.begin() + 260, NAN);
    const auto ref = vector_trace(t, y);
    double sum = 0;
    int n = 0;
    for (double v : y)
        if (!std::isnan(v)) sum += v, ++n;
    EXPECT_NEAR(dc_mean(args(ref)).val, sum / n, 1e-12);
    EXPECT_NEAR(period(args(ref)).val, 1e-9, 1e-12);
    const MeasurementResult hi = max_point(args(ref));
    EXPECT_NEAR(hi.val, 1.2, 1e-3);
    EXPECT_FALSE(std::isnan(hi.p1[0]));
}

}  // namespace
}  // namespace zn::meas
