#pragma once
// The steps several measurements share: threshold crossings, the period's
// crossings and whole-period selection, and the jitter region with its
// crossing-time distribution.

#include "measurements/measurement.h"

#include <span>
#include <vector>

namespace zn::meas {

// Interpolated times (ns) at which y crosses `thresh` upwards (sign +1) or
// downwards (-1), ascending. A NaN sample counts as not above the threshold.
std::vector<double> exact_crossings(std::span<const double> y, std::span<const double> t, double thresh, int sign = 1);

// Crossings of the view's mean: rising ones, or falling ones when there are
// fewer than two rising. Fails with "Full period required". Found once per
// view and kept with it.
const PeriodCrossings& period_crossings(const TraceView& view);

// The period (ns) from kept spacings: each divided by the whole number of
// shortest spacings it spans, then averaged.
double period_of(const std::vector<double>& spacings);

// The values of the points strictly between the first and last crossing (a
// whole number of periods): a part of the view in place when its times
// ascend, else copied into `storage`. Fails with "Full period required".
std::span<const double> period_values(const TraceView& view, std::vector<double>& storage);

// The crossing-time distribution in a region: times strictly inside the
// window and, at each, the fraction of triggers with the voltage inside the band.
struct PartialDist {
    std::vector<double> t, p;
};
PartialDist partial_dist(const MeasuredChannel& c, Bounds2 t_bounds, Bounds2 v_bounds);

// The default jitter region: the middle three fifths of the axis, a band of
// +-5 % of the signal's range (at least +-10 mV) about its middle.
std::pair<Bounds2, Bounds2> default_jitter_region(const MeasuredChannel& c);

// The region and distribution for the jitter measurements. Raises for a
// vector pseudo channel, a de-embedded channel or a channel without data;
// too few statistics come back as `err`.
MeasurementResult jitter_helper(const MeasurementArgs& args);

// Phase parts: the first rising crossing of the channel at the reference's
// mean level, less the reference's first crossing (ns), and the reference's period (ns).
struct PhaseParts {
    double delta = 0, period = 0;
};
PhaseParts delay_helper(const MeasuredChannel& c, const MeasuredChannel& ref);

}  // namespace zn::meas
