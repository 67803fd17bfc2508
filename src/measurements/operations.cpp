/*
 * Turns a filtered trace into crossing times and periods, and per-point statistics into the
 * distribution behind the jitter values. Crossings come from exact_crossings; period_crossings
 * applies it at the trace's mean and keeps the answer or the failure text in the view, and
 * period_values and delay_helper build on that. On the jitter side, jitter_helper settles the
 * region, taking missing bounds from default_jitter_region, and then has partial_dist fill it.
 * Problems are thrown as MeasurementFailure, except too few statistics, which jitter_helper
 * returns in err.
 */
#include "measurements/operations.h"

#include "core/numeric.h"
#include "core/sample_layout.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <span>

namespace zn::meas {

std::vector<double> exact_crossings(std::span<const double> y, std::span<const double> t, double thresh, int sign) {
    const std::size_t n = std::min(y.size(), t.size());
    std::vector<double> out;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const bool above0 = y[i] > thresh, above1 = y[i + 1] > thresh;  // NaN: not above
        // The test is strict, so a sample exactly on the threshold belongs to the lower side. A
        // trace that touches the level from below and falls back gives no crossing.
        if (sign > 0 ? (above0 || !above1) : (!above0 || above1)) continue;
        const double left = thresh - y[i], right = y[i + 1] - thresh;
        // Linear interpolation between the two samples. From 0 V at 10 ns to 4 V at 20 ns with a
        // threshold of 1 V, left is 1, right is 3, p is 0.25 and the crossing is at 12.5 ns. On a
        // falling edge neither difference is positive, so the signs cancel.
        const double p = left / (left + right);
        const double at = p * t[i + 1] + (1 - p) * t[i];
        // A pair with a NaN sample can pass the test above, but its interpolated time is NaN and
        // is dropped here.
        if (!std::isnan(at)) out.push_back(at);
    }
    return out;
}

namespace {

double mean(std::span<const double> v) {
    return v.empty() ? NAN : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
}

}  // namespace

namespace {

PeriodCrossings find_period_crossings(const TraceView& view) {
    PeriodCrossings out;
    out.mean = mean(view.y);
    out.crossings = exact_crossings(view.y, view.t, out.mean, 1);
    // The falling set replaces the rising one, so the list never mixes directions and each spacing
    // covers whole periods.
    if (out.crossings.size() < 2) out.crossings = exact_crossings(view.y, view.t, out.mean, -1);
    if (out.crossings.size() < 2) throw MeasurementFailure(text::FULL_PERIOD_REQUIRED);
    // Spacings of a few samples are noise crossing the level twice.
    const double sample = (view.t.back() - view.t.front()) / static_cast<double>(view.t.size() - 1);
    // With 1001 points over 100 ns a sample is 0.1 ns, so spacings up to 0.3 ns are dropped. The
    // crossings themselves all stay in the list; only spacings are filtered.
    const double shortest = std::max(3 * sample, 1e-10);
    for (std::size_t j = 0; j + 1 < out.crossings.size(); ++j) {
        const double d = out.crossings[j + 1] - out.crossings[j];
        if (d > shortest) out.spacings.push_back(d);
    }
    if (out.spacings.empty()) throw MeasurementFailure(text::FULL_PERIOD_REQUIRED);
    return out;
}

}  // namespace

const PeriodCrossings& period_crossings(const TraceView& view) {
    if (view.periods_failure) throw MeasurementFailure(*view.periods_failure);
    if (!view.periods) {
        try {
            view.periods = find_period_crossings(view);
        } catch (const MeasurementFailure& e) {
            // The failure is remembered as well, so later measurements of the same view throw the
            // same text without searching again.
            view.periods_failure = e.what();
            throw;
        }
    }
    return *view.periods;
}

double period_of(const std::vector<double>& spacings) {
    // The list must not be empty; find_period_crossings throws rather than return one without
    // spacings. For spacings 10, 10.2 and 20.1 the shortest is 10, the divisors are 1, 1 and 2,
    // and the result is (10 + 10.2 + 10.05) / 3, about 10.08.
    const double shortest = *std::min_element(spacings.begin(), spacings.end());
    double sum = 0;
    // A spacing over k periods (k - 1 crossings missed) counts as k periods.
    for (double d : spacings) sum += d / std::max(round_half_even(d / shortest), 1.0);
    return sum / static_cast<double>(spacings.size());
}

std::span<const double> period_values(const TraceView& view, std::vector<double>& storage) {
    const PeriodCrossings& pc = period_crossings(view);
    const double first = pc.crossings.front(), last = pc.crossings.back();
    const auto inside = [&](std::size_t i) { return view.t[i] > first && view.t[i] < last; };
    if (view.ascending) {
        // upper_bound and lower_bound together leave out points lying exactly on either crossing,
        // matching the strict comparisons in `inside`. The result points into the view, or into
        // storage on the other path, so both must outlive it.
        const auto from = std::upper_bound(view.t.begin(), view.t.end(), first);
        const auto to = std::lower_bound(from, view.t.end(), last);
        return view.y.subspan(static_cast<std::size_t>(from - view.t.begin()), static_cast<std::size_t>(to - from));
    }
    storage.clear();
    for (std::size_t i = 0; i < view.t.size(); ++i)
        if (inside(i)) storage.push_back(view.y[i]);
    return storage;
}

