// The eye figures as measurements of their own, on a channel's measured
// distributions with the unit interval measured from its crossings.
#include "measurements/eye_figures.h"
#include "measurements/functions.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace zn::meas {

namespace {

// The figures as analyse gives them, in unattenuated volts, with the factor eye_figure multiplies
// voltages by.
struct ChannelEye {
    eye::EyeFigures f;
    double att = 1;
};

// Runs the whole analysis on every call, with the default setup: 3 sigmas, a bit-error ratio of
// 1e-12 and no given unit interval, so the record must hold two whole crossings. Where analyse
// gives no figures, its problem text becomes the MeasurementFailure.
ChannelEye channel_eye(const MeasurementArgs& a) {
    const MeasuredChannel& c = a.channel;
    const std::vector<eye::Distribution> points = measured_distributions(c);
    // analyse refuses axes and points of different lengths, so the times are cut to the points;
    // there must be no more points than times.
    const eye::EyeResult r =
        eye::analyse(std::span<const double>(c.times).first(points.size()), points, eye::EyeSetup{});
    if (!r.figures) throw MeasurementFailure(r.problem);
    return {*r.figures, c.attenuation};
}

}  // namespace

// Voltages are scaled by the attenuation and times by NS; the percentage, Q and the decibels are
// ratios and need neither. A rise, fall or peak-to-peak jitter that is not a number passes through
// as such.
MeasurementResult eye_figure(const MeasurementArgs& a, EyeFigure which) {
    const ChannelEye e = channel_eye(a);
    const eye::EyeFigures& f = e.f;
    const double k = e.att;  // the distributions are unattenuated
    const double centre = f.first.time + f.ui / 2;
    MeasurementResult r;
    switch (which) {
        case EyeFigure::height:
            r.val = f.height * k;
            // The 3 here and in the width's markers repeats EyeSetup's default sigmas: change one
            // without the other and the markers no longer span the value.
            r.p1 = {centre, (f.one - 3 * f.sigma_one) * k};
            r.p2 = {centre, (f.zero + 3 * f.sigma_zero) * k};
            break;
        case EyeFigure::height_ber:
            r.val = f.height_ber * k;
            break;
        case EyeFigure::width:
            r.val = f.width * NS;
            // Marker times stay on the axis's own ns scale, unlike the value.
            r.p1 = {f.first.time + 3 * f.first.rms, f.threshold * k};
            r.p2 = {f.second.time - 3 * f.second.rms, f.threshold * k};
            break;
        case EyeFigure::amplitude:
            r.val = f.amplitude * k;
            break;
        case EyeFigure::one:
            r.val = f.one * k;
            break;
        case EyeFigure::zero:
            r.val = f.zero * k;
            break;
        case EyeFigure::crossing:
            r.val = f.crossing_percent;
            break;
        case EyeFigure::q:
            r.val = f.q;
            break;
        case EyeFigure::snr:
            r.val = f.snr_db;
            break;
        case EyeFigure::rise:
            r.val = f.rise * NS;
            break;
        case EyeFigure::fall:
            r.val = f.fall * NS;
            break;
        case EyeFigure::jitter_rms:
            r.val = f.first.rms * NS;
            break;
        case EyeFigure::jitter_pp:
            r.val = f.first.pp * NS;
            break;
    }
    return r;
}

}  // namespace zn::meas
