// Every measurement on real data: a sampler process of this executable in
// demo mode, over an axis of several periods of its 1 GHz sine (channel 1)
// and its 0.3 V sine of period 2/3 ns (channel 4).
#include "backend/api.h"
#include "backend/measured_instrument.h"
#include "core/log.h"
#include "measurements/eye_figures.h"
#include "measurements/eye_mask.h"
#include "measurements/jitter_decomposition.h"
#include "measurements/registry.h"
#include "measurements/tdr.h"
#include "support/wait.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <map>
#include <numbers>
#include <string>

namespace zn::meas {
namespace {

using namespace std::chrono_literals;

class DemoMeasurements : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        LogCapture quiet;
        api = new backend::API();
        backend::initialize(*api, 4);
        api->start_thread(std::nullopt);
        for (int c = 0; c < 4; ++c) {
            api->set_bounds(c, -0.8, 0.8, -0.8, 0.8);
            api->cache.set(backend::cell::enabled(c), 1);
        }
        api->set_trigger(0, 0, 50e-9);
    }
    // `n` points from `first`, `step` apart (ns), measured in whole sweeps.
    static void sweep_over(double first, double step, int n) {
        LogCapture quiet;
        std::vector<double> ts;
        for (int i = 0; i < n; ++i) ts.push_back(first + step * i);
        api->set_ts(ts);
        // Two more sweeps: every point then holds data of this axis.
        const double done = api->n_sweeps() + 2;
        ASSERT_TRUE(zn::testing::wait_until([&] { return api->n_sweeps() >= done; }, 120s));
    }
    static void TearDownTestSuite() {
        LogCapture quiet;
        api->close();
        delete api;
        api = nullptr;
    }
    static MeasuredChannel channel(int c, bool vector) {
        return backend::measured_instrument(*api, c, *api->ts, api->trace(c).to_vector(), vector, 1, false);
    }
    static backend::API* api;
};

backend::API* DemoMeasurements::api = nullptr;

double asin_time(double level) { return std::asin(level) / (2 * std::numbers::pi); }  // ns, period 1 ns

TEST_F(DemoMeasurements, EveryRowOfChannelOneAsAVectorTrace) {
    sweep_over(11.1, 0.02, 241);  // 4.8 periods of channel 1
    const MeasuredChannel ch1 = channel(0, true), ch4 = channel(3, true);
    const double rms = 0.5 / std::sqrt(2.0);
    // Expectations of a 0.5 V sine of 1 ns: the fitted trace carries little noise.
    const std::map<std::string, std::pair<double, double>> expected = {
        {"DC Mean", {0, 0.01}},
        {"RMS (AC-Coupled)", {rms, 0.01}},
        {"RMS (DC-Coupled)", {rms, 0.01}},
        {"RF Power (AC-Coupled)", {20 * std::log10(rms) + 13.0103, 0.2}},
        {"RF Power (DC-Coupled)", {20 * std::log10(rms) + 13.0103, 0.2}},
        {"RMS (AC-Coupled, Periodic)", {rms, 0.01}},
        {"RMS (DC-Coupled, Periodic)", {rms, 0.01}},
        {"RF Power (AC-Coupled, Periodic)", {20 * std::log10(rms) + 13.0103, 0.2}},
        {"RF Power (DC-Coupled, Periodic)", {20 * std::log10(rms) + 13.0103, 0.2}},
        {"Peak-to-Peak", {1.0, 0.03}},
        {"Maximum", {0.5, 0.015}},
        {"Minimum", {-0.5, 0.015}},
        {"Frequency", {1e9, 1e6}},  // within 0.1 %
        {"Period", {1e-9, 1e-12}},
        {"Rise Time (20-80%)", {2 * asin_time(0.6) * 1e-9, 5e-12}},
        {"Rise Time (10-90%)", {2 * asin_time(0.8) * 1e-9, 5e-12}},
        {"Fall Time (20-80%)", {2 * asin_time(0.6) * 1e-9, 5e-12}},
        {"Fall Time (10-90%)", {2 * asin_time(0.8) * 1e-9, 5e-12}},
        {"Duty Cycle (Pos)", {50, 2}},
        {"Duty Cycle (Neg)", {50, 2}},
        {"Pulse Width (Pos)", {0.5e-9, 5e-12}},
        {"Pulse Width (Neg)", {0.5e-9, 5e-12}},
        {"Slew Rate", {0.6 / (2 * asin_time(0.6)), 0.1}},  // V/ns
        // Against channel 4 (0.3 V, 2/3 ns): the amplitude ratio.
        {"Voltage Gain", {0.5 / 0.3, 0.05}},
        {"Power Gain (dB)", {20 * std::log10(0.5 / 0.3), 0.3}},
    };
    for (const Measurement& m : MEASUREMENTS) {
        // A sine is no eye and no TDR step, and this axis is too coarse for
        // its crossings' tails: TheEyeOfChannelTwo,
        // TheStepOfChannelThreeAsATdrLine and TheJitterOfChannelOne measure those.
        if (m.eye || m.tdr || m.jitter) continue;
        SCOPED_TRACE(std::string(m.name));
        MeasurementResult r;
        try {
            r = m.evaluate(MeasurementArgs{ch1, &ch4, std::nullopt, std::nullopt});
        } catch (const MeasurementFailure& e) {
            ADD_FAILURE() << "failed: " << e.what();
            continue;
        }
        if (r.err) {
            ADD_FAILURE() << "failed: " << *r.err;
            continue;
        }
        EXPECT_TRUE(std::isfinite(r.val));
        const auto it = expected.find(std::string(m.name));
        if (it != expected.end()) {
            EXPECT_NEAR(r.val, it->second.first, it->second.second);
        }
    }
}

