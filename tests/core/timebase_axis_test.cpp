/*
 * Checks the two ways of making a time axis in nanoseconds: from a centre position and a scale per
 * division, or from two limits and a step.
 */
#include "core/timebase_axis.h"

#include <gtest/gtest.h>

namespace zn {
namespace {

TEST(NormalAxis, SpansTwelveDivisionsAroundThePosition) {
    struct Case {
        double hpos, hdiv;
        int N;
        double first, last;
    };
    // With 1000 ps per division the twelve divisions span 12 ns, so 15 ns lies between 9 and 21. N
    // counts intervals, hence N + 1 points.
    for (const Case c : {Case{15e-9, 1000, 12 * 128, 9, 21}, {15e-9, 100, 12 * 16, 14.4, 15.6}}) {
        const auto ts = normal_axis(c.hpos, c.hdiv, c.N);
        ASSERT_EQ(ts.size(), static_cast<std::size_t>(c.N + 1));
        EXPECT_NEAR(ts.front(), c.first, 1e-12);
        EXPECT_NEAR(ts.back(), c.last, 1e-12);
        for (std::size_t i = 1; i < ts.size(); ++i) ASSERT_GT(ts[i], ts[i - 1]);
    }
    EXPECT_NEAR(normal_axis(15e-9, 100, 192)[1] - 14.4, 0.00625, 1e-12);
}

TEST(PowerUserAxis, PointsLimitsAndRefusals) {
    // 10 ns in steps of 50 ps is 200 intervals and 201 points; a twelfth of the span is 833.33 ps.
    const auto a = power_user_axis(10e-9, 20e-9, 50e-12, 3072);
    ASSERT_EQ(a.ts.size(), 201u);
    EXPECT_NEAR(a.ts.front(), 10, 1e-9);
    EXPECT_NEAR(a.ts.back(), 20, 1e-9);
    EXPECT_NEAR(a.hdiv_ps, 833.333333, 1e-5);
    EXPECT_NEAR(a.hpos_s, 15e-9, 1e-18);
    EXPECT_EQ(a.info, "201 points");

    struct Refusal {
        double l, r, h;
        const char* info;
    };
    // 200 ns would need 4001 points.
    for (const Refusal c : {Refusal{0, 200e-9, 50e-12, "Too many points!\n(Max 3072)"},
                            {10e-9, 10e-9, 50e-12, "Too few points!\n(Min 2)"},
                            {10e-9, 20e-9, 0, ""},
                            {20e-9, 10e-9, -50e-12, ""},  // would run backwards
                            {20e-9, 10e-9, 50e-12, "Too few points!\n(Min 2)"}}) {
        const auto r = power_user_axis(c.l, c.r, c.h, 3072);
        EXPECT_TRUE(r.ts.empty());
        EXPECT_EQ(r.info, c.info);
    }
}

}  // namespace
}  // namespace zn
