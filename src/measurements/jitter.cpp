// RMS and peak-to-peak jitter from the crossing-time distribution.
#include "core/numeric.h"
#include "measurements/functions.h"
#include "measurements/operations.h"

#include <cmath>

namespace zn::meas {

namespace {

// Callers must return on err first; past that point jitter_helper has always set v_bounds. The
// markers sit at mid-band, in displayed volts.
double band_middle(const MeasurementResult& r) { return ((*r.v_bounds)[0] + (*r.v_bounds)[1]) / 2; }

}  // namespace

MeasurementResult jitter_rms(const MeasurementArgs& a) {
    MeasurementResult r = jitter_helper(a);
    if (r.err) return r;
    double sum = 0, first = 0;
    for (std::size_t i = 0; i < r.p.size(); ++i) {
        sum += r.p[i];
        first += r.p[i] * r.t[i];
    }
    // The fractions are used as weights and need not add up to 1, hence the division by their sum.
    // The mean must be complete before the second loop, which measures deviations from it.
    const double mu = first / sum;
    double second = 0;
    for (std::size_t i = 0; i < r.p.size(); ++i) second += r.p[i] * (r.t[i] - mu) * (r.t[i] - mu);
    const double sigma = std::sqrt(second / sum);
    r.val = sigma * NS;
    r.p1 = {mu - sigma, band_middle(r)};
    r.p2 = {mu + sigma, band_middle(r)};
    return r;
}

MeasurementResult jitter_pp(const MeasurementArgs& a, double ber) {
    MeasurementResult r = jitter_helper(a);
    if (r.err) return r;
    std::vector<double> running(r.p.size());
    double sum = 0;
    // The running sum scaled to end at 1 is read backwards, from probability to time. With p = {1,
    // 2, 1} at t = {0, 1, 2} it becomes {0.25, 0.75, 1}.
    for (std::size_t i = 0; i < r.p.size(); ++i) running[i] = sum += r.p[i];
    for (double& c : running) c /= sum;
    const double t_high = interp(1 - ber, running, r.t), t_low = interp(ber, running, r.t);
    r.val = (t_high - t_low) * NS;
    r.p1 = {t_high, band_middle(r)};
    r.p2 = {t_low, band_middle(r)};
    return r;
}

}  // namespace zn::meas
