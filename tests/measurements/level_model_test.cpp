// The level model on distributions known exactly: Gaussian mixtures read at
// query grids placed as an instrument places them, moved at random from
// read to read. The fitted levels, and the tails they give between and
// beyond the readings, must not depend on where the queries landed.
#include "measurements/level_model.h"

#include "measurements/eye_distribution.h"

#include "support/mixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>

namespace zn::eye {
namespace {

using testing::Mixture;

struct Case {
    const char* what;
    Mixture truth;
    double lo, hi;  // the acquisition window, V
    int queries;
};

const Case CASES[] = {
    {"one level", {{1, 0.1, 0.02}}, -0.1, 0.3, 40},
    {"an eye's centre, Q 10", {{0.5, 0, 0.05}, {0.5, 1, 0.05}}, -0.3, 1.3, 40},
    {"an eye's centre, Q 4, 64 queries", {{0.5, 0, 0.125}, {0.5, 1, 0.125}}, -0.5, 1.5, 64},
    {"unequal levels", {{0.8, -0.2, 0.01}, {0.2, 0.3, 0.03}}, -0.4, 0.5, 40},
    {"the demo's crossing: four narrow levels",
     {{0.25, 0, 0.002}, {0.25, 0.4, 0.002}, {0.25, 0.1, 0.002}, {0.25, 0.3, 0.002}},
     -0.2,
     0.6,
     40},
};

// Exact readings (told as a million triggers each) give every level to a
// part in a thousand, on every grid.
TEST(LevelModel, FitsExactMixturesWhereverTheQueriesLand) {
    std::mt19937_64 rng(7);
    for (const Case& c : CASES) {
        for (int grid = 0; grid < 5; ++grid) {
            const testing::Queries q = testing::place_queries(c.truth, c.lo, c.hi, c.queries, rng, 1e6, false);
            const LevelModel m = fit_levels(q.v, q.cdf, 1e6);
            ASSERT_EQ(m.count, static_cast<int>(c.truth.size())) << c.what << " grid " << grid;
            // The truth's components in ascending order of their means.
            Mixture sorted = c.truth;
            std::sort(sorted.begin(), sorted.end(), [](auto& a, auto& b) { return a.mean < b.mean; });
            for (int k = 0; k < m.count; ++k) {
                const Level& l = m.levels[static_cast<std::size_t>(k)];
                const testing::Component& t = sorted[static_cast<std::size_t>(k)];
                EXPECT_NEAR(l.weight, t.weight, 1e-3) << c.what << " level " << k;
                EXPECT_NEAR(l.mean, t.mean, 1e-3 * t.sigma) << c.what << " level " << k;
                EXPECT_NEAR(l.sigma, t.sigma, 1e-3 * t.sigma) << c.what << " level " << k;
                EXPECT_LE(l.lo, l.hi);
            }
        }
    }
}

// With the counting noise of the default 3278 triggers the levels still
// come out within a few per cent, and scatter from grid to grid only by
// that noise.
TEST(LevelModel, CountingNoiseMovesTheLevelsByItsOwnSize) {
    std::mt19937_64 rng(11);
    const Mixture eye{{0.5, 0, 0.05}, {0.5, 1, 0.05}};
    constexpr double TRIGGERS = 3278;
    double sum = 0, sum2 = 0;
    constexpr int READS = 50;
    for (int k = 0; k < READS; ++k) {
        const testing::Queries q = testing::place_queries(eye, -0.3, 1.3, 40, rng, TRIGGERS, true);
        const LevelModel m = fit_levels(q.v, q.cdf, TRIGGERS);
        ASSERT_EQ(m.count, 2);
        for (const Level& l : {m.levels[0], m.levels[1]}) {
            EXPECT_NEAR(l.weight, 0.5, 0.03);
            EXPECT_NEAR(l.sigma, 0.05, 0.01);
            // The fit's own deviation of the slope covers what it missed by.
            EXPECT_LT(std::abs(1 / l.sigma - 20), 5 * std::sqrt(l.var_a) + 0.5);
        }
        sum += m.levels[0].sigma;
        sum2 += m.levels[0].sigma * m.levels[0].sigma;
    }
    const double mean = sum / READS, spread = std::sqrt(sum2 / READS - mean * mean);
    EXPECT_NEAR(mean, 0.05, 0.002);
    EXPECT_LT(spread, 0.005);
}

// The mass between and beyond the levels, read from the stored model as the
// mask test reads it, against the truth, on grid after grid. Near a
// crossing a level and the transition leaving it rise as one: their outer
// flank is the level's alone, far narrower than one Gaussian over both.
// Exact readings told as a million triggers. A flank whose readings cannot
// tell the two apart (too few of them clear of the plateau's noise) keeps
// the one wider Gaussian: more mass than the truth, never much less.
TEST(LevelModel, TailsBetweenAndBeyondTheLevelsHoldTheirMass) {
    struct Tail {
        const char* what;
        Mixture truth;
        double lo, hi;    // the acquisition window, V
        double from, to;  // the interval read, V
    };
    const Mixture crossing{{0.25, 0, 0.02}, {0.25, 0.06, 0.03}, {0.25, 0.34, 0.03}, {0.25, 0.4, 0.02}};
    const Tail cases[] = {
        {"an eye's centre, Q 10", CASES[1].truth, -0.3, 1.3, 0.3, 0.7},
        {"an eye's centre, beyond its upper level", CASES[1].truth, -0.3, 1.3, 1.3, 2},
        {"near a crossing, below the lower level", crossing, -0.2, 0.6, -1, -0.1},
        {"near a crossing, above the upper level", crossing, -0.2, 0.6, 0.5, 1},
        {"near a crossing, between the levels", crossing, -0.2, 0.6, 0.17, 0.23},
        {"unequal levels, between them", CASES[3].truth, -0.4, 0.5, -0.12, 0.15},
    };
    std::mt19937_64 rng(5);
    for (const Tail& c : cases) {
        const double exact = testing::mixture_mass(c.truth, c.from, c.to);
        for (int grid = 0; grid < 5; ++grid) {
            const testing::Queries q = testing::place_queries(c.truth, c.lo, c.hi, 40, rng, 1e6, false);
            std::vector<double> fields(LEVEL_FIELDS);
            store_levels(fit_levels(q.v, q.cdf, 1e6), fields.data());
            const Distribution d{q.v, q.cdf, LevelsView(fields.data())};
            Probe a{c.from}, b{c.to};
            const double got = mass_within(d, a, b, 1e6).value();
            EXPECT_TRUE(got > exact / 2 && got < exact * 3.5)
                << c.what << " grid " << grid << ": " << got << " for " << exact;
        }
    }
}

TEST(LevelModel, StoredAndReadBackInPlace) {
    std::mt19937_64 rng(3);
    const testing::Queries q = testing::place_queries(CASES[1].truth, -0.3, 1.3, 40, rng, 1e6, false);
    const LevelModel m = fit_levels(q.v, q.cdf, 1e6);
    std::vector<double> fields(LEVEL_FIELDS, -1);
    store_levels(m, fields.data());
    const LevelsView view(fields.data());
    ASSERT_EQ(view.count(), m.count);
    for (int k = 0; k < m.count; ++k) {
        const Level l = view[k];
        EXPECT_EQ(l.mean, m.levels[static_cast<std::size_t>(k)].mean);
        EXPECT_EQ(l.var_weight, m.levels[static_cast<std::size_t>(k)].var_weight);
    }
    // Fields that never held a model, or hold garbage, hold no levels.
    for (double n : {0.0, -1.0, 7.0, static_cast<double>(NAN)}) {
        fields[0] = n;
        EXPECT_EQ(LevelsView(fields.data()).count(), 0) << n;
    }
    EXPECT_EQ(LevelsView().count(), 0);
}

TEST(LevelModel, ReadingsThatHoldNoLevelGiveNone) {
    struct Bad {
        const char* what;
        std::vector<double> v, c;
    };
    const Bad cases[] = {
        {"nothing", {}, {}},
        {"one reading", {0.1}, {0.5}},
        {"flat", {-0.5, 0, 0.5}, {0.3, 0.3, 0.3}},
        {"not a number", {-0.5, 0, 0.5}, {0, NAN, 1}},
    };
    for (const Bad& b : cases) EXPECT_EQ(fit_levels(b.v, b.c, 1000).count, 0) << b.what;
}

}  // namespace
}  // namespace zn::eye
