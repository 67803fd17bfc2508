// The eye analysis and its mask tests on signals of known truth, through the
// real path: an instrument with exact Gaussian-mixture distributions answers
// the sampler, which writes the sample cache the session's analysis reads.
// The truth is computed here from the same mixtures.
#include "app/eye_analysis.h"
#include "backend/sampler.h"
#include "session_fixture.h"
#include "support/mixture_scope.h"

#include <cmath>
#include <memory>

namespace zn::app::testing {
namespace {

using zn::testing::Eye;
using zn::testing::MixtureScope;
using zn::testing::Signal;

class TruthTest : public SessionTest {
protected:
    // The axis over three unit intervals of `eye`, `step` ns apart, swept
    // `sweeps` times by the sampler with `queries` per CDF and the values
    // exact (told as `triggers` each).
    void sweep(const Eye& eye, int queries, double triggers, int sweeps = 1, bool counted = false,
               double step = 0.0005) {
        s.api->set_nmin(triggers, 1e8, queries);
        std::vector<double> axis;
        for (double t = eye.first - 0.05; t < eye.first + 2.95 * eye.ui; t += step) axis.push_back(t);
        {
            LogCapture quiet;
            s.api->set_ts(axis);
        }
        s.api->shm_write_event.clear();
        events = backend::SharedEvents::attach(s.api->events_name());
        const Signal signal{[eye](double t) { return eye.at(t); }, -0.2, eye.amplitude + 0.2};
        sampler.attach_views(cache(), events,
                             std::make_unique<MixtureScope>(std::vector<Signal>(4, signal), counted, 5));
        sampler.idle_pause = std::chrono::duration<double>(0);
        cache().set(backend::cell::RUN, 1);
        s.api->update_event.set();
        // Whole sweeps from the start of the axis: the first pass applies
        // the settings and may close the sweep the axis change left open.
        sampler.loop_pass();
        const double done = cache().get(backend::cell::SWEEP_COUNT) + sweeps;
        for (std::size_t k = 0; k < 3 * axis.size() * static_cast<std::size_t>(sweeps); ++k) {
            if (cache().get(backend::cell::SWEEP_COUNT) >= done) break;
            sampler.loop_pass();
        }
        ASSERT_GE(cache().get(backend::cell::SWEEP_COUNT), done);
        log.take();
    }
    EyeReport analyse(const Eye& eye, std::optional<eye::Mask> mask, int channel = 0) {
        return s.eyes.evaluate(channel, ChannelEyeSettings{1e9 / eye.ui, std::move(mask), 5e-5});
    }
    backend::SharedEvents events;
    backend::Sampler sampler{std::nullopt, "unused", "unused", 4};
};

// The exact hit ratio of a mask on the eye, in its true frame, over the
// axis the analysis sees.
double exact_ratio(const Eye& eye, const eye::Mask& mask, const std::vector<double>& axis) {
    double sum = 0;
    for (double t : axis) {
        const double u = (t - eye.first) / eye.ui, x = u - std::floor(u);
        for (const eye::Polygon& p : mask.polygons)
            if (const auto s = eye::cross_section(p, x))
                sum += zn::testing::mixture_mass(eye.at(t), (*s)[0] * eye.amplitude, (*s)[1] * eye.amplitude);
    }
    return sum / static_cast<double>(axis.size());
}

TEST_F(TruthTest, MaskTestsDecideByWhatWasMeasured) {
    struct Case {
        double sigma;  // V, of each level of a 0.4 V eye
        const char* mask;
        bool counted;  // binomial counts of the triggers, or exact values
    };
    const Case cases[] = {
        // Open eyes (Q 10, 20, 40) pass whatever the counting noise.
        {0.02, "Hexagon (small)", false},
        {0.02, "Hexagon (medium)", false},
        {0.02, "Hexagon (large)", false},
        {0.02, "Hexagon (small)", true},
        {0.02, "Hexagon (medium)", true},
        {0.02, "Hexagon (large)", true},
        {0.01, "Hexagon (large)", true},
        {0.005, "Hexagon (large)", true},
        // Ratios from 1e-6 to 1e-2.
        {0.05, "Hexagon (small)", false},
        {0.04, "Hexagon (medium)", false},
        {0.035, "Hexagon (large)", false},
        {0.03, "Hexagon (medium)", false},
        {0.025, "Hexagon (large)", false},
        {0.03, "Hexagon (small)", false},
        {0.05, "Hexagon (small)", true},
        {0.04, "Hexagon (medium)", true},
        {0.035, "Hexagon (large)", true},
        {0.03, "Hexagon (medium)", true},
        {0.025, "Hexagon (large)", true},
    };
    for (const Case& c : cases) {
        Eye eye;
        eye.sigma = c.sigma;
        sweep(eye, 40, 3278, 1, c.counted);
        const eye::Mask& mask = *builtin_mask(c.mask);
        const EyeReport r = analyse(eye, mask);
        const std::string what =
            std::string(c.mask) + " at Q " + std::to_string(eye.q()) + (c.counted ? " counted" : " exact");
        ASSERT_TRUE(r.hits) << what << ": " << r.problem;
        const double exact = exact_ratio(eye, mask, *s.api->ts), got = r.hits->ratio();
        if (exact >= 1e-3) {
            // Counting noise widens each point's fitted levels a little,
            // and the tails grow with them.
            EXPECT_NEAR(got, exact, (c.counted ? 0.2 : 0.1) * exact) << what << ": " << got;
        } else if (exact >= 1e-6) {
            EXPECT_TRUE(got > exact / 2 && got < exact * 2) << what << ": " << got << " for " << exact;
        }
        if (exact < 5e-6) {
            EXPECT_EQ(*r.verdict, eye::Verdict::pass) << what << ": " << got << " +- " << r.hits->uncertainty();
            EXPECT_GT(r.margin, 0) << what;
            EXPECT_TRUE(r.hits->hit_points.empty()) << what;
        }
        if (exact >= 10 * 5e-5) {
            EXPECT_EQ(*r.verdict, eye::Verdict::fail) << what << ": " << got;
        }
    }
}

TEST_F(TruthTest, EyeFiguresWithoutTheInterpolationsBias) {
    for (const double q : {3.0, 4.0, 5.0, 7.0, 10.0}) {
        Eye eye;
        eye.sigma = eye.amplitude / (2 * q);
        sweep(eye, 64, 3278);
        const EyeReport r = analyse(eye, std::nullopt);
        ASSERT_TRUE(r.figures) << q << ": " << r.problem;
        const eye::EyeFigures& f = *r.figures;
        EXPECT_NEAR(f.q, q, 0.01 * q) << q;
        EXPECT_NEAR(f.sigma_one, eye.sigma, 0.01 * eye.sigma) << q;
        EXPECT_NEAR(f.sigma_zero, eye.sigma, 0.01 * eye.sigma) << q;
        EXPECT_NEAR(f.height, eye.amplitude - 6 * eye.sigma, 0.002) << q;
        EXPECT_NEAR(f.height_ber, eye.amplitude - 2 * 7.034484 * eye.sigma, 0.002) << q;
        // 20-80 % of A Phi(x / tau): 2 * 0.8416 tau, or said to be hidden
        // where the levels' noise fills the bands (always at Q 5 and below).
        if (q >= 10 || std::isfinite(f.rise)) {
            EXPECT_NEAR(f.rise * 1e3, 2 * 0.841621 * eye.tau * 1e3, 1) << q;
            EXPECT_NEAR(f.fall * 1e3, 2 * 0.841621 * eye.tau * 1e3, 1) << q;
        } else {
            EXPECT_LE(q, 7) << q;
            EXPECT_EQ(f.edge_problem, eye::EDGES_HIDDEN) << q;
            EXPECT_TRUE(std::isnan(f.fall)) << q;
        }
        EXPECT_TRUE(std::isfinite(f.first.pp) && f.first.pp > 2 * f.first.rms) << q;
    }
}

// A crossing narrower than the record's point spacing has a spread the
// record cannot give: not a number, and the spacing it is below.
TEST_F(TruthTest, ACrossingNarrowerThanTheRecordSaysSo) {
    Eye eye;
    eye.rj = 0.0003;
    eye.tau = 0.004;
    eye.first = 12.053;  // 3 ps past a point of the record
    sweep(eye, 40, 3278, 1, false, 0.00625);
    const EyeReport r = analyse(eye, std::nullopt);
    ASSERT_TRUE(r.figures) << r.problem;
    const eye::Crossing& c = r.figures->first;
    EXPECT_LT(c.rms, 0.00625);
    EXPECT_TRUE(std::isnan(c.pp)) << c.pp;
    EXPECT_NEAR(c.resolution, 0.00625, 1e-6);
}

}  // namespace
}  // namespace zn::app::testing
