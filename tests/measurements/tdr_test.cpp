// TDR figures against step responses of known lines: a 50-ohm cable with a
// 75-ohm section (its two reflections written from the bounce diagram), an
// open and a shorted end; the expected values come from the line, not from
// the code.
#include "measurements/tdr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace zn::tdr {
namespace {

constexpr double BASE = 0.1, INCIDENT = 0.25, LAUNCH = 1.0, EDGE = 0.01;  // V, V, ns, ns (sigma)

// An edge of the launch's shape arriving at `at` (ns).
double edge(double t, double at) { return 0.5 * std::erfc(-(t - at) / (EDGE * std::sqrt(2.0))); }

struct Line {
    std::vector<double> t, v;
};

// 3072 points over 0-5 ns: the launch, then reflections of the given
// coefficients arriving at the given round-trip times, and a little
// deterministic noise.
Line response(const std::vector<std::pair<double, double>>& reflections) {
    Line l;
    for (int i = 0; i < 3072; ++i) {
        const double t = 5.0 * i / 3071;
        double v = BASE + INCIDENT * edge(t, LAUNCH);
        for (const auto& [at, r] : reflections) v += INCIDENT * r * edge(t, at);
        v += 1e-4 * std::sin(i * 2.1);
        l.t.push_back(t);
        l.v.push_back(v);
    }
    return l;
}

// 50 ohms to 2 ns, 75 ohms (rho 0.2) to 3 ns, then 50 ohms again: that
// interface reflects -0.2, seen through the first one both ways (1.2, 0.8).
const std::vector<std::pair<double, double>> SECTION_75{{2.0, 0.2}, {3.0, 1.2 * -0.2 * 0.8}};

TEST(Tdr, ImpedanceOfReflectionCoefficients) {
    struct Case {
        double rho, ohms;
    };
    for (const Case c : {Case{0, 50}, {0.2, 75}, {-1.0 / 3, 25}, {1, HUGE_VAL}, {1.5, HUGE_VAL}, {-1, 0}, {-2, 0}}) {
        if (std::isfinite(c.ohms)) {
            EXPECT_NEAR(impedance(c.rho, 50), c.ohms, 1e-12) << c.rho;
        } else {
            EXPECT_EQ(impedance(c.rho, 50), c.ohms) << c.rho;
        }
    }
    EXPECT_TRUE(std::isnan(impedance(NAN, 50)));
    const Calibration cal{BASE, INCIDENT, 1, 0};
    for (double r : {-1.0, -0.3, 0.0, 0.2, 1.0}) EXPECT_NEAR(rho(volts_of_rho(r, cal), cal), r, 1e-12);
    EXPECT_NEAR(rho(BASE + INCIDENT, cal), 0, 1e-12);
    EXPECT_NEAR(rho(BASE + 2 * INCIDENT, cal), 1, 1e-12);
    EXPECT_NEAR(rho(BASE, cal), -1, 1e-12);
}

TEST(Tdr, CalibratesOnTheFirstPlateauOrOnAMarkedRegion) {
    const Line l = response(SECTION_75);
    for (const auto& region : {std::optional<std::array<double, 2>>{}, std::optional(std::array{1.3, 1.8})}) {
        const CalibrationResult r = calibrate(l.t, l.v, region);
        ASSERT_TRUE(r.calibration) << r.problem;
        EXPECT_NEAR(r.calibration->base, BASE, 2e-4);
        EXPECT_NEAR(r.calibration->incident, INCIDENT, 5e-4);
        EXPECT_NEAR(r.calibration->launch, LAUNCH, 0.002);
        // 10-90 % of a Gaussian edge: 2.563 sigma.
        EXPECT_NEAR(r.calibration->rise, 2.563 * EDGE, 0.003);
    }
}

TEST(Tdr, ASeventyFiveOhmSectionReadsAtItsImpedanceAndPlace) {
    const Line l = response(SECTION_75);
    const Calibration c = *calibrate(l.t, l.v).calibration;
    struct Case {
        const char* where;
        double from, to, ohms;
    };
    for (const Case k : {Case{"cable", 1.2, 1.9, 50},
                         {"section", 2.1, 2.9, 75},
                         // the second reflection seen through the first: 50.8 ohms apparent
                         {"after it", 3.1, 4.9, 50 * 1.008 / 0.992}}) {
        const auto z = region_impedance(l.t, l.v, c, 50, k.from, k.to);
        ASSERT_TRUE(z) << k.where;
        EXPECT_NEAR(z->mean, k.ohms, 0.15) << k.where;
        EXPECT_NEAR(z->min, k.ohms, 0.4) << k.where;
        EXPECT_NEAR(z->max, k.ohms, 0.4) << k.where;
        EXPECT_GE(z->t_min, k.from);
        EXPECT_LE(z->t_max, k.to);
    }
    const auto whole = region_impedance(l.t, l.v, c, 50, 1.5, 5);
    EXPECT_NEAR(whole->max, 75, 0.4);
    EXPECT_NEAR(whole->t_max, 2.5, 0.5);
    EXPECT_FALSE(region_impedance(l.t, l.v, c, 50, 6, 7));  // no points there
    const auto d = largest_discontinuity(l.t, l.v, c, -HUGE_VAL, HUGE_VAL);
    ASSERT_TRUE(d);
    EXPECT_NEAR(d->time, 2.0, 0.003);
    EXPECT_NEAR(d->rho, 0.2, 0.002);
    // 1 ns of round trip from the launch at two thirds of c: 99.9 mm.
    EXPECT_NEAR(distance_m(d->time, c.launch, 2.0 / 3), 0.299792458 * 2 / 3 / 2, 0.001);
}

TEST(Tdr, AnOpenAndAShortedEnd) {
    struct Case {
        const char* what;
        double rho, ohms;
    };
    for (const Case k : {Case{"open", 1, HUGE_VAL}, {"short", -1, 0}}) {
        const Line l = response({{4.0, k.rho}});
        const Calibration c = *calibrate(l.t, l.v).calibration;
        const auto z = region_impedance(l.t, l.v, c, 50, 4.2, 5);
        ASSERT_TRUE(z) << k.what;
        EXPECT_EQ(k.rho > 0 ? z->max : z->min, k.ohms) << k.what;
        const auto d = largest_discontinuity(l.t, l.v, c, -HUGE_VAL, HUGE_VAL);
        ASSERT_TRUE(d) << k.what;
        EXPECT_NEAR(d->time, 4.0, 0.003) << k.what;
        EXPECT_NEAR(d->rho, k.rho, 0.01) << k.what;
    }
}

TEST(Tdr, CalibrationsThatWouldDivideByNothingAreRefused) {
    std::vector<double> t, flat, ramp, nan_trace;
    for (int i = 0; i < 400; ++i) {
        t.push_back(0.01 * i);
        flat.push_back(0.2 + 1e-4 * std::sin(i * 2.1));
        ramp.push_back(i < 40 ? 0.0 : 0.001 * (i - 40));
        nan_trace.push_back(NAN);
    }
    const Line section = response(SECTION_75);
    struct Case {
        const char* what;
        const std::vector<double>&t, &v;
        std::optional<std::array<double, 2>> region;
        const char* problem;
    };
    const Case cases[] = {
        {"nothing measured", t, nan_trace, std::nullopt, NO_DATA},
        {"a flat trace", t, flat, std::nullopt, NO_STEP},
        {"a flat trace with a region", t, flat, std::array{1.0, 2.0}, NO_STEP},
        {"no plateau", t, ramp, std::nullopt, NO_PLATEAU},
        {"region without points", section.t, section.v, std::array{7.0, 8.0}, REGION_EMPTY},
        {"region on the base level", section.t, section.v, std::array{0.1, 0.6}, FLAT_REGION},
    };
    for (const Case& k : cases) {
        const CalibrationResult r = calibrate(k.t, k.v, k.region);
        EXPECT_FALSE(r.calibration) << k.what;
        EXPECT_EQ(r.problem, k.problem) << k.what;
    }
}

}  // namespace
}  // namespace zn::tdr
