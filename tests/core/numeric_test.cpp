/*
 * Holds the numeric helpers to exact expected values: rounding, number texts, table interpolation,
 * normal and CDF quantiles, percentiles and small English numbers. Most tests walk a table of
 * cases, and failures usually print the input that caused them. Where a helper has a faster
 * variant, such as the one-walk or start-from-a-segment form, the plain pointwise function serves
 * as the reference and both must agree. NaN, empty tables and out-of-range input are part of the
 * contract and have their own checks. The tests share no state, so they can run in any order.
 */
#include "core/numeric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace zn {
namespace {

TEST(Rounding, HalvesGoToEven) {
    struct Case {
        double in, out;
    };
    // A tie goes to the even neighbour on both sides of zero: 2.5 gives 2 but 3.5 gives 4, and
    // -2.5 gives -2. The two values just off a tie show that only an exact half is treated this
    // way.
    for (const Case c : {Case{2.5, 2}, {3.5, 4}, {-2.5, -2}, {0.4999999, 0}, {1.5000001, 2}, {-3.5, -4}}) {
        EXPECT_EQ(round_half_even(c.in), c.out) << c.in;
        EXPECT_EQ(round_half_even_ll(c.in), static_cast<long long>(c.out)) << c.in;
    }
    // -0.5 rounds to negative zero. An equality check cannot see this, since -0.0 == 0.0, so the
    // sign bit is read instead.
    EXPECT_TRUE(std::signbit(round_half_even(-0.5)));
    // Half up means towards plus infinity, not away from zero: 2.5 goes up to 3, and -2.5 goes up
    // to -2.
    EXPECT_EQ(round_half_up_ll(2.5), 3);
    EXPECT_EQ(round_half_up_ll(-2.5), -2);
}

TEST(FixedText, TiesToEvenOnTheExactBinaryValue) {
    struct Case {
        double v;
        int d;
        const char* text;
    };
    // 0.125 and 0.375 are exact in binary, so they are true ties: 0.125 keeps the even 2 and 0.375
    // moves from 7 to the even 8. A negative value that rounds to zero keeps its minus sign.
    for (const Case c : {Case{0.125, 2, "0.12"},
                         {0.375, 2, "0.38"},
                         {2.5, 0, "2"},
                         {3.5, 0, "4"},
                         {1.005, 2, "1.00"},  // 1.005 is stored a little below
                         {-2.5e-9, 0, "-0"},
                         {123.456789, 4, "123.4568"},
                         {1e15, 0, "1000000000000000"}}) {
        EXPECT_EQ(fixed_text(c.v, c.d), c.text) << c.v << " " << c.d;
    }
}

TEST(ShortestText, RoundTripsInPositionalOrExponentForm) {
    // With suffix set, a whole number in positional form gets ".0", so 5 becomes "5.0". The
    // exponent form is left as it is: 1e16 stays "1e+16".
    struct Case {
        double v;
        bool suffix;
        const char* text;
    };
    const double inf = std::numeric_limits<double>::infinity();
    // The cases sit on both sides of the switch between forms: 1e-4 and 1e15 are still positional,
    // while 1e-5 and 1e16 take an exponent of at least two digits.
    for (const Case c : {Case{0.1, false, "0.1"},
                         {1e-5, false, "1e-05"},
                         {1.5e16, false, "1.5e+16"},
                         {1e-4, false, "0.0001"},
                         {1e15, false, "1000000000000000"},
                         {5.0, true, "5.0"},
                         {5.0, false, "5"},
                         {-0.25, false, "-0.25"},
                         {123456.789, false, "123456.789"},
                         {1e16, true, "1e+16"},
                         {std::nan(""), false, "nan"},
                         {inf, false, "inf"},
                         {-inf, false, "-inf"},
                         {1.2345e-300, false, "1.2345e-300"}}) {
        EXPECT_EQ(shortest_text(c.v, c.suffix), c.text);
    }
    // Every text reads back to the identical double.
    for (double v : {0.1 + 0.2, 1.0 / 3.0, 6.02214076e23, 2.5e-9, -7.77e-5}) {
        EXPECT_EQ(std::stod(shortest_text(v)), v);
    }
}

TEST(Interp, ClampsAtBothEnds) {
    const std::vector<double> xs{0, 1, 3}, ys{10, 20, 0};
    struct Case {
        double x, y;
    };
    // Between points the line is followed: x = 2 is halfway from (1, 20) to (3, 0), which gives
    // 10. Outside the table the nearest end value holds, 10 on the left and 0 on the right.
    for (const Case c : {Case{-5, 10}, {0, 10}, {0.5, 15}, {1, 20}, {2, 10}, {3, 0}, {99, 0}}) {
        EXPECT_DOUBLE_EQ(interp(c.x, xs, ys), c.y) << c.x;
    }
    EXPECT_TRUE(std::isnan(interp(1, std::vector<double>{}, std::vector<double>{})));
    // The one-walk form agrees with the pointwise one, repeated x values included.
    const std::vector<double> rx{0, 1, 1, 2}, ry{0, 1, 3, 4};
    // The positions are ascending, as the single walk needs. They include the repeated x = 1,
    // where y jumps from 1 to 3, and points beyond both ends.
    const std::vector<double> at{-1, 0, 0.5, 1, 1.5, 2, 3};
    std::vector<double> out(at.size());
    interp_sorted(at, rx, ry, out);
    for (std::size_t i = 0; i < at.size(); ++i) EXPECT_DOUBLE_EQ(out[i], interp(at[i], rx, ry)) << at[i];
}

// At a point's own x the result is that point's value, even when the next
// point has no data (0 * NaN would make it NaN).
TEST(Interp, AnExactHitIsThePointsValueWhateverItsNeighbourHolds) {
    const double nan = std::nan("");
    const std::vector<double> xs{0, 1, 2, 3}, ys{5, 6, nan, 8};
    struct Case {
        double x, y;
    };
    const Case cases[] = {{0, 5}, {1, 6}, {3, 8}};
    std::vector<double> at, out(std::size(cases));
    for (const Case& c : cases) {
        EXPECT_EQ(interp(c.x, xs, ys), c.y) << c.x;
        at.push_back(c.x);
    }
    interp_sorted(at, xs, ys, out);
    for (std::size_t i = 0; i < at.size(); ++i) EXPECT_EQ(out[i], cases[i].y) << at[i];
    EXPECT_TRUE(std::isnan(interp(1.5, xs, ys)));  // between a point and a missing one: no data
    EXPECT_TRUE(std::isnan(interp(2, xs, ys)));
}

// Searched from any starting segment, near or far, in or out of range, the
// result is interp()'s, and the segment kept is the one it read.
TEST(Interp, FromAnyStartingSegmentTheResultIsTheSame) {
    struct Case {
        const char* what;
        std::vector<double> xs;
    };
    const Case cases[] = {{"two", {0, 1}},
                          {"even", {0, 1, 2, 3, 4, 5, 6, 7, 8}},
                          {"uneven", {-3, -2.9, -2.8, 0, 0.01, 0.02, 5, 40}},
                          {"repeats", {0, 1, 1, 1, 2, 3, 3, 4}}};
    for (const Case& k : cases) {
        std::vector<double> ys;
        // The slope of i * i - 3 differs from one index step to the next, so reading a wrong
        // segment usually changes the result instead of passing by chance.
        for (std::size_t i = 0; i < k.xs.size(); ++i) ys.push_back(static_cast<double>(i * i) - 3);
        for (double x : {-9.0, -3.0, -2.95, -1.0, 0.0, 0.015, 0.5, 1.0, 1.5, 3.0, 3.5, 4.0, 7.0, 8.0, 50.0}) {
            for (std::size_t near :
                 {std::size_t{0}, std::size_t{1}, k.xs.size() / 2, k.xs.size() - 1, k.xs.size(), std::size_t{1000}}) {
                // The call overwrites its starting segment, so it gets a copy and near stays
                // intact for the failure message.
                std::size_t kept = near;
                EXPECT_EQ(interp_near(x, k.xs, ys, kept), interp(x, k.xs, ys)) << k.what << " " << x << " " << near;
                // The kept segment is compared only strictly inside the table; at the ends and
                // beyond, only the value is compared.
                if (x > k.xs.front() && x < k.xs.back()) {
                    // A segment is named by the index of its right-hand point, from 1 to size - 1.
                    // Leaving both end points out of the search keeps it in that range. In
                    // "repeats", x = 1 gives 4, the first point above 1, so the last of the equal
                    // points is the left end.
                    const auto j =
                        static_cast<std::size_t>(std::upper_bound(k.xs.begin() + 1, k.xs.end() - 1, x) - k.xs.begin());
                    EXPECT_EQ(kept, j) << k.what << " " << x << " " << near;
                }
            }
        }
    }
    const std::vector<double> holes{0, std::nan(""), 2, std::nan(""), 4};
    for (std::size_t near = 0; near < 7; ++near) {
        std::size_t kept = near;
        // Comparisons with NaN are false, so a table with holes has no proper order and the
        // segment found may depend on the start. The checks therefore ask for a valid index and a
        // plausible value, not for one exact answer.
        const double y = interp_near(1.5, holes, holes, kept);
        EXPECT_TRUE(kept >= 1 && kept <= 4) << near;  // never outside the table
        EXPECT_TRUE(std::isnan(y) || (y >= 0 && y <= 4)) << near;
    }
}

TEST(Interp, NaNAnywhereNeverLeavesTheTables) {
    // Tables sized exactly so that a read past either end is caught by the
    // sanitizer run of the core suite.
    const double nan = std::nan("");
    struct Case {
        const char* where;
        std::vector<double> xs;
    };
    const Case cases[] = {{"last", {0, 1, 2, nan}},
                          {"first", {nan, 1, 2, 3}},
                          {"inner", {0, nan, 2, 3}},
                          {"all", {nan, nan, nan, nan}},
                          {"two", {0, nan}}};
    for (const Case& k : cases) {
        // With 5 as the only y, interpolating between any two points of the table gives 5 or NaN,
        // so another number would have to come from elsewhere.
        const std::vector<double> ys(k.xs.size(), 5.0);
        for (double x : {-1.0, 0.0, 0.5, 1.5, 2.5, 3.0, 9.0}) {
            const double y = interp(x, k.xs, ys);
            EXPECT_TRUE(std::isnan(y) || y == 5.0) << k.where << " " << x;
        }
        std::vector<double> out(3);
        interp_sorted(std::vector<double>{-1, 1.5, 9}, k.xs, ys, out);
        for (double y : out) EXPECT_TRUE(std::isnan(y) || y == 5.0) << k.where;
    }
    EXPECT_TRUE(std::isnan(interp(nan, std::vector<double>{0, 1}, std::vector<double>{0, 1})));
}

TEST(NormalQuantile, InvertsTheNormalDistributionToFullPrecision) {
    for (double p : {1e-300, 1e-12, 1e-6, 0.001, 0.02425, 0.1, 0.3, 0.5, 0.7, 0.97575, 0.999}) {
        const double x = normal_quantile(p);
        // This is the normal distribution function at x. Writing it with erfc keeps the relative
        // precision in the lower tail, where 1 + erf would cancel to almost nothing; the next
        // check needs that, as it compares the ratio to p.
        const double phi = 0.5 * std::erfc(-x / std::sqrt(2.0));
        EXPECT_NEAR(phi / p, 1, 1e-13) << p;
        // The rough one, before its refinement, to its stated error.
        EXPECT_NEAR(normal_quantile_rough(p), x, 1.2e-9 * std::max(1.0, std::abs(x))) << p;
        // Smaller p are left out because 1 - p loses them: at 1e-300 it is exactly 1, whose
        // quantile is infinite, and at 1e-12 the rounding shifts x by far more than 1e-9.
        if (p >= 1e-6) {
            EXPECT_NEAR(normal_quantile(1 - p), -x, 1e-9) << p;  // 1 - p itself rounds
        }
    }
    EXPECT_EQ(normal_quantile(0.5), 0);
    EXPECT_NEAR(normal_quantile(0.975), 1.959963984540054, 1e-14);
    EXPECT_NEAR(normal_quantile(1e-12), -7.034483825301131, 1e-12);
    // The ends of the probability range map to the infinities; anything outside it, or NaN, gives
    // NaN.
    EXPECT_EQ(normal_quantile(0), -HUGE_VAL);
    EXPECT_EQ(normal_quantile(1), HUGE_VAL);
    for (double bad : {-0.1, 1.1, double(NAN)}) {
        EXPECT_TRUE(std::isnan(normal_quantile(bad))) << bad;
        EXPECT_TRUE(std::isnan(normal_quantile_rough(bad))) << bad;
    }
}

TEST(CdfQuantile, FirstVoltageReachingTheLevelAtEveryLevel) {
    const double nan = std::nan("");
    struct Case {
        const char* why;
        std::vector<double> c, y;
        double q, v;
    };
    // In the first case 0.4 is halfway from 0.2 to 0.6, so the voltage is halfway from -1 to 0. A
    // level below the table gives the first voltage, and one that is not reached gives the last.
    // With a NaN just before the crossing there is nothing to interpolate from, so the crossing
    // point's own voltage is returned.
    const Case cases[] = {
        {"interpolated", {0.2, 0.6, 0.8}, {-1, 0, 1}, 0.4, -0.5},
        {"below the first value", {0.2, 0.6, 0.8}, {-1, 0, 1}, 0.05, -1},
        {"never reached", {0.2, 0.6, 0.8}, {-1, 0, 1}, 0.95, 1},
        // Flat stretches at the level: the lowest voltage of the stretch,
        // whether it lies at the lower end, inside or at the upper end.
        {"flat at the lower end", {0.3, 0.3, 0.3, 0.9}, {-3, -2, -1, 0}, 0.3, -3},
        {"flat inside", {0.0, 0.5, 0.5, 0.5, 1.0}, {-2, -1, 0, 1, 2}, 0.5, -1},
        {"flat at the upper end", {0.0, 0.5, 0.9, 0.9, 0.9}, {-2, -1, 0, 1, 2}, 0.9, 0},
        // The point that overflowed the tables: a last CDF value of NaN (a
        // direct query that counted no trigger).
        {"last value NaN", {0.1, 0.4, nan}, {-1, 0, 1}, 0.95, 1},
        {"NaN before the crossing", {0.1, nan, 0.8}, {-1, 0, 1}, 0.5, 1},
        {"all NaN", {nan, nan}, {-1, 1}, 0.5, 1},
    };
    for (const Case& k : cases) EXPECT_DOUBLE_EQ(cdf_quantile(k.q, k.c, k.y), k.v) << k.why;
    // The one-walk form at ascending levels agrees, also on tables that are
    // not monotonic or hold NaN.
    const std::vector<double> levels{0.05, 0.25, 0.5, 0.75, 0.95};
    // The CDF columns above are reused, with new voltages and levels, since only agreement between
    // the two forms matters here.
    std::vector<std::vector<double>> tables;
    for (const Case& k : cases) tables.push_back(k.c);
    tables.push_back({0.3, 0.1, 0.6, 0.2, 0.9, 0.7, 1.0});
    tables.push_back({nan, 0.3, nan, 0.8, 0.5, 1.0});
    for (const auto& c : tables) {
        std::vector<double> y(c.size());
        for (std::size_t i = 0; i < y.size(); ++i) y[i] = 0.1 * static_cast<double>(i) - 0.2;
        std::vector<double> out(levels.size());
        cdf_quantiles(levels, c, y, out);
        for (std::size_t k = 0; k < levels.size(); ++k) EXPECT_DOUBLE_EQ(out[k], cdf_quantile(levels[k], c, y)) << k;
    }
    EXPECT_TRUE(std::isnan(cdf_quantile(nan, std::vector<double>{0, 1}, std::vector<double>{0, 1})));
    EXPECT_TRUE(std::isnan(cdf_quantile(0.5, std::vector<double>{}, std::vector<double>{})));
}

TEST(Rounding, OutsideNumbersAreCheckedBeforeConversion) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(checked_integer(2.5, 0, 10), 2);
    EXPECT_EQ(checked_integer(-3.5, -10, 10), -4);
    // 10.6 rounds to 11 and -0.6 to -1, so both miss the range 0 to 10.
    for (double bad : {1e234, -1e234, inf, -inf, std::nan(""), 10.6, -0.6})
        EXPECT_FALSE(checked_integer(bad, 0, 10).has_value()) << bad;
    // 9.3e18 exceeds the largest long long, about 9.22e18, so it is refused even when the whole
    // type is allowed.
    EXPECT_FALSE(checked_integer(9.3e18, std::numeric_limits<long long>::min(), std::numeric_limits<long long>::max()));
    // The plain conversion is defined for any input.
    EXPECT_EQ(round_half_even_ll(1e300), std::numeric_limits<long long>::max());
    EXPECT_EQ(round_half_even_ll(-1e300), std::numeric_limits<long long>::min());
    EXPECT_EQ(round_half_even_ll(std::nan("")), 0);
    EXPECT_EQ(round_half_up_ll(inf), std::numeric_limits<long long>::max());
}