TEST_F(DemoMeasurements, MultiValuedChannelOneFromItsStatistics) {
    sweep_over(11.1, 0.02, 241);
    const MeasuredChannel ch1 = channel(0, false);
    const auto args = MeasurementArgs{ch1, nullptr, std::nullopt, std::nullopt};
    EXPECT_NEAR(find_measurement("DC Mean")->evaluate(args).val, 0, 0.01);
    // The moments hold the noise too: a little more than the sine's RMS.
    EXPECT_NEAR(find_measurement("RMS (AC-Coupled)")->evaluate(args).val, 0.5 / std::sqrt(2.0), 0.02);
    // 95 % quantile at the crests: the sine plus 1.645 times its 2 mV noise.
    EXPECT_NEAR(find_measurement("Maximum")->evaluate(args).val, 0.503, 0.015);
    EXPECT_NEAR(find_measurement("Minimum")->evaluate(args).val, -0.503, 0.015);
    for (const char* row : {"RMS (AC-Coupled, Periodic)", "Duty Cycle (Pos)", "Pulse Width (Neg)"})
        EXPECT_TRUE(std::isnan(find_measurement(row)->evaluate(args).val)) << row;
    // The default region holds several crossings of the middle band.
    const MeasurementResult wide = find_measurement("RMS Jitter")->evaluate(args);
    ASSERT_FALSE(wide.err) << *wide.err;
    EXPECT_GT(wide.val, 0);
}

TEST_F(DemoMeasurements, JitterOfOneZeroCrossing) {
    // About its rising zero crossing at 12 ns, channel 1's noise (22.4 mV over
    // a slope of pi V/ns) spreads the crossing times by 7.1 ps: 1 ps steps.
    sweep_over(11.95, 0.001, 101);
    for (bool vector : {true, false}) {
        const MeasuredChannel ch1 = channel(0, vector);
        const auto args = MeasurementArgs{ch1, nullptr, Bounds2{11.96, 12.04}, Bounds2{-0.005, 0.005}};
        const MeasurementResult rms = find_measurement("RMS Jitter")->evaluate(args);
        ASSERT_FALSE(rms.err) << *rms.err;
        EXPECT_NEAR(rms.val, 0.02245 / std::numbers::pi * 1e-9, 1.5e-12) << vector;
        EXPECT_NEAR((rms.p1[0] + rms.p2[0]) / 2, 12.0, 0.003);
        // A normal distribution: 4.65 sigma at BER 1e-2.
        EXPECT_NEAR(find_measurement("P-P Jitter (BER 1e-2)")->evaluate(args).val, 4.65 * rms.val, 0.5 * rms.val);
    }
}

}  // namespace
}  // namespace zn::meas