PartialDist partial_dist(const MeasuredChannel& c, Bounds2 t_bounds, Bounds2 v_bounds) {
    PartialDist out;
    if (!c.stats) return out;
    const MultivalRecord& s = *c.stats;
    const std::size_t n_points = c.size();
    // The band in the stored (unattenuated) volts, so the rows are read in
    // place; an attenuation is positive, which keeps them ascending.
    const double lo = v_bounds[0] / c.attenuation, hi = v_bounds[1] / c.attenuation;
    // The axis ascends: the region is one run of it.
    const auto times = std::span<const double>(c.times).first(std::min(n_points, c.times.size()));
    const auto first = std::upper_bound(times.begin(), times.end(), t_bounds[0]);
    // Searching from `first` keeps the range valid: if the bounds are reversed the result is
    // empty, not negative in length.
    const auto end = std::lower_bound(first, times.end(), t_bounds[1]);
    const std::size_t from = static_cast<std::size_t>(first - times.begin());
    const std::size_t to = static_cast<std::size_t>(end - times.begin());
    out.t.assign(first, end);
    out.p.reserve(to - from);
    for (std::size_t i = from; i < to; ++i) {
        const double count = s.n[i];
        // The count sets the length of the row spans below, so it is forced into 0 to VT_QUERIES
        // first; a non-finite count becomes 0.
        const long long n = std::isfinite(count) ? std::clamp<long long>(round_half_even_ll(count), 0, VT_QUERIES) : 0;
        double fraction = 0;
        if (n > 0) {
            const std::span<const double> q(s.v_row(i), static_cast<std::size_t>(n));
            const std::span<const double> f(s.cdf_row(i), static_cast<std::size_t>(n));
            // The share of queries inside the band is the cumulative curve at its top less that at
            // its bottom: 0.7 less 0.45 gives 0.25.
            fraction = interp(hi, q, f) - interp(lo, q, f);
            if (!std::isfinite(fraction)) fraction = 0;  // a point caught while being written
        }
        // Points without queries still add a zero, which keeps p the same length as t.
        out.p.push_back(fraction);
    }
    return out;
}

std::pair<Bounds2, Bounds2> default_jitter_region(const MeasuredChannel& c) {
    const std::size_t N = c.size();
    double lo = INFINITY, hi = -INFINITY;
    for (std::size_t i = 0; i < N; ++i) {
        if (!(c.stats->n[i] > 0)) continue;  // the valid mask of a channel with statistics
        const double q05 = c.stats->trace05[i], q95 = c.stats->trace95[i];
        if (std::isfinite(q05)) lo = std::min(lo, q05);
        if (std::isfinite(q95)) hi = std::max(hi, q95);
    }
    // With no finite quantile lo stays at +infinity and hi at -infinity, so this test also catches
    // a record without data. Past it N is at least 1.
    if (!(lo <= hi)) throw MeasurementFailure(text::NO_DATA);
    lo *= c.attenuation;
    hi *= c.attenuation;
    // For a range of -0.4 to 0.6 V, mid is 0.1 and span is 1, so the band is 0.05 to 0.15 V. The
    // floor of 0.2 keeps the band from collapsing on a flat trace.
    const double mid = (lo + hi) / 2, span = std::max(hi - lo, 0.2);
    // With 1000 points the window runs from index 200 to 800. Below 5 points K is 0, both ends
    // coincide and the window holds nothing. 4 * K always stays below N.
    const std::size_t K = N / 5;
    return {{c.times[K], c.times[4 * K]}, {mid - 0.05 * span, mid + 0.05 * span}};
}

MeasurementResult jitter_helper(const MeasurementArgs& args) {
    const MeasuredChannel& c = args.channel;
    if (c.pseudo && c.vector) throw MeasurementFailure(text::NOT_IN_IMPORT);
    if (c.deembedded) throw MeasurementFailure(text::NOT_WITH_DEEMBEDDING);
    MeasurementResult r;
    if (!c.stats || c.size() == 0) {
        // A region was given: it holds no statistics, as an empty axis has none.
        if (!args.t_bounds || !args.v_bounds) throw MeasurementFailure(text::NO_DATA);
        r.t_bounds = args.t_bounds;
        r.v_bounds = args.v_bounds;
        r.err = text::INSUFFICIENT_STATISTICS;
        return r;
    }
    if (args.t_bounds && args.v_bounds) {
        r.t_bounds = args.t_bounds;
        r.v_bounds = args.v_bounds;
    } else {
        const auto [t_bounds, v_bounds] = default_jitter_region(c);
        // A caller may give just one of the two bounds; only the other is then taken from the
        // default.
        r.t_bounds = args.t_bounds.value_or(t_bounds);
        r.v_bounds = args.v_bounds.value_or(v_bounds);
    }
    PartialDist dist = partial_dist(c, *r.t_bounds, *r.v_bounds);
    // At least one point must have 1 % of its triggers in the band. This also spares the jitter
    // functions a division by a zero sum of fractions.
    const bool enough = !dist.p.empty() && *std::max_element(dist.p.begin(), dist.p.end()) >= 0.01;
    if (!enough) {
        r.err = text::INSUFFICIENT_STATISTICS;
        return r;
    }
    r.t = std::move(dist.t);
    r.p = std::move(dist.p);
    return r;
}

PhaseParts delay_helper(const MeasuredChannel& c, const MeasuredChannel& ref) {
    const PeriodCrossings& pc = period_crossings(finite_view(ref));
    const TraceView& view = finite_view(c);
    const std::vector<double> rising = exact_crossings(view.y, view.t, pc.mean, 1);
    if (rising.empty()) throw MeasurementFailure(text::EDGE_NOT_FOUND);
    // The difference is not wrapped into one period and is negative when the channel crosses
    // before the reference.
    return {rising.front() - pc.crossings.front(), period_of(pc.spacings)};
}

}  // namespace zn::meas
