/*
 * Checks the numeric helpers on small CDFs worked out by hand and on exact normal distributions,
 * then `write_point`, which stores a point's statistics in the cache. A CDF is a pair of equally
 * long vectors, rising voltages and the fraction reached at each; quartiles read from it with
 * `quantile` are passed on to `fit_trace`.
 */
#include "backend/statistics.h"

#include "cache_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace zn::backend {
namespace {

// Exact values without sampling noise, so the tolerances in the tests measure only the method's
// own error. `sd` must not be zero.
std::vector<double> gaussian_cdf(const std::vector<double>& y, double mean, double sd) {
    std::vector<double> c;
    for (double v : y) c.push_back(0.5 * (1 + std::erf((v - mean) / (sd * std::sqrt(2.0)))));
    return c;
}

// Both ends are included, so `n` must be at least 2: with 1 the division is by zero.
std::vector<double> linspace(double a, double b, int n) {
    std::vector<double> out;
    for (int i = 0; i < n; ++i) out.push_back(a + (b - a) * i / (n - 1));
    return out;
}

TEST(Repair, IsolatedInversionBecomesASmallRise) {
    std::vector<double> c{0.0, 0.5, 0.4, 1.0};
    // The falling pair 0.5, 0.4 is replaced by values 0.01 either side of its mean, 0.45. Equal
    // neighbours, as in the second vector, are no inversion and stay exactly as they were.
    repair_monotonic(c);
    EXPECT_NEAR(c[1], 0.44, 1e-12);
    EXPECT_NEAR(c[2], 0.46, 1e-12);
    EXPECT_NEAR(c[2] - c[1], 0.02, 1e-12);
    std::vector<double> ok{0, 0.1, 0.1, 0.7, 1};
    const auto before = ok;
    repair_monotonic(ok);
    EXPECT_EQ(ok, before);
}

TEST(Densities, FloorVoltageStepsAtOneMillivoltAndDropNegatives) {
    const std::vector<double> y{0.0, 0.0004, 0.0104, 0.0204};
    const std::vector<double> c{0.2, 0.3, 0.25, NAN};
    // One density per step between neighbouring points, so three for four points. Without the
    // floor the first would be 0.1 / 0.0004 = 250.
    std::vector<double> p(3);
    densities(y, c, p);
    EXPECT_DOUBLE_EQ(p[0], 100.0);  // 0.1 over 1 mV, not over 0.4 mV
    EXPECT_EQ(p[1], 0.0);           // falling CDF
    EXPECT_EQ(p[2], 0.0);           // NaN
}

TEST(Moments, MeanAndMeanSquareOfANormalDistribution) {
    // The range reaches at least 8 standard deviations either side of the mean, so the cut-off
    // tails do not matter.
    const auto y = linspace(-0.5, 0.5, 401);
    const auto c = gaussian_cdf(y, 0.1, 0.05);
    const MomentTerms m = moment_terms(y, c);
    EXPECT_NEAR(m.x, 0.1, 1e-4);
    // `x2` is the mean square, not the variance: 0.01 + 0.0025 = 0.0125.
    EXPECT_NEAR(m.x2, 0.1 * 0.1 + 0.05 * 0.05, 1e-4);
}

TEST(Quantile, InterpolatesVoltageOverCdfAndClamps) {
    const std::vector<double> y{-1, 0, 1}, c{0.2, 0.6, 0.8};
    // 0.4 lies halfway between 0.2 and 0.6, hence halfway from -1 to 0. Fractions outside 0.2 to
    // 0.8 give the end voltages.
    EXPECT_DOUBLE_EQ(quantile(y, c, 0.4), -0.5);
    EXPECT_DOUBLE_EQ(quantile(y, c, 0.05), -1);
    EXPECT_DOUBLE_EQ(quantile(y, c, 0.95), 1);
}

TEST(Erfinv, ClosedFormIsCloseToTheInverse) {
    for (double z : {-1.5, -0.7, -0.1, 0.0, 0.3, 1.2}) EXPECT_NEAR(erfinv_approx(std::erf(z)), z, 3e-3) << z;
}

TEST(FitTrace, FindsTheCentreOfANormalDistribution) {
    // The grid step is 0.02, so the nearest sample to 0.123 is 0.12; returning a sample instead of
    // fitting would miss the tolerance.
    const auto y = linspace(-0.3, 0.5, 41);
    const auto c = gaussian_cdf(y, 0.123, 0.04);
    const double q25 = quantile(y, c, 0.25), q50 = quantile(y, c, 0.5), q75 = quantile(y, c, 0.75);
    const TraceFit f = fit_trace(y, c, q25, q50, q75);
    EXPECT_NEAR(f.trace, 0.123, 5e-4);
    EXPECT_NEAR(f.noise, (q75 - q25) / 2.30068, 1e-15);
}

TEST(FitTrace, FallsBackToTheMedian) {
    struct Case {
        const char* why;
        std::vector<double> y, c;
    };
    const Case cases[] = {
        // Only one point of the 10-90 % part above the median.
        {"too few points", {-0.2, -0.1, 0.0, 0.05, 0.1, 0.3}, {0.0, 0.2, 0.3, 0.45, 0.7, 1.0}},
        // A lopsided CDF whose fitted centre lands beyond the upper quartile.
        {"outside quartiles", {-0.42, -0.26, -0.16, -0.15, 0.40, 0.50}, {0.13, 0.20, 0.31, 0.77, 0.86, 0.91}},
    };
    for (const Case& k : cases) {
        const double q25 = quantile(k.y, k.c, 0.25), q50 = quantile(k.y, k.c, 0.5), q75 = quantile(k.y, k.c, 0.75);
        // Without the quartile guard the second case would give another value.
        if (std::string(k.why) == "outside quartiles") {
            // Limits of ±1e9 switch the quartile guard off and show that the bare fit really lands
            // above the upper quartile.
            EXPECT_GT(fit_trace(k.y, k.c, -1e9, q50, 1e9).trace, q75);
        }
        // The fallback is the median passed in, about 0.06 in the first case and -0.156 in the
        // second.
        EXPECT_DOUBLE_EQ(fit_trace(k.y, k.c, q25, q50, q75).trace, q50) << k.why;
    }
}

TEST(WritePoint, APointWithANaNCdfValueIsWrittenWithoutLeavingItsRows) {
    // A direct query that counted no triggers leaves NaN as the last CDF
    // value; the whole statistics path must stay inside the point's rows.
    testing::CacheFixture f;
    f.cache.set(cell::enabled(0), 1);
    CdfSet set;
    set.channels = 1;
    set.m = 5;
    set.v = {-1.1, -0.2, 0.0, 0.2, 1.1};
    set.cdf = {0.05, 0.05, 0.5, 0.95, std::nan("")};
    write_point(f.cache, 7, set);
    EXPECT_EQ(f.cache.n(0, 7), 5);
    EXPECT_DOUBLE_EQ(f.cache.stat(0, 7, stat::Q05), -1.1);  // the first voltage reaching 0.05
    // 0.95 is reached exactly at the fourth point, so the NaN after it is not needed.
    EXPECT_DOUBLE_EQ(f.cache.stat(0, 7, stat::Q95), 0.2);
    // Both quartiles lie between finite points, 0.05 to 0.5 and 0.5 to 0.95.
    EXPECT_TRUE(std::isfinite(f.cache.stat(0, 7, stat::NOISE)));
}

}  // namespace
}  // namespace zn::backend