namespace zn::meas {
namespace {

// The demo's channel 2 is an eye of 2 Gb/s between 0 and 0.4 V: crossings at
// 12.25 and 12.75 ns (cos(2 pi t) = 0), edges 0.4 logistic(10 cos(2 pi t)),
// whose 20-80 % take ln(16) / (20 pi) ns = 44 ps.
// Channel 3's square wave read as a TDR step: from -0.2 V a step of 0.4 V
// at 12.5 ns into a matched line (50 ohms) that is shorted at 13.5 ns.
TEST_F(DemoMeasurements, TheStepOfChannelThreeAsATdrLine) {
    sweep_over(12.0, 0.005, 380);
    const MeasuredChannel ch3 = channel(2, true);
    const tdr::CalibrationResult r = tdr::calibrate(ch3.times, ch3.values);
    ASSERT_TRUE(r.calibration) << r.problem;
    const tdr::Calibration& c = *r.calibration;
    EXPECT_NEAR(c.base, -0.2, 0.005);
    EXPECT_NEAR(c.incident, 0.4, 0.005);
    EXPECT_NEAR(c.launch, 12.5, 0.006);
    EXPECT_NEAR(c.rise, std::log(81.0) / (20 * std::numbers::pi), 0.01);
    const auto line = tdr::region_impedance(ch3.times, ch3.values, c, 50, 12.8, 13.3);
    ASSERT_TRUE(line);
    EXPECT_NEAR(line->mean, 50, 1.0);
    const auto shorted = tdr::region_impedance(ch3.times, ch3.values, c, 50, 13.7, 13.9);
    ASSERT_TRUE(shorted);
    EXPECT_LT(shorted->max, 1.0);
    const auto d = tdr::largest_discontinuity(ch3.times, ch3.values, c, c.launch, HUGE_VAL);
    ASSERT_TRUE(d);
    EXPECT_NEAR(d->time, 13.5, 0.006);
    EXPECT_NEAR(d->rho, -1, 0.03);

    // The same as measurements of the channel shown in ohms, the line read
    // from the launch at the speed of light: 1 ns of round trip is 149.9 mm.
    MeasuredChannel shown = channel(2, true);
    shown.tdr = MeasuredChannel::Tdr{c, 50, c.launch, 1};
    const MeasurementArgs args{shown, nullptr, Bounds2{12.8, 13.3}, std::nullopt, 13.0};
    EXPECT_NEAR(find_measurement("TDR Impedance at Cursor")->evaluate(args).val, 50, 1.5);
    EXPECT_NEAR(find_measurement("TDR Mean Impedance")->evaluate(args).val, 50, 1.0);
    const MeasurementArgs whole{shown, nullptr, std::nullopt, std::nullopt};
    EXPECT_EQ(find_measurement("TDR Minimum Impedance")->evaluate(whole).val, 0);  // the short
    EXPECT_NEAR(find_measurement("TDR Largest Discontinuity")->evaluate(whole).val, 0.299792458 / 2, 0.002);
}

// Channel 1's noise at its zero crossings (22.4 mV) over its slope there
// (3.14 V/ns) is 7.1 ps of random jitter and nothing deterministic.
TEST_F(DemoMeasurements, TheJitterOfChannelOne) {
    sweep_over(11.75, 0.002, 501);  // a whole period: its levels set the threshold
    const MeasuredChannel ch1 = channel(0, false);
    const std::vector<eye::Distribution> points = measured_distributions(ch1);
    jitter::JitterSetup setup;
    setup.samples = ch1.samples;
    const jitter::JitterResult j = jitter::analyse_jitter(ch1.times, points, setup);
    ASSERT_TRUE(j.decomposition) << j.problem;
    ASSERT_EQ(j.crossings.size(), 2u);
    EXPECT_EQ(j.crossings[0].edge, jitter::Edge::rising);
    EXPECT_NEAR(j.threshold, 0, 0.01);
    EXPECT_NEAR(j.crossings[0].mean, 12.0, 0.002);
    EXPECT_NEAR(j.crossings[1].mean, 12.5, 0.002);
    EXPECT_NEAR(j.ui, 0.5, 0.002);
    const double rj = std::sqrt(4e-6 + 0.0005) / (2 * std::numbers::pi * 0.5);
    EXPECT_NEAR(j.crossings[0].rms, rj, 0.1 * rj);
    EXPECT_NEAR(j.decomposition->rj, rj, 0.15 * rj);
    // The tails' counting noise trades a little RJ for DJ from sweep to
    // sweep; their total at 1e-12 holds (2 x 7.03 RJ).
    EXPECT_LT(j.decomposition->dj, rj);
    EXPECT_NEAR(j.decomposition->tj, 2 * 7.034 * rj, 0.12 * 2 * 7.034 * rj);
    EXPECT_GT(j.eye_width, 0.5 - 16 * rj);
    EXPECT_LT(j.eye_width, 0.5 - 12 * rj);
    // The measurements: the same figures in seconds.
    const MeasurementArgs args{ch1, nullptr, std::nullopt, std::nullopt};
    EXPECT_NEAR(find_measurement("RJ (Dual-Dirac)")->evaluate(args).val, j.decomposition->rj * 1e-9, 1e-15);
    EXPECT_NEAR(find_measurement("TJ (BER 1e-12)")->evaluate(args).val, j.decomposition->tj * 1e-9, 1e-15);
}

TEST_F(DemoMeasurements, TheEyeOfChannelTwo) {
    sweep_over(12.0, 0.004, 251);
    const backend::CdfViews views = api->cdf();
    std::vector<eye::Distribution> points;
    for (int t = 0; t < views.T; ++t)
        points.push_back(eye::row_distribution(views.v(1, t), views.cdf(1, t), views.n(1, t), views.levels(1, t)));
    const eye::EyeResult e = eye::analyse(*api->ts, points, eye::EyeSetup{});
    ASSERT_TRUE(e.figures) << e.problem;
    const eye::EyeFigures& f = *e.figures;
    EXPECT_NEAR(f.first.time, 12.25, 0.004);
    EXPECT_NEAR(f.ui, 0.5, 0.004);
    EXPECT_NEAR(f.zero, 0, 0.01);
    EXPECT_NEAR(f.one, 0.4, 0.01);
    EXPECT_NEAR(f.crossing_percent, 50, 3);
    EXPECT_NEAR(f.rise, std::log(16.0) / (20 * std::numbers::pi), 0.008);
    EXPECT_NEAR(f.fall, f.rise, 0.008);
    EXPECT_GT(f.height, 0.3);
    EXPECT_GT(f.width, 0.4);

    // Nothing lies inside the medium hexagon, 35 sigmas from either level:
    // the levels' tails say so, where a difference of two readings near
    // the plateau could not.
    const double samples = static_cast<double>(api->nmin());
    const eye::EyeFrame frame{f.first.time, f.ui, f.zero, f.one};
    const eye::Mask& hexagon = eye::builtin_masks()[1];
    const eye::MaskHits hits = eye::mask_hits(hexagon, frame, *api->ts, points, samples);
    EXPECT_EQ(eye::verdict(hits, 5e-5), eye::Verdict::pass);
    EXPECT_LT(hits.ratio() + 3 * hits.uncertainty(), 1e-9);
    EXPECT_TRUE(hits.extrapolated());
    EXPECT_TRUE(hits.hit_points.empty());
    EXPECT_GT(eye::mask_margin(hexagon, frame, *api->ts, points, samples, 5e-5), 10);
    // A box across the one level is hit by half of what passes it.
    const eye::Mask box = eye::parse_mask(
        R"({"name": "level", "polygons": [[[0.4, 0.9], [0.6, 0.9], [0.6, 1.1], [0.4, 1.1], [0.4, 0.9]]]})");
    const eye::MaskHits level = eye::mask_hits(box, frame, *api->ts, points, samples);
    EXPECT_EQ(eye::verdict(level, 5e-5), eye::Verdict::fail);
    EXPECT_FALSE(level.extrapolated());
    EXPECT_NEAR(level.ratio(), 0.2 * 0.5, 0.03);

    // The same figures as measurements of the channel, in SI units.
    const MeasuredChannel ch2 = channel(1, false);
    const MeasurementArgs args{ch2, nullptr, std::nullopt, std::nullopt};
    // (The sampler sweeps on meanwhile: the values move by its noise.)
    EXPECT_NEAR(find_measurement("Eye Height")->evaluate(args).val, f.height, 0.01);
    EXPECT_NEAR(find_measurement("Eye Width")->evaluate(args).val, f.width * 1e-9, 5e-12);
    EXPECT_NEAR(find_measurement("Crossing Level")->evaluate(args).val, f.crossing_percent, 1);
    // Channel 1's 1 GHz sine crosses its mean only once in full here (at
    // 12.5 ns; 12 and 13 ns are the record's ends): no interval to measure.
    const MeasuredChannel ch1 = channel(0, false);
    try {
        find_measurement("Eye Height")->evaluate(MeasurementArgs{ch1, nullptr, std::nullopt, std::nullopt});
        ADD_FAILURE() << "an eye height of a sine";
    } catch (const MeasurementFailure& e) {
        EXPECT_STREQ(e.what(), eye::NO_CROSSINGS);
    }
}

}  // namespace
}  // namespace zn::meas
