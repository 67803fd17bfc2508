// The jitter decomposition's figures as measurements of their own, on a
// channel's measured distributions at its default threshold.
#include "measurements/functions.h"
#include "measurements/jitter_decomposition.h"

#include <cmath>

namespace zn::meas {

// Runs the whole jitter analysis on each call and picks one figure from it; threshold, unit
// interval and BER keep the defaults of JitterSetup.
MeasurementResult jitter_figure(const MeasurementArgs& a, JitterFigure which) {
    const MeasuredChannel& c = a.channel;
    const std::vector<eye::Distribution> points = measured_distributions(c);
    jitter::JitterSetup setup;
    setup.samples = c.samples;
    // The times are cut to the number of distributions so that both spans pair up index by index;
    // there must be at least as many times as distributions.
    const jitter::JitterResult j =
        jitter::analyse_jitter(std::span<const double>(c.times).first(points.size()), points, setup);
    if (!j.decomposition) throw MeasurementFailure(j.problem);
    const jitter::Decomposition& d = *j.decomposition;
    MeasurementResult r;
    switch (which) {
        case JitterFigure::rj:
            r.val = d.rj * NS;
            break;
        case JitterFigure::dj:
            r.val = d.dj * NS;
            break;
        case JitterFigure::tj:
            r.val = d.tj * NS;
            break;
        case JitterFigure::eye_width:
            // A decomposition can exist without a bathtub, as with one crossing and no unit
            // interval; a closed eye still returns 0.
            if (j.bathtub.empty()) throw MeasurementFailure(j.bathtub_problem);
            r.val = j.eye_width * NS;
            break;
    }
    const double level = j.threshold * c.attenuation;
    // Both points mark the fitted Dirac positions, DJ apart, whichever figure was asked for; their
    // times stay in ns, without val's NS factor.
    r.p1 = {d.left.mu, level};
    r.p2 = {d.right.mu, level};
    return r;
}

}  // namespace zn::meas
