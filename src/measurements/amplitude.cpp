// DC mean, RMS, RF power and the extremes.
#include "measurements/functions.h"
#include "measurements/operations.h"

#include <cmath>
#include <numeric>
#include <span>

namespace zn::meas {

namespace {

struct Levels {
    double dc_mean, rms_dc, rms_ac;
};

double mean_of(const std::vector<double>& v) {
    if (v.empty()) throw MeasurementFailure(text::NO_DATA);
    return std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

// The values of whole periods of a vector trace.
std::vector<double> period_values(const TraceView& view) {
    const std::vector<char> selected = period_mask(view);
    std::vector<double> y;
    for (std::size_t i = 0; i < selected.size(); ++i)
        if (selected[i]) y.push_back(view.y[i]);
    return y;
}

// NaN levels: periodic values of a multi-valued channel are not defined.
std::optional<Levels> levels(const MeasuredChannel& c, bool period) {
    if (c.multivalued()) {
        if (period) return std::nullopt;
        const double a = c.attenuation, x = mean_of(x_moment(c)), x2 = mean_of(x2_moment(c));
        return Levels{a * x, a * std::sqrt(std::max(x2, 0.0)), a * std::sqrt(std::max(x2 - x * x, 0.0))};
    }
    // The view's values in place, or those of whole periods.
    const TraceView& view = trace_view(c);
    std::vector<double> periods;
    if (period) periods = period_values(view);
    const std::span<const double> y = period ? std::span<const double>(periods) : std::span<const double>(view.y);
    if (y.empty()) throw MeasurementFailure(text::NO_DATA);
    // Deviations from the first value, so that a flat trace has no AC part
    // at all (its power is minus infinity, not a rounding residue).
    double shifted = 0;
    for (double v : y) shifted += v - y.front();
    const double n = static_cast<double>(y.size()), m_shifted = shifted / n;
    double sq = 0, dev = 0;
    for (double v : y) {
        sq += v * v;
        dev += (v - y.front() - m_shifted) * (v - y.front() - m_shifted);
    }
    return Levels{y.front() + m_shifted, std::sqrt(sq / n), std::sqrt(dev / n)};
}

MeasurementResult value(double v) {
    MeasurementResult r;
    r.val = v;
    return r;
}

MeasurementResult level(const MeasurementArgs& a, bool period, double Levels::*which) {
    const auto l = levels(a.channel, period);
    return value(l ? (*l).*which : NAN);
}

// A multi-valued channel's extremes: every point of the axis, a quantile of
// its distribution; points without data pushed out of contention.
void quantile_points(const MeasuredChannel& c, int sign, std::vector<double>& t, std::vector<double>& y) {
    const std::size_t N = c.size();
    const std::vector<char> valid = valid_mask(c);
    const StridedView& q = sign > 0 ? c.stats->trace95 : c.stats->trace05;
    bool any = false;
    for (std::size_t i = 0; i < N; ++i) {
        const bool has = valid[i] && std::isfinite(q[i]);
        any |= has;
        t.push_back(c.times[i]);
        y.push_back(has ? q[i] * c.attenuation : -sign * 9e9);
    }
    if (!any) throw MeasurementFailure(text::NO_DATA);
}

// The first largest (sign +1) or smallest (-1) value and where it lies.
MeasurementResult extreme(const MeasuredChannel& c, int sign) {
    std::vector<double> t_quantiles, y_quantiles;
    std::span<const double> t, y;
    if (c.multivalued()) {
        quantile_points(c, sign, t_quantiles, y_quantiles);
        t = t_quantiles;
        y = y_quantiles;
    } else {
        const TraceView& view = trace_view(c);  // read in place
        if (view.empty()) throw MeasurementFailure(text::NO_DATA);
        t = view.t;
        y = view.y;
    }
    std::size_t best = 0;
    for (std::size_t i = 1; i < y.size(); ++i)
        if (sign > 0 ? y[i] > y[best] : y[i] < y[best]) best = i;
    MeasurementResult r;
    r.val = y[best];
    r.p1 = {t[best], y[best]};
    return r;
}

}  // namespace

double rms_to_dbm(double rms) { return 20 * std::log10(rms) + 13.0103; }

MeasurementResult dc_mean(const MeasurementArgs& a, bool period) { return level(a, period, &Levels::dc_mean); }
MeasurementResult rms_dc(const MeasurementArgs& a, bool period) { return level(a, period, &Levels::rms_dc); }
MeasurementResult rms_ac(const MeasurementArgs& a, bool period) { return level(a, period, &Levels::rms_ac); }
MeasurementResult ac_power(const MeasurementArgs& a, bool period) { return value(rms_to_dbm(rms_ac(a, period).val)); }
MeasurementResult dc_power(const MeasurementArgs& a, bool period) { return value(rms_to_dbm(rms_dc(a, period).val)); }

MeasurementResult max_point(const MeasurementArgs& a) { return extreme(a.channel, 1); }
MeasurementResult min_point(const MeasurementArgs& a) { return extreme(a.channel, -1); }

MeasurementResult peak_to_peak(const MeasurementArgs& a) {
    const MeasurementResult hi = max_point(a), lo = min_point(a);
    MeasurementResult r;
    r.val = hi.val - lo.val;
    r.p1 = hi.p1;
    r.p2 = lo.p1;
    return r;
}

}  // namespace zn::meas
