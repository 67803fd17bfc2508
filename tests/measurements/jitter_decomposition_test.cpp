// Jitter decomposition on distributions worked out by hand: a clock whose
// edges carry a Gaussian convolved with two Diracs, so RJ, DJ and TJ are
// known, and a pure Gaussian whose bathtub is erfc; plus what cannot be
// decomposed.
#include "measurements/jitter_decomposition.h"

#include "core/numeric.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace zn::jitter {
namespace {

double phi(double x) { return 0.5 * std::erfc(-x / std::sqrt(2.0)); }

// Distributions tabulated at 128 query voltages from -0.1 to 1.1 V.
struct Record {
    std::vector<double> t;
    std::vector<std::vector<double>> v, f;
    std::vector<eye::Distribution> points;
    // Points `step` apart over [from, to], with P(V <= v) at time t as given.
    static Record of(double from, double to, double step, const std::function<double(double, double)>& cdf) {
        Record r;
        for (double t = from; t <= to + 1e-12; t += step) {
            std::vector<double> vs, fs;
            for (int q = 0; q < 128; ++q) {
                const double v = -0.1 + 1.2 * q / 127;
                vs.push_back(v);
                fs.push_back(cdf(t, v));
            }
            r.t.push_back(t);
            r.v.push_back(std::move(vs));
            r.f.push_back(std::move(fs));
        }
        return r;
    }
    std::span<const eye::Distribution> view() {
        points.clear();
        for (std::size_t i = 0; i < t.size(); ++i) points.push_back({v[i], f[i], {}});
        return points;
    }
};

constexpr double RISE = 0.01, C1 = 1.0, UI = 0.05;  // ns

// A 0-1 V clock: a rising edge at 1 ns and a falling one a unit interval
// later, each ramp 10 ps long, each edge's time jittered by a Gaussian of
// `rj` about two Diracs `dj` apart (ns); 128 queries from -0.1 to 1.1 V.
Record clock(double rj, double dj, double step, double from = C1 - 0.04, double to = C1 + UI + 0.04) {
    const auto jitter = [=](double x) { return 0.5 * phi((x + dj / 2) / rj) + 0.5 * phi((x - dj / 2) / rj); };
    return Record::of(from, to, step, [=](double t, double v) {
        if (v < 0) return 0.0;
        if (v >= 1) return 1.0;
        // Below v unless both the rise has passed v and the fall has not.
        return 1 - jitter(t - RISE * v - C1) * (1 - jitter(t - RISE * (1 - v) - C1 - UI - RISE));
    });
}

TEST(JitterDecomposition, RandomAndDeterministicPartsOfADualDirac) {
    struct Case {
        const char* what;
        double rj, dj, samples, tolerance;
    };
    const Case cases[] = {
        {"dual Dirac, exact CDFs", 0.001, 0.006, 1e12, 0.02},
        {"dual Dirac, 10^4 triggers a point", 0.001, 0.006, 1e4, 0.05},
        {"pure Gaussian", 0.002, 0, 1e12, 0.02},
    };
    for (const Case& c : cases) {
        Record r = clock(c.rj, c.dj, 0.00025);
        JitterSetup setup;
        setup.threshold = 0.5;
        setup.samples = c.samples;
        const JitterResult j = analyse_jitter(r.t, r.view(), setup);
        ASSERT_TRUE(j.decomposition) << c.what << ": " << j.problem;
        const Decomposition& d = *j.decomposition;
        ASSERT_EQ(j.crossings.size(), 2u) << c.what;
        EXPECT_EQ(j.crossings[0].edge, Edge::rising);
        EXPECT_EQ(j.crossings[1].edge, Edge::falling);
        // The threshold is crossed half a ramp after each edge.
        EXPECT_NEAR(j.crossings[0].mean, C1 + RISE / 2, 1e-4) << c.what;
        EXPECT_NEAR(j.crossings[0].rms, std::sqrt(c.rj * c.rj + c.dj * c.dj / 4), 2e-5) << c.what;
        EXPECT_NEAR(j.ui, UI + RISE, 1e-4) << c.what;  // the falling ramp starts a ramp later
        EXPECT_NEAR(d.rj, c.rj, c.tolerance * c.rj) << c.what;
        EXPECT_NEAR(d.dj, c.dj, c.tolerance * c.rj + 1e-5) << c.what;
        // TJ: both tails hold 1e-12 of the crossings, each Dirac half of them
        // (the whole for a pure Gaussian), at a transition density of 1.
        const double q = -normal_quantile(c.dj > 0 ? 2e-12 : 1e-12);
        EXPECT_NEAR(d.tj, c.dj + 2 * q * c.rj, c.tolerance * (c.dj + 2 * q * c.rj)) << c.what;
        EXPECT_GT(d.quality(), 0.999) << c.what;
        EXPECT_NEAR(d.left.weight, c.dj > 0 ? 0.5 : 1, 0.05) << c.what;
    }
}

// An eye: zero, one, rising and falling equally likely in each unit
// interval, so the probability of being above the threshold stays near a
// half and the crossings are read from the band about it.
TEST(JitterDecomposition, AnEyesCrossingsFromTheBandAboutTheThreshold) {
    const double rj = 0.002, ui = 0.05;
    const auto g = [=](double x) { return phi(x / rj); };
    Record r = Record::of(C1 - 0.02, C1 + ui + 0.02, 0.00025, [=](double t, double v) {
        // The crossing nearest t, and where t lies on its ramp.
        const double c = std::abs(t - C1) < std::abs(t - C1 - ui) ? C1 : C1 + ui;
        if (v < 0) return 0.0;
        if (v >= 1) return 1.0;
        return 0.25                                         // a zero
            + 0.25 * (1 - g(t - RISE * v - c + RISE / 2))   // rising
            + 0.25 * g(t - RISE * (1 - v) - c + RISE / 2);  // falling
    });
    JitterSetup setup;
    setup.samples = 1e12;
    const JitterResult j = analyse_jitter(r.t, r.view(), setup);
    ASSERT_TRUE(j.decomposition) << j.problem;
    EXPECT_EQ(j.transition_density, 0.5);
    ASSERT_EQ(j.crossings.size(), 2u);
    EXPECT_EQ(j.crossings[0].edge, Edge::either);
    EXPECT_NEAR(j.threshold, 0.5, 0.01);
    EXPECT_NEAR(j.crossings[0].mean, C1, 1e-4);
    EXPECT_NEAR(j.ui, ui, 1e-4);
    // The band is a tenth of the swing wide: a tenth of the ramp in time,
    // which widens the crossings a little.
    EXPECT_NEAR(j.crossings[0].rms, std::sqrt(rj * rj + RISE * RISE / 1200), 1e-4);
    EXPECT_NEAR(j.decomposition->rj, rj, 0.05 * rj);
    EXPECT_LT(j.decomposition->dj, 0.2 * rj);
}

TEST(JitterDecomposition, TheBathtubOfAPureGaussianIsErfc) {
    const double rj = 0.002;
    Record r = clock(rj, 0, 0.00025);
    JitterSetup setup;
    setup.threshold = 0.5;
    setup.samples = 1e12;
    const JitterResult j = analyse_jitter(r.t, r.view(), setup);
    ASSERT_TRUE(j.decomposition) << j.problem;
    ASSERT_EQ(j.bathtub.size(), 201u);
    const double c1 = C1 + RISE / 2, c2 = c1 + UI + RISE;
    std::size_t compared = 0;
    for (const auto& [t, ber] : j.bathtub) {
        const double expected =
            0.5 * std::erfc((t - c1) / (rj * std::sqrt(2.0))) + 0.5 * std::erfc((c2 - t) / (rj * std::sqrt(2.0)));
        if (expected < 1e-15) continue;
        EXPECT_NEAR(std::log10(ber), std::log10(expected), 0.05) << t;
        ++compared;
    }
    EXPECT_GT(compared, 100u);
    // The eye is open where both tails are below 1e-12.
    EXPECT_NEAR(j.eye_width, (c2 - c1) - 2 * 7.034483825 * rj, 0.02 * rj * 14);
}

TEST(JitterDecomposition, WhatCannotBeDecomposedIsSaid) {
    Record good = clock(0.001, 0.006, 0.00025);
    Record coarse = clock(0.001, 0.006, 0.01);
    Record flat;
    for (int i = 0; i < 50; ++i) {
        flat.t.push_back(1 + 0.001 * i);
        flat.v.push_back({-0.1, 0.0, 0.1});
        flat.f.push_back({0.0, 0.5, 1.0});
    }
    Record none;
    none.t = {1, 2, 3};
    none.v.assign(3, {});
    none.f.assign(3, {});
    struct Case {
        const char* what;
        Record* r;
        std::optional<double> threshold;
        const char* problem;
    };
    const Case cases[] = {
        {"nothing measured", &none, std::nullopt, NO_DATA},
        {"a threshold above the signal", &good, 1.5, THRESHOLD_OUTSIDE},
        {"a threshold below it", &good, -0.5, THRESHOLD_OUTSIDE},
        {"a level and no edge", &flat, 0.0, NO_CROSSINGS},
        {"a point every 10 ps", &coarse, 0.5, THIN_TAILS},
    };
    for (const Case& c : cases) {
        JitterSetup setup;
        setup.threshold = c.threshold;
        setup.samples = 1e12;
        const JitterResult j = analyse_jitter(c.r->t, c.r->view(), setup);
        EXPECT_FALSE(j.decomposition) << c.what;
        EXPECT_EQ(j.problem, c.problem) << c.what;
    }
    // One edge in the record and no bit rate: decomposed, but no bathtub.
    Record one = clock(0.001, 0.006, 0.00025, C1 - 0.04, C1 + 0.03);
    JitterSetup setup;
    setup.samples = 1e12;
    const JitterResult j = analyse_jitter(one.t, one.view(), setup);
    ASSERT_EQ(j.crossings.size(), 1u);
    EXPECT_TRUE(j.decomposition) << j.problem;
    EXPECT_NEAR(j.threshold, 0.5, 0.05);  // the signal's midpoint
    EXPECT_TRUE(j.bathtub.empty());
    EXPECT_EQ(j.bathtub_problem, NO_UI);
    setup.ui_ns = UI + RISE;  // given: the first edge's own tails a unit interval on
    EXPECT_EQ(analyse_jitter(one.t, one.view(), setup).bathtub.size(), 201u);
}

}  // namespace
}  // namespace zn::jitter
