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

// NaN levels: periodic values of a multi-valued channel are not defined.
std::optional<Levels> levels(const MeasuredChannel& c, bool period) {
    if (c.multivalued()) {
        if (period) return std::nullopt;
        const std::optional<MomentMeans> m = moment_means(c);
        if (!m) throw MeasurementFailure(text::NO_DATA);
        const double a = c.attenuation, x = m->x, x2 = m->x2;
        return Levels{a * x, a * std::sqrt(std::max(x2, 0.0)), a * std::sqrt(std::max(x2 - x * x, 0.0))};
    }
    // The view's values in place, or those of whole periods.
    const TraceView& view = trace_view(c);
    std::vector<double> storage;
    const std::span<const double> y = period ? period_values(view, storage) : view.y;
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

// The first largest (sign +1) or smallest (-1) value and where it lies. A
// multi-valued channel's extremes are quantiles of its distributions.
MeasurementResult extreme(const MeasuredChannel& c, int sign) {
    const bool quantiles = c.multivalued();
    const TraceView* view = quantiles ? nullptr : &trace_view(c);
    const StridedView* q = quantiles ? (sign > 0 ? &c.stats->trace95 : &c.stats->trace05) : nullptr;
    const std::size_t n = quantiles ? c.size() : view->y.size();
    std::optional<std::size_t> best;
    double best_value = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double v = 0;
        if (quantiles) {
            if (!(c.stats->n[i] > 0) || !std::isfinite((*q)[i])) continue;  // no data at this point
            v = (*q)[i] * c.attenuation;
        } else {
            v = view->y[i];
        }
        if (!best || (sign > 0 ? v > best_value : v < best_value)) {
            best = i;
            best_value = v;
        }
    }
    if (!best) throw MeasurementFailure(text::NO_DATA);
    MeasurementResult r;
    r.val = best_value;
    r.p1 = {quantiles ? c.times[*best] : view->t[*best], best_value};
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
