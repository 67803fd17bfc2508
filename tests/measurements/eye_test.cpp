// Eye figures and mask tests on distributions worked out by hand: Gaussian
// levels of known sigmas, crossings of known jitter, masks that touch by
// construction; the expected values come from erfc here, not from the code.
#include "measurements/eye_figures.h"
#include "measurements/eye_mask.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace zn::eye {
namespace {

double gauss_cdf(double x, double mu, double sigma) { return 0.5 * std::erfc(-(x - mu) / (sigma * std::sqrt(2.0))); }

// Distributions tabulated at 256 query voltages 10 mV apart from -1 V (0.2
// and 0.8 V among them).
struct Record {
    std::vector<double> t;
    std::vector<std::vector<double>> v, f;
    std::vector<Distribution> points;

    void add(double time, const std::function<double(double)>& cdf) {
        t.push_back(time);
        std::vector<double> vs, fs;
        for (int q = 0; q < 256; ++q) {
            const double x = -1.0 + 0.01 * q;
            vs.push_back(x);
            fs.push_back(cdf(x));
        }
        v.push_back(std::move(vs));
        f.push_back(std::move(fs));
    }
    std::span<const Distribution> view() {
        points.clear();
        for (std::size_t i = 0; i < t.size(); ++i) points.push_back({v[i], f[i], {}});
        return points;
    }
};

constexpr double UI = 0.1, C1 = 1.0;  // ns: the first crossing at 1 ns, 10 Gb/s

// Zero and one levels of the given sigmas; around the crossings a weight
// w(t) = 0.5 exp(-(t - c)^2 / 2 sj^2) of the probability lies evenly in a
// band of 0.1 V about the threshold 0.5 V, the rest on the two levels.
Record two_level_eye(double s0, double s1, double sj, int points_per_ui = 400) {
    Record r;
    for (int i = 0; i <= 2 * points_per_ui; ++i) {
        const double t = C1 - 0.5 * UI + UI * i / points_per_ui;
        const double u = (t - C1) / UI, near = std::round(u);
        const double dt = (u - near) * UI;
        const double w = 0.5 * std::exp(-dt * dt / (2 * sj * sj));
        r.add(t, [=](double x) {
            const double band = std::clamp((x - 0.45) / 0.1, 0.0, 1.0);
            return (1 - w) / 2 * (gauss_cdf(x, 0, s0) + gauss_cdf(x, 1, s1)) + w * band;
        });
    }
    return r;
}

// The density is uniform inside each step between queries, a step of no
// width is a jump (a point mass), and what lies beyond the last queries sits
// on them.
TEST(EyeDistribution, MomentsAndSplitsOfStepsJumpsAndTails) {
    struct Case {
        const char* what;
        std::vector<double> v, f;
        double threshold;
        double mass_below, mean_below, mean_above, mean, sigma;
    };
    const Case cases[] = {
        {"uniform, split inside a step", {0, 1}, {0, 1}, 0.25, 0.25, 0.125, 0.625, 0.5, std::sqrt(1.0 / 12)},
        {"a jump at 1 V", {0, 1, 1, 2}, {0, 0, 1, 1}, 0.5, 0, NAN, 1, 1, 0},
        {"a jump at the threshold counts below", {0, 1, 1, 2}, {0, 0, 1, 1}, 1, 1, 1, NAN, 1, 0},
        {"tails on the end queries",
         {0, 1},
         {0.2, 0.6},
         0.5,
         0.4,
         0.125,
         0.55 / 0.6,
         0.6,
         std::sqrt(0.4 / 3 + 0.4 - 0.36)},
        {"threshold below every query", {0, 1, 2}, {0, 0.5, 1}, -1, 0, NAN, 1, 1, std::sqrt(1.0 / 3)},
    };
    for (const Case& c : cases) {
        const Distribution d{c.v, c.f, {}};
        Moments above, below;
        split_moments(d, c.threshold, above, below);
        EXPECT_NEAR(below.mass, c.mass_below, 1e-12) << c.what;
        EXPECT_NEAR(above.mass + below.mass, 1, 1e-12) << c.what;
        if (!std::isnan(c.mean_below)) {
            EXPECT_NEAR(below.mean(), c.mean_below, 1e-12) << c.what;
        }
        if (!std::isnan(c.mean_above)) {
            EXPECT_NEAR(above.mean(), c.mean_above, 1e-12) << c.what;
        }
        const Moments all = moments(d);
        EXPECT_NEAR(all.mass, 1, 1e-12) << c.what;
        EXPECT_NEAR(all.mean(), c.mean, 1e-12) << c.what;
        EXPECT_NEAR(all.sigma(), c.sigma, 1e-12) << c.what;
        EXPECT_NEAR(above.first + below.first, all.first, 1e-12) << c.what;
        EXPECT_NEAR(above.second + below.second, all.second, 1e-12) << c.what;
    }
}

TEST(EyeFigures, LevelsHeightQAndWidthOfTwoGaussianLevels) {
    const double s0 = 0.02, s1 = 0.03, sj = 0.002;
    Record r = two_level_eye(s0, s1, sj);
    const EyeResult e = analyse(r.t, r.view(), EyeSetup{UI, 3, 1e-12});
    ASSERT_TRUE(e.figures) << e.problem;
    const EyeFigures& f = *e.figures;
    // The tabulated CDF is linear between queries 10 mV apart: the levels
    // and sigmas hold to a fraction of that.
    EXPECT_NEAR(f.zero, 0, 1e-3);
    EXPECT_NEAR(f.one, 1, 1e-3);
    EXPECT_NEAR(f.sigma_zero, s0, 1e-3);
    EXPECT_NEAR(f.sigma_one, s1, 1e-3);
    EXPECT_NEAR(f.height, (1 - 3 * s1) - (0 + 3 * s0), 5e-3);
    const double q12 = 7.034;  // sqrt(2) erfc^-1(2e-12)
    EXPECT_NEAR(q_of_ber(1e-12), q12, 1e-3);
    EXPECT_NEAR(0.5 * std::erfc(q_of_ber(1e-6) / std::sqrt(2.0)), 1e-6, 1e-12);
    EXPECT_NEAR(f.height_ber, (1 - q12 * s1) - (0 + q12 * s0), 1e-2);
    EXPECT_NEAR(f.q, 1 / (s0 + s1), 0.5);
    EXPECT_NEAR(f.snr_db, 10 * std::log10(1 / (s0 * s0 + s1 * s1)), 0.3);
    // The band probability is the jitter's Gaussian: its mean and deviation
    // are the crossing's time and RMS jitter.
    EXPECT_NEAR(f.first.time, C1, 1e-5);
    EXPECT_NEAR(f.first.rms, sj, 5e-5);
    EXPECT_NEAR(f.second.time, C1 + UI, 1e-5);
    EXPECT_NEAR(f.width, UI - 6 * sj, 3e-4);
    EXPECT_NEAR(f.ui, UI, 1e-12);
    EXPECT_NEAR(f.crossing_percent, 50, 0.5);
    // Measured rather than given, the interval is the crossings' spacing.
    const EyeResult measured = analyse(r.t, r.view(), EyeSetup{});
    ASSERT_TRUE(measured.figures) << measured.problem;
    EXPECT_NEAR(measured.figures->ui, UI, 1e-5);
}

TEST(EyeFigures, WhatCannotBeMeasuredIsSaid) {
    Record flat;
    for (int i = 0; i < 100; ++i) flat.add(i * 0.01, [](double x) { return gauss_cdf(x, 0.3, 0.01); });
    EXPECT_EQ(analyse(flat.t, flat.view(), EyeSetup{UI}).problem, NO_EYE);

    Record r = two_level_eye(0.02, 0.02, 0.002);
    EXPECT_EQ(analyse(r.t, r.view(), EyeSetup{5.0}).problem, UI_TOO_LONG);

    std::vector<Distribution> none(r.t.size());
    EXPECT_EQ(analyse(r.t, none, EyeSetup{UI}).problem, NO_DATA);

    // Two levels but no edge between them: nothing crosses the threshold.
    Record levels;
    for (int i = 0; i < 100; ++i)
        levels.add(i * 0.01, [](double x) { return 0.5 * (gauss_cdf(x, 0, 0.01) + gauss_cdf(x, 1, 0.01)); });
    EXPECT_EQ(analyse(levels.t, levels.view(), EyeSetup{UI}).problem, NO_CROSSINGS);
}

// Two Gaussian levels of sigma s everywhere (no edges): a rectangle
// x 0.3..0.7, y 0.5 -/+ h/2 is hit where either level's tail reaches it.
TEST(EyeMask, HitsOfARectangleAreTheGaussianTailsInside) {
    const double s = 0.1, h = 0.4;
    Record r;
    for (int i = 0; i < 1000; ++i)
        r.add(C1 + UI * i / 1000.0, [=](double x) { return 0.5 * (gauss_cdf(x, 0, s) + gauss_cdf(x, 1, s)); });
    Mask m =
        parse_mask(R"({"name": "box", "polygons": [[[0.3, 0.3], [0.7, 0.3], [0.7, 0.7], [0.3, 0.7], [0.3, 0.3]]]})");
    ASSERT_EQ(m.polygons.size(), 1u);
    const EyeFrame frame{C1, UI, 0, 1};
    const MaskHits hits = mask_hits(m, frame, r.t, r.view(), 1000);
    // Each point's two CDF values, each a fraction of 1000 samples.
    double variance = 0;
    for (std::size_t i = 0; i < r.t.size(); ++i) {
        const double x = (r.t[i] - C1) / UI;
        if (x < 0.3 || x > 0.7) continue;
        const double f_lo = 0.5 * (gauss_cdf(0.3, 0, s) + gauss_cdf(0.3, 1, s));
        const double f_hi = 0.5 * (gauss_cdf(0.7, 0, s) + gauss_cdf(0.7, 1, s));
        variance += (f_lo * (1 - f_lo) + f_hi * (1 - f_hi)) / 1000;
    }
    EXPECT_NEAR(hits.uncertainty(), std::sqrt(variance) / 1000, 1e-3 * std::sqrt(variance) / 1000);
    // 5.4e-4 is within three deviations (1.3e-3) of nothing at 1000 samples
    // a point; at a million it is not.
    EXPECT_EQ(verdict(hits, 0), Verdict::undecided);
    EXPECT_EQ(verdict(hits, 2e-3), Verdict::pass);
    const MaskHits many = mask_hits(m, frame, r.t, r.view(), 1e6);
    EXPECT_NEAR(many.ratio(), hits.ratio(), 1e-12);
    EXPECT_EQ(verdict(many, 0), Verdict::fail);
    EXPECT_EQ(verdict(many, 1e-3), Verdict::pass);
    EXPECT_EQ(verdict(many, many.ratio()), Verdict::undecided);
    // A point hits when its 1.35e-3 inside stand out of its own noise: not
    // at a million samples (a deviation of 7e-4), every one at 1e8.
    EXPECT_TRUE(many.hit_points.empty());
    EXPECT_NEAR(static_cast<double>(mask_hits(m, frame, r.t, r.view(), 1e8).hit_points.size()), 401, 1);  // the ends
    const double inside =
        0.5 * (std::erfc((0.5 - h / 2) / (s * std::sqrt(2.0))) - std::erfc((0.5 + h / 2) / (s * std::sqrt(2.0))));
    // 400 of the 1000 points lie at x 0.3..0.7 (inclusive ends add one).
    const double expected = 401 / 1000.0 * inside;
    EXPECT_NEAR(hits.ratio(), expected, expected * 0.02);
    EXPECT_DOUBLE_EQ(hits.samples, 1000.0 * 1000);
    EXPECT_DOUBLE_EQ(hits.per_polygon[0], hits.hits);
}

TEST(EyeMask, TheMarginIsWhereAGrownMaskFirstTouches) {
    // Levels spread evenly over 0..0.2 and 0.8..1.0: nothing lies between.
    Record r;
    for (int i = 0; i < 200; ++i)
        r.add(C1 + UI * i / 200.0, [](double x) {
            return 0.5 * std::clamp(x / 0.2, 0.0, 1.0) + 0.5 * std::clamp((x - 0.8) / 0.2, 0.0, 1.0);
        });
    const Mask m =
        parse_mask(R"({"name": "box", "polygons": [[[0.3, 0.3], [0.7, 0.3], [0.7, 0.7], [0.3, 0.7], [0.3, 0.3]]]})");
    const EyeFrame frame{C1, UI, 0, 1};
    EXPECT_EQ(mask_hits(m, frame, r.t, r.view(), 100).hits, 0);
    // Grown by 20 % (0.1 in y) its edges reach 0.2 and 0.8.
    // So many samples that the tabulated CDF is as good as exact.
    EXPECT_NEAR(mask_margin(m, frame, r.t, r.view(), 1e15, 1e-6), 20, 0.11);
    // A mask that already fails has a negative margin: the levels' spread
    // reaches 0.25 here, so the box must shrink by 10 %.
    const Mask big = parse_mask(
        R"({"name": "big", "polygons": [[[0.2, 0.15], [0.8, 0.15], [0.8, 0.85], [0.2, 0.85], [0.2, 0.15]]]})");
    EXPECT_GT(mask_hits(big, frame, r.t, r.view(), 100).ratio(), 1e-3);
    EXPECT_NEAR(mask_margin(big, frame, r.t, r.view(), 1e15, 1e-6), -10, 0.11);
    // With few samples nothing is certain: only a box shrunk to almost
    // nothing (at -40 % it is gone) passes.
    EXPECT_LT(mask_margin(m, frame, r.t, r.view(), 100, 1e-6), -39);
    // Started from the last margin, near it or anywhere else, the search
    // ends where it does from nothing.
    for (const auto& [mask, samples] : {std::pair{&m, 1e15}, {&big, 1e15}, {&m, 100.0}}) {
        const double cold = mask_margin(*mask, frame, r.t, r.view(), samples, 1e-6);
        for (double near : {cold, cold + 0.1, cold - 0.1, cold + 7.3, cold - 33.0, -1e9, 1e9, double(NAN)})
            EXPECT_EQ(mask_margin(*mask, frame, r.t, r.view(), samples, 1e-6, near), cold) << cold << " from " << near;
    }
}

TEST(EyeMask, GrowingMovesEveryEdgeOutwardAndShrinkingPastTheCentreLeavesNothing) {
    const Mask m =
        parse_mask(R"({"name": "box", "polygons": [[[0.3, 0.3], [0.7, 0.3], [0.7, 0.7], [0.3, 0.7], [0.3, 0.3]]]})");
    const Mask g = grown(m, 20);
    ASSERT_EQ(g.polygons.size(), 1u);
    const auto s = cross_section(g.polygons[0], 0.5);
    ASSERT_TRUE(s);
    EXPECT_NEAR((*s)[0], 0.2, 1e-12);
    EXPECT_NEAR((*s)[1], 0.8, 1e-12);
    EXPECT_TRUE(cross_section(g.polygons[0], 0.21));
    EXPECT_FALSE(cross_section(g.polygons[0], 0.19));
    EXPECT_TRUE(grown(m, -50).polygons.empty());
    for (const Mask& b : builtin_masks()) {
        EXPECT_EQ(b.polygons.size(), 3u) << b.name;
        EXPECT_EQ(parse_mask(mask_json(b)).polygons, b.polygons) << b.name;
    }
}

TEST(EyeMask, MalformedFilesAreRefusedWithTheReason) {
    std::string million = R"({"name": "x", "polygons": [[)";
    for (int k = 0; k < 1000000; ++k) million += "[0,0],";
    million += "[0,0]]]}";
    struct Case {
        std::string text;
        const char* why;
    };
    const Case cases[] = {
        {"{", "not JSON"},
        {"[]", "not a JSON object"},
        {R"({"polygons": []})", "name"},
        {R"({"name": "x", "polygons": []})", "polygons"},
        {R"({"name": "x", "polygons": [[[0,0],[1,0],[1,1]]]})", "not closed"},
        {R"({"name": "x", "polygons": [[[0,0],[1,0],[0,0]]]})", "fewer than 3"},
        {R"({"name": "x", "polygons": [[[0,0],[1,0],[1,NaN],[0,0]]]})", "not JSON"},
        {R"({"name": "x", "polygons": [[[0,0],[1,0],[1,"a"],[0,0]]]})", "not an [x, y] pair"},
        {R"({"name": "x", "polygons": [[[0,0],[1,1],[1,0],[0,1],[0,0]]]})", "not convex"},
        {R"({"name": "x", "polygons": [[[0,0],[2,0],[1,1],[1,-1],[0,0]]]})", "not convex"},
        {R"({"name": "x", "polygons": [[[0,0],[1,0],[1,1e300],[0,0]]]})", "finite coordinate"},
        {R"({"name": "x", "polygons": [[[0,0],[1,0],[1,1],[0,0]]], "margin_limits": [5, 1]})", "margin_limits"},
        {million, "more than 1000 vertices"},
    };
    for (const Case& c : cases) {
        try {
            parse_mask(c.text);
            ADD_FAILURE() << c.text.substr(0, 80) << " was accepted";
        } catch (const MaskError& e) {
            EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << c.text.substr(0, 80) << ": " << e.what();
        }
    }
}

}  // namespace
}  // namespace zn::eye
