// Jitter from crossing-time distributions built from CDFs, and the
// measurements against a reference channel.
#include "channel_fixture.h"
#include "measurements/operations.h"
#include "measurements/registry.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace zn::meas {
namespace {

using namespace testing;

// Points 0.01 ns apart over 10 ns whose in-band fraction (band 0..0.1 V) is
// 0.5 exp(-(t - 5)^2 / (2 sigma^2)): below the band with the rest.
MeasuredChannel crossing_distribution(double sigma, double attenuation = 1) {
    const auto t = axis(1001, 0.01);
    std::vector<PointStats> points(t.size());
    for (std::size_t i = 0; i < t.size(); ++i) {
        // The weight peaks at 0.5 for t = 5 ns and falls to about 0.303 one sigma away. Normalised
        // over the points, its mean is 5 and its deviation is sigma, which is what the tests
        // expect back.
        const double w = 0.5 * std::exp(-(t[i] - 5) * (t[i] - 5) / (2 * sigma * sigma));
        const double a = attenuation;
        // The last two lists are query voltages and the CDF at them. The CDF rises by 1 - w
        // between -0.2 and 0 V and by w between 0 and 0.1 V, so at t = 5 half the probability lies
        // in the band. Voltages are stored divided by the attenuation: at 4 the band's top is kept
        // as 0.025 V, while callers still ask for 0.1 V.
        points[i] = PointStats{4, 0, 0, -0.2 / a, 0.3 / a, {-0.2 / a, 0.0, 0.1 / a, 0.3 / a}, {0, 1 - w, 1, 1}};
    }
    return instrument(t, std::vector<double>(t.size(), 0.0), points, false, attenuation);
}

// Bounds are in ns and volts. There is no reference channel, as the jitter measurements here work
// on one channel alone.
MeasurementArgs region(const MeasuredChannel& c, Bounds2 t_bounds, Bounds2 v_bounds) {
    return MeasurementArgs{c, nullptr, t_bounds, v_bounds};
}

TEST(Jitter, RmsAndPeakToPeakOfAGaussianCrossingDistribution) {
    const double sigma = 0.1;  // ns
    for (double att : {1.0, 4.0}) {
        const auto c = crossing_distribution(sigma, att);
        // The window ends lie half a step outside the points at 3 and 7 ns, so rounding in the
        // time axis cannot drop either: (7 - 3) / 0.01 + 1 = 401 points. It spans 20 sigma each
        // side of the centre, so cutting the tails leaves the deviation unchanged.
        const auto a = region(c, {2.995, 7.005}, {0, 0.1});
        const MeasurementResult rms = jitter_rms(a);
        // The axis is in ns but the value is in seconds, hence the 1e-9; the tolerance is a
        // thousandth of sigma. The marker points p1 and p2 stay in ns, at 4.9 and 5.1.
        EXPECT_NEAR(rms.val, sigma * 1e-9, sigma * 1e-12) << att;
        EXPECT_NEAR(rms.p1[0], 5 - sigma, 1e-6);
        EXPECT_NEAR(rms.p2[0], 5 + sigma, 1e-6);
        EXPECT_NEAR(rms.p1[1], 0.05, 1e-12);  // the band's middle
        EXPECT_EQ(rms.t.size(), 401u);        // 3 to 7 ns
        // The returned curve is the in-band fraction itself, not scaled to unit area, so its
        // maximum is the 0.5 set at t = 5.
        EXPECT_NEAR(*std::max_element(rms.p.begin(), rms.p.end()), 0.5, 1e-9);
        // The normal distribution's two-sided 98 % and 99.8 % spans.
        EXPECT_NEAR(jitter_pp(a, 0.01).val, 2 * 2.326348 * sigma * 1e-9, 0.01 * sigma * 1e-9) << att;
        // A probability of 0.001 is cut from each tail, giving a span of about 0.618 ns. The
        // tolerance of 0.002 ns is a fifth of the point spacing, so picking the nearest point
        // would not be enough.
        EXPECT_NEAR(jitter_pp(a, 0.001).val, 2 * 3.090232 * sigma * 1e-9, 0.02 * sigma * 1e-9) << att;
        EXPECT_EQ(*jitter_pp(a).t_bounds, (Bounds2{2.995, 7.005}));
    }
}

TEST(Jitter, DefaultRegionIsTheMiddleThreeFifthsAndABandAboutTheMiddle) {
    const auto t = axis(1000, 0.01, 10);
    struct Case {
        double q05, q95;
        Bounds2 band;
    };
    const std::vector<Case> cases = {
        {-0.3, 0.5, {0.06, 0.14}},    // +-5 % of 0.8 V about 0.1 V
        {0.0, 0.05, {0.015, 0.035}},  // narrow: at least +-10 mV
    };
    for (const Case& c : cases) {
        // Quantiles are halved to match the attenuation of 2 given to the fixture; the expected
        // bands are in undivided volts.
        std::vector<PointStats> points(1000, PointStats{4, 0, 0, c.q05 / 2, c.q95 / 2, {}, {}});
        points[0] = PointStats{0, 0, 0, -9, 9, {}, {}};  // no data: its quantiles do not count
        const auto ch = instrument(t, std::vector<double>(1000, 0.0), points, false, 2);
        const auto [t_bounds, v_bounds] = default_jitter_region(ch);
        // The comparison is exact: the default bounds are points of the axis, a fifth and four
        // fifths of the way through 1000 points, not times worked out from its length.
        EXPECT_EQ(t_bounds, (Bounds2{t[200], t[800]}));
        EXPECT_NEAR(v_bounds[0], c.band[0], 1e-12);
        EXPECT_NEAR(v_bounds[1], c.band[1], 1e-12);
        // Without a caller's region the measurement uses it (and says so).
        const MeasurementResult r = jitter_rms(args(ch));
        EXPECT_EQ(r.t_bounds, t_bounds);
        ASSERT_TRUE(r.err);  // no query rows: nothing inside the band
        EXPECT_TRUE(std::isnan(r.val));
    }
}

// Two ways to fail are kept apart: a region holding too little data gives a result with NaN, the
// text and the region, while a channel that cannot be measured at all throws MeasurementFailure.
TEST(Jitter, FailureTexts) {
    const auto c = crossing_distribution(0.1);
    // Returned, not raised: the region comes back with the text.
    for (const auto& [name, a] : std::vector<std::pair<const char*, MeasurementArgs>>{
             {"window between two points", region(c, {5.001, 5.009}, {0, 0.1})},
             {"band outside the signal", region(c, {3, 7}, {0.5, 0.6})},
         }) {
        // The points nearest the first window are at 5.00 and 5.01 ns, so it holds none; the
        // second band starts above the highest query voltage, 0.3 V.
        const MeasurementResult r = jitter_pp(a);
        EXPECT_EQ(r.err, "Insufficient statistics") << name;
        EXPECT_TRUE(std::isnan(r.val)) << name;
        EXPECT_EQ(r.v_bounds, a.v_bounds) << name;
    }
    auto raised = [](const MeasuredChannel& ch) {
        try {
            jitter_rms(args(ch));
        } catch (const MeasurementFailure& e) {
            return std::string(e.what());
        }
        // Reached when nothing was thrown; the text matches no expected message, so the comparison
        // fails and shows why.
        return std::string("no failure");
    };
    // Only the flag differs from a channel that measures well, so the failure can come from
    // nothing else.
    auto deembedded = c;
    deembedded.deembedded = true;
    const auto t = axis(10, 0.1);
    EXPECT_EQ(raised(vector_trace(t, std::vector<double>(10, 0.0))), "Data not available in import");
    EXPECT_EQ(raised(deembedded), "Not compatible with de-embedding");
    EXPECT_EQ(raised(instrument(t, std::vector<double>(10, 0.0), std::vector<PointStats>(10))), "No data");
    // A region on an empty time axis holds no statistics either.
    const MeasuredChannel empty = instrument({}, {}, {});
    const MeasurementResult r = jitter_rms(region(empty, {1, 2}, {0, 0.1}));
    EXPECT_EQ(r.err, "Insufficient statistics");
    EXPECT_EQ(r.t_bounds, (Bounds2{1, 2}));
}

// The period is 1 ns, with a rising zero crossing at delay_ns. Before silent_until the trace rests
// at -amplitude; the default of -1 lies before the axis starts, so nothing is silenced.
MeasuredChannel sine(double delay_ns, double amplitude = 1, double silent_until = -1) {
    const auto t = axis(500, 0.01);
    return instrument_trace(t, sampled(t, [=](double x) {
                                return x < silent_until ? -amplitude
                                                        : amplitude * std::sin(2 * std::numbers::pi * (x - delay_ns));
                            }));
}

TEST(Relative, PhaseDelayAndGain) {
    const auto ref = sine(0.3);
    // Silent (at its minimum) until 1.3 ns: the first rising crossing is 1.25 periods after the reference's.
    const auto late = sine(1.55, 1, 1.3);
    // Against the reference, `shifted` rises at 0.5 instead of 0.3 ns and falls at 1.0 instead of
    // 0.8 ns, so both delays are 0.2 ns. `half` keeps the reference's timing and changes only the
    // amplitude.
    const auto shifted = sine(0.5), half = sine(0.3, 0.5);
    struct Case {
        const char* name;
        const MeasuredChannel& channel;
        const char* row;
        double expected, tolerance;
    };
    // Whole periods must survive in the phase: 1.55 - 0.3 = 1.25 ns is 1.25 periods, so 450
    // degrees and not 90. Delays are in seconds, and half the voltage is about -6.02 dB.
    const std::vector<Case> cases = {
        {"phase not wrapped", late, "Phase (deg)", 450, 1e-6},
        {"phase in radians", late, "Phase (rad)", 2.5 * std::numbers::pi, 1e-8},
        {"delay rising", shifted, "Delay (rising edge)", 0.2e-9, 1e-18},
        {"delay falling", shifted, "Delay (falling edge)", 0.2e-9, 1e-18},
        {"gain of an identical channel", ref, "Voltage Gain", 1, 1e-12},
        {"identical channel in dB", ref, "Power Gain (dB)", 0, 1e-12},
        {"half the amplitude", half, "Voltage Gain", 0.5, 1e-12},
        {"half the amplitude in dB", half, "Power Gain (dB)", 20 * std::log10(0.5), 1e-9},
    };
    for (const Case& c : cases) {
        // Each row text must match a registry name exactly, since the lookup gives nullptr for an
        // unknown one.
        const Measurement& m = *find_measurement(c.row);
        EXPECT_TRUE(m.relative) << c.row;
        EXPECT_NEAR(m.evaluate(args(c.channel, &ref)).val, c.expected, c.tolerance) << c.name;
    }
}

TEST(Relative, FailureTexts) {
    const auto ref = sine(0.3);
    const auto flat = instrument_trace(axis(500, 0.01), std::vector<double>(500, 0.0));
    // One rise just after 2 ns and no second one: an edge exists, but no period can be measured
    // from it.
    const auto step =
        instrument_trace(axis(500, 0.01), sampled(axis(500, 0.01), [](double x) { return x > 2 ? 1. : 0.; }));
    struct Case {
        const char* name;
        const char* row;
        const MeasuredChannel* channel;
        const MeasuredChannel* reference;
        // A std::string makes the check against what() compare the characters; two char pointers
        // would be compared by address.
        std::string text;
    };
    const std::vector<Case> cases = {
        {"no reference", "Phase (deg)", &ref, nullptr, "Reference channel required"},
        {"no reference, gain", "Voltage Gain", &ref, nullptr, "Reference channel required"},
        {"reference without a period", "Phase (rad)", &ref, &step, "Full period required"},
        {"channel never rises", "Phase (deg)", &flat, &ref, "Edge not found"},
        {"no edge on the channel", "Delay (rising edge)", &flat, &ref, "Edge not found"},
        {"no edge on the reference", "Delay (falling edge)", &ref, &flat, "Edge not found"},
    };
    for (const Case& c : cases) {
        try {
            find_measurement(c.row)->evaluate(args(*c.channel, c.reference));
            ADD_FAILURE() << c.name << ": no failure";
        } catch (const MeasurementFailure& e) {
            EXPECT_EQ(e.what(), c.text) << c.name;
        }
    }
}

TEST(Registry, RowsInOrderWithUnitsAndTheRelativeOnes) {
    // The size is asserted first because the fixed indices below rely on it. They pin the order of
    // the rows: one inserted in the middle shifts those after it and these checks with them.
    ASSERT_EQ(MEASUREMENTS.size(), 54u);
    EXPECT_EQ(MEASUREMENTS.front().name, "DC Mean");
    EXPECT_EQ(MEASUREMENTS[12].name, "Frequency");
    EXPECT_EQ(MEASUREMENTS[12].unit, "Hz");
    EXPECT_EQ(MEASUREMENTS[25].unit, "V/ns");
    EXPECT_EQ(MEASUREMENTS[30].unit, "");
    EXPECT_EQ(MEASUREMENTS[31].name, "Power Gain (dB)");
    EXPECT_EQ(MEASUREMENTS[32].name, "Eye Height");
    EXPECT_EQ(MEASUREMENTS[44].name, "Eye Jitter (P-P)");
    EXPECT_EQ(MEASUREMENTS[45].name, "TDR Impedance at Cursor");
    EXPECT_EQ(MEASUREMENTS[45].unit, "Ω");
    EXPECT_EQ(MEASUREMENTS[49].name, "TDR Largest Discontinuity");
    EXPECT_EQ(MEASUREMENTS[49].unit, "m");
    EXPECT_EQ(MEASUREMENTS[50].name, "RJ (Dual-Dirac)");
    EXPECT_EQ(MEASUREMENTS.back().name, "Eye Width (Bathtub, BER 1e-12)");
    std::vector<std::string_view> relative;
    for (const Measurement& m : MEASUREMENTS) {
        // Comparing addresses shows that the lookup returns the table's own row, and also that
        // names are unique: of two rows sharing a name, one would fail here.
        EXPECT_EQ(find_measurement(m.name), &m);
        if (m.relative) relative.push_back(m.name);
    }
    // The separate list must hold the same names in the registry's order, so a new relative row
    // has to be added to both.
    EXPECT_EQ(relative, std::vector<std::string_view>(REL_MEASUREMENTS.begin(), REL_MEASUREMENTS.end()));
    // The unit is a field of its own and not part of the name, so a name with the unit appended is
    // not found.
    EXPECT_EQ(find_measurement("Frequency (Hz)"), nullptr);
}

}  // namespace
}  // namespace zn::meas
