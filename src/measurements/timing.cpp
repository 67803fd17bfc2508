// Period, frequency, edge times, slew rate, pulse width and duty cycle.
#include "core/numeric.h"
#include "measurements/functions.h"
#include "measurements/operations.h"

#include <algorithm>
#include <numeric>

namespace zn::meas {

namespace {

// The first crossing of `first` and the first crossing of `second` strictly
// after it; nullopt when either is missing.
std::optional<std::pair<double, double>> first_pair(const std::vector<double>& first,
                                                    const std::vector<double>& second) {
    if (first.empty()) return std::nullopt;
    // The second list must ascend for this search. With first = {5, 15} and second = {3, 5, 8} the
    // pair is 5 and 8: the 3 comes too early and the equal 5 does not count.
    const auto after = std::upper_bound(second.begin(), second.end(), first.front());
    if (after == second.end()) return std::nullopt;
    return std::pair{first.front(), *after};
}

Point at(const TraceView& view, double t) { return {t, interp(t, view.t, view.y)}; }

MeasurementResult span_between(const TraceView& view, std::pair<double, double> edge) {
    MeasurementResult r;
    r.val = (edge.second - edge.first) * NS;
    r.p1 = at(view, edge.first);
    r.p2 = at(view, edge.second);
    return r;
}

MeasurementResult period_result(const MeasurementArgs& a) {
    const TraceView& view = finite_view(a.channel);
    const PeriodCrossings& pc = period_crossings(view);
    const double T = period_of(pc.spacings);
    MeasurementResult r;
    r.val = T * NS;
    r.p1 = {pc.crossings.front(), pc.mean};
    // The second marker is one averaged period after the first crossing, so it need not fall on an
    // actual crossing.
    r.p2 = {pc.crossings.front() + T, pc.mean};
    return r;
}

}  // namespace

MeasurementResult period(const MeasurementArgs& a) { return period_result(a); }

MeasurementResult frequency(const MeasurementArgs& a) {
    MeasurementResult r = period_result(a);
    // period_result has already converted to seconds, so the reciprocal is in Hz: 10 ns gives 1e8.
    // The markers still show the period.
    r.val = 1 / r.val;
    return r;
}

// The bounds are fractions of the range from minimum to maximum, in the order the edge passes
// them. On a trace from -1 to 1 V, 0.2 and 0.8 become -0.6 and 0.6 V.
MeasurementResult rise_time(const MeasurementArgs& a, Bounds2 bounds, int sign) {
    const TraceView& view = finite_view(a.channel);
    // minmax_element returns the end iterator for an empty range, which must not be dereferenced
    // below.
    if (view.empty()) throw MeasurementFailure(text::EDGE_NOT_FOUND);
    const auto [lo_it, hi_it] = std::minmax_element(view.y.begin(), view.y.end());
    const double lo = *lo_it, range = *hi_it - *lo_it;
    const auto edge = first_pair(exact_crossings(view.y, view.t, lo + range * bounds[0], sign),
                                 exact_crossings(view.y, view.t, lo + range * bounds[1], sign));
    // A flat trace ends here too: both levels equal its value and no sample lies above them.
    if (!edge) throw MeasurementFailure(text::EDGE_NOT_FOUND);
    return span_between(view, *edge);
}

MeasurementResult rise_time_20_80(const MeasurementArgs& a) { return rise_time(a, {0.2, 0.8}, 1); }
MeasurementResult rise_time_10_90(const MeasurementArgs& a) { return rise_time(a, {0.1, 0.9}, 1); }
// A falling edge meets the higher level first, so the fractions are swapped along with the sign;
// first_pair needs the earlier level first.
MeasurementResult fall_time_20_80(const MeasurementArgs& a) { return rise_time(a, {0.8, 0.2}, -1); }
MeasurementResult fall_time_10_90(const MeasurementArgs& a) { return rise_time(a, {0.9, 0.1}, -1); }

MeasurementResult slew_rate(const MeasurementArgs& a) {
    MeasurementResult edge;
    try {
        edge = rise_time_20_80(a);
    } catch (const MeasurementFailure&) {
        // The falling edge is tried only when the rising one fails, for whatever reason; a cause
        // that affects both, such as an infinite value, is thrown again from here. On a falling
        // edge the slew rate is negative.
        edge = fall_time_20_80(a);
    }
    // The markers hold the edge's times and the trace's values there.
    edge.val = (edge.p2[1] - edge.p1[1]) / (edge.p2[0] - edge.p1[0]);
    return edge;
}

MeasurementResult pulse_width(const MeasurementArgs& a, int sign) {
    // The default result holds NaN, which marks the measurement as not defined for this kind of
    // channel, rather than a failure.
    if (a.channel.multivalued()) return {};
    const TraceView& view = finite_view(a.channel);
    if (view.empty()) throw MeasurementFailure(text::NO_DATA);
    const auto [lo, hi] = std::minmax_element(view.y.begin(), view.y.end());
    // The level is halfway between the extremes, not the mean, so a narrow pulse is still measured
    // at half its height.
    const double level = (*lo + *hi) / 2;
    // The opposite sign finds the closing edge: +1 measures from a rise to the next fall, -1 from
    // a fall to the next rise.
    const auto edge =
        first_pair(exact_crossings(view.y, view.t, level, sign), exact_crossings(view.y, view.t, level, -sign));
    if (!edge) throw MeasurementFailure(text::BOTH_EDGES_REQUIRED);
    return span_between(view, *edge);
}

MeasurementResult duty_cycle(const MeasurementArgs& a, bool pos) {
    if (a.channel.multivalued()) return {};
    const TraceView& view = finite_view(a.channel);
    // Must live as long as y, which may point into it when the times do not ascend.
    std::vector<double> storage;
    const std::span<const double> y = period_values(view, storage);
    if (y.empty()) throw MeasurementFailure(text::FULL_PERIOD_REQUIRED);
    const double m = std::accumulate(y.begin(), y.end(), 0.0) / static_cast<double>(y.size());
    // Duty is the share of samples above the mean, so it equals a share of time only if the
    // samples are evenly spaced. With 3 samples at 1 V and 7 at 0 V the mean is 0.3, giving 30 %
    // positive and 70 % negative. Samples equal to the mean count as negative.
    const auto above = std::count_if(y.begin(), y.end(), [m](double v) { return v > m; });
    const double d = 100.0 * static_cast<double>(above) / static_cast<double>(y.size());
    MeasurementResult r;
    r.val = pos ? d : 100 - d;
    return r;
}

}  // namespace zn::meas