TEST(Percentile, InterpolatesBetweenOrderStatistics) {
    const std::vector<double> v{5, 1, 4, 2, 3};
    EXPECT_DOUBLE_EQ(percentile(v, 0), 1);
    // The rank runs from 0 to n - 1: 20 % of 4 is 0.8, which lies between the sorted values 1 and
    // 2 and gives 1.8. The input itself is unsorted.
    EXPECT_DOUBLE_EQ(percentile(v, 20), 1.8);
    EXPECT_DOUBLE_EQ(percentile(v, 50), 3);
    EXPECT_DOUBLE_EQ(percentile(v, 100), 5);
    EXPECT_DOUBLE_EQ(percentile(std::vector<double>{7}, 20), 7);
    EXPECT_TRUE(std::isnan(percentile(std::vector<double>{}, 50)));
    // A single NaN makes the result NaN; it is not skipped.
    EXPECT_TRUE(std::isnan(percentile(std::vector<double>{1, std::nan(""), 3}, 50)));
}

TEST(FormatEnglish, WordsUpToFourteenThenDigits) {
    EXPECT_EQ(format_english(0), "zero");
    EXPECT_EQ(format_english(14), "fourteen");
    EXPECT_EQ(format_english(15), "15");
    EXPECT_EQ(format_english(99), "99");
}

}  // namespace
}  // namespace zn
