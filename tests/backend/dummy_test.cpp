/*
 * Compares the simulated scope with results known in closed form. The tests set trigger, sample
 * count or bounds on a fresh DummyScope with a fixed seed argument, then check the trigger time,
 * or take a set of CDF curves and read quantiles from it. Tolerances leave room for the noise in
 * sampled curves.
 */
#include "backend/dummy.h"

#include "backend/statistics.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zn::backend {
namespace {

constexpr double kPi = std::numbers::pi;

TEST(DummyErf, MatchesTheLibraryErfToTheApproximationsAccuracy) {
    for (double x : {-3.0, -1.0, -0.2, 0.0, 0.4, 1.5, 4.0}) EXPECT_NEAR(dummy_erf(x), std::erf(x), 1.5e-7) << x;
}

TEST(DummyScope, TriggerPointFollowsLevelAndEdge) {
    struct Case {
        double level;
        const char* edge;
        std::optional<double> t;
    };
    // The expected times solve 0.5 sin(2 pi t) = level within one period: level 0.25 needs sin =
    // 0.5, so t = 1/12 rising and 1/2 - 1/12 falling. Level 0.5 only touches the peak and counts
    // as no crossing.
    const Case cases[] = {
        {0, "rising", 0.0},
        {0, "falling", 0.5},
        {0.25, "rising", 1.0 / 12},
        {0.25, "falling", 0.5 - 1.0 / 12},
        {0.5, "rising", std::nullopt},
        {-0.6, "falling", std::nullopt},
    };
    for (const Case& c : cases) {
        DummyScope s(1);
        s.set_trigger_level(c.level);
        s.set_trigger_edge(c.edge);
        const auto t = s.trigger_point();
        ASSERT_EQ(t.has_value(), c.t.has_value()) << c.level << c.edge;
        if (t) {
            EXPECT_NEAR(*t, *c.t, 1e-12);
        }
    }
    DummyScope s(1);
    s.set_trigger_level(0.5);
    const ChannelBounds b[4]{};
    EXPECT_THROW(s.get_cdf(20, b, std::nullopt), NoTriggerError);
}

TEST(DummyScope, SetNminRules) {
    struct Case {
        double nmin, nmax, k;
        long n;
        int kk;
    };
    // n is 4096 pushed into [nmin, nmax]: 20000 raises it, an nmax of 100 lowers it. k drops its
    // fraction (12.5 gives 12) and stops at 255.
    for (const Case c : {Case{3278, 1e8, 40, 4096, 40},
                         {20000, 20000, 30, 20000, 30},
                         {1, 100, 12.5, 100, 12},
                         {1, 1e8, 1000, 4096, 255}}) {
        DummyScope s(1);
        s.set_nmin(c.nmin, c.nmax, c.k);
        EXPECT_EQ(s.n(), c.n);
        EXPECT_EQ(s.k(), c.kk);
    }
}

TEST(DummyScope, CdfShapeAndChannelOneCentre) {
    DummyScope s(7);
    s.simulate_timing = false;
    const ChannelBounds b[4]{{-0.8, 0.8}, {-0.2, 0.6}, {-0.3, 0.3}, {-0.5, 0.5}};
    for (const char* edge : {"rising", "falling"}) {
        s.set_trigger_edge(edge);
        for (double d : {12.1, 12.3, 13.0}) {
            CdfSet set = s.get_cdf(d, b, std::nullopt);
            ASSERT_EQ(set.channels, 4);
            ASSERT_EQ(set.m, s.k() + 1);
            EXPECT_DOUBLE_EQ(set.trigger_rate, 20.0);
            for (int c = 0; c < 4; ++c) {
                const auto v = set.v_row(c);
                const double r = b[c].high - b[c].low;
                EXPECT_GE(v[0], b[c].low - 0.05 * r);
                EXPECT_LE(v[0], b[c].low + 0.02 * r);
                EXPECT_DOUBLE_EQ(v[set.m - 1], 1.1);
                // The closing point at 1.1 repeats the CDF value before it, so it extends the
                // curve without adding probability.
                EXPECT_EQ(set.cdf_row(c)[set.m - 1], set.cdf_row(c)[set.m - 2]);
                for (int j = 1; j < set.m; ++j) EXPECT_GE(v[j], v[j - 1]);
            }
            // A falling trigger sits half a period later, which flips the sine's sign: at d = 12.3
            // the median is near 0.476 for rising and -0.476 for falling.
            const double expected = (std::string(edge) == "rising" ? 0.5 : -0.5) * std::sin(2 * kPi * d);
            EXPECT_NEAR(quantile(set.v_row(0), set.cdf_row(0), 0.5), expected, 0.03) << edge << d;
        }
    }
}

TEST(DummyScope, FreeRunningWithoutBoundsCoversTheWholeRange) {
    DummyScope s(3);
    s.simulate_timing = false;
    s.set_nmin(20000, 20000, 30);
    CdfSet set = s.get_cdf_unsync(std::nullopt);
    ASSERT_EQ(set.m, 31);
    EXPECT_LE(set.v_row(0)[0], -0.98);
    // Sine at a random phase: 10 % and 90 % points at -/+ 0.5 cos(0.1 pi).
    EXPECT_NEAR(quantile(set.v_row(0), set.cdf_row(0), 0.1), -0.5 * std::cos(0.1 * kPi), 0.02);
    EXPECT_NEAR(quantile(set.v_row(0), set.cdf_row(0), 0.9), 0.5 * std::cos(0.1 * kPi), 0.02);
}

}  // namespace
}  // namespace zn::backend
