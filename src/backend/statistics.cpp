/*
 * Turns the measured CDFs of one time point into the values the cache holds for it. write_point
 * drives the rest: it repairs each channel's CDF first, because the densities, moments, quantiles,
 * trace fit and level fit after it all read the repaired values. The quartiles then bound the
 * trace fit and the median is its fallback. The helpers keep no state between calls; results leave
 * through the cache, where the point counts are published after everything else.
 */
#include "backend/statistics.h"

#include "core/numeric.h"
#include "measurements/level_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <numbers>

namespace zn::backend {

// write_point stores Q05 before the level fields, so an overlap would overwrite the quantile
// unnoticed.
static_assert(stat::LEVELS + eye::LEVEL_FIELDS <= stat::Q05, "the level model overlaps the quantiles");

// Works in place from steps saved before each pass, so the raisings do not see the lowerings. With
// 0.50 followed by 0.40, the step is -0.10 and the pair becomes 0.44 and 0.46. Lowering a value
// can invert the step before it, hence the repeated passes; after the last one a small downward
// step may remain.
void repair_monotonic(std::span<double> c) {
    const std::size_t m = c.size();
    // Also keeps the unsigned m - 2 below from wrapping.
    if (m < 2) return;
    std::array<double, VT_QUERIES> d_buf;  // left uninitialised: filled before use
    std::vector<double> d_heap;
    double* d = d_buf.data();
    if (m - 1 > d_buf.size()) {
        d_heap.resize(m - 1);
        d = d_heap.data();
    }
    for (std::size_t j = 0; j + 1 < m; ++j) d[j] = c[j + 1] - c[j];
    // Steps outside the stretch changed by the previous pass keep their
    // (non-negative) values, so each pass looks at that stretch only.
    std::size_t lo = 0, hi = m - 2;
    for (int pass = 0; pass < 20; ++pass) {
        std::size_t first = m, last = 0;
        for (std::size_t j = lo; j <= hi; ++j) {
            if (d[j] < 0) {
                first = std::min(first, j);
                last = j;
            }
        }
        // Still at its start value m: no downward step was found, so the CDF is monotonic.
        if (first == m) return;
        // All lowerings first, then all raisings on the lowered values.
        for (std::size_t j = first; j <= last; ++j)
            if (d[j] < 0) c[j] -= 0.6 * -d[j];
        for (std::size_t j = first; j <= last; ++j)
            if (d[j] < 0) c[j + 1] += 0.6 * -d[j];
        // Values first..last+1 changed: steps first-1..last+1 change with them.
        lo = first > 0 ? first - 1 : 0;
        hi = std::min(last + 1, m - 2);
        for (std::size_t j = lo; j <= hi; ++j) d[j] = c[j + 1] - c[j];
    }
}

void densities(std::span<const double> y, std::span<const double> c, std::span<double> out) {
    for (std::size_t j = 0; j + 1 < y.size(); ++j) {
        // A rise of 0.01 over 0.5 mV gives 10 per volt here, not 20, so nearly coincident query
        // points cannot produce huge peaks.
        const double p = (c[j + 1] - c[j]) / std::max(y[j + 1] - y[j], 0.001);
        out[j] = std::isfinite(p) ? std::max(p, 0.0) : 0.0;
    }
}

// Integrates by parts with the trapezoidal rule, so no densities are needed: the mean is ye * ce
// minus the area under the CDF. For y = 0, 1, 2 and c = 0, 0.5, 1 the area is 1 and the mean 2 - 1
// = 1. A CDF starting above 0 has that share counted as if it lay at the first voltage.
MomentTerms moment_terms(std::span<const double> y, std::span<const double> c) {
    const std::size_t m = y.size();
    if (m == 0) return {0, 0};
    double i1 = 0, i2 = 0;
    for (std::size_t j = 0; j + 1 < m; ++j) {
        const double dy = y[j + 1] - y[j];
        i1 += 0.5 * (c[j] + c[j + 1]) * dy;
        i2 += 0.5 * (y[j] * c[j] + y[j + 1] * c[j + 1]) * dy;
    }
    const double ye = y[m - 1], ce = c[m - 1];
    return {ye * ce - i1, ye * ye * ce - 2 * i2};
}

double quantile(std::span<const double> y, std::span<const double> c, double q) { return cdf_quantile(q, c, y); }

namespace {

// The square of erfinv_approx(x), which the fit weight needs as well.
double erfinv_squared(double x) {
    // For x = 0.5, g is about -0.288 and the result about 0.2275, whose root is 0.477. At x = 0 it
    // is 0; at x = 1 or -1 the logarithm makes it infinite.
    constexpr double a = 0.147;
    const double g = std::log(1 - x * x);
    const double A = 2 / (std::numbers::pi * a) + g / 2;
    const double B = g / a;
    return std::sqrt(A * A - B) - A;
}

}  // namespace

double erfinv_approx(double x) {
    const double s = x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0);
    return s * std::sqrt(erfinv_squared(x));
}

// For a normal distribution, erfinv(2c - 1) is a straight line in y that crosses zero at the
// centre. The weighted line fit finds that crossing; the noise comes from the quartiles alone and
// is returned whichever way the trace is chosen.
TraceFit fit_trace(std::span<const double> y, std::span<const double> c, double q25, double q50, double q75) {
    const double noise = (q75 - q25) / 2.30068;
    int n_low = 0, n_high = 0;
    double sw = 0, swy = 0, swyy = 0, swz = 0, swyz = 0;
    for (std::size_t j = 0; j < y.size(); ++j) {
        // Written as a negated condition so that NaN values are skipped too.
        if (!(c[j] > 0.1 && c[j] < 0.9 && y[j] > -1 && y[j] < 1)) continue;
        // A point at exactly 0.5 enters the sums but counts for neither side.
        n_low += c[j] < 0.5;
        n_high += c[j] > 0.5;
        const double x = 2 * c[j] - 1;
        const double z2 = erfinv_squared(x);
        const double z = (x > 0 ? 1.0 : (x < 0 ? -1.0 : 0.0)) * std::sqrt(z2);
        // Inverse square of the transform's slope sqrt(pi) e^(z^2): tail
        // points count less.
        const double w = std::exp(-2 * z2) / std::numbers::pi;
        sw += w;
        swy += w * y[j];
        swyy += w * y[j] * y[j];
        swz += w * z;
        swyz += w * y[j] * z;
    }
    // Two points on each side keep the centre an interpolation between data, not an extrapolation
    // from one flank.
    if (n_low < 2 || n_high < 2) return {q50, noise};
    // Normal equations of z = alpha * y + beta.
    const double det = swyy * sw - swy * swy;
    const double alpha = (swyz * sw - swy * swz) / det;
    const double beta = (swyy * swz - swy * swyz) / det;
    const double v = -beta / alpha;
    // NaN fails both comparisons and so is not replaced by the median.
    if (v < q25 || v > q75) return {q50, noise};
    return {v, noise};  // NaN stays NaN: the sampler takes such a point again
}

bool write_point(const SampleCache& cache, int t, CdfSet& set) {
    const int rows = std::min(set.channels, cache.channels());
    // The cap keeps the fixed-size pdf array below large enough.
    const int m = std::min(set.m, VT_QUERIES);
    // The destination lines lie in pages far apart: start fetching them all
    // now so the page walks overlap with the arithmetic below.
    for (int c = 0; c < rows; ++c) {
        for (int p : {plane::V, plane::CDF, plane::PDF})
            for (int q = 0; q < m; q += 8) __builtin_prefetch(&cache.at(p, c, t, q), 1);
        __builtin_prefetch(&cache.stat(c, t, 0), 1);
        __builtin_prefetch(&cache.stat(c, t, stat::Q05), 1);
    }
    // The triggers behind each CDF value: the counting noise the levels are
    // fitted against.
    const double samples = std::max(1.0, cache.get(cell::NMIN));
    // Every channel is written, enabled or not; the loop at the end decides which ones show data.
    for (int c = 0; c < rows; ++c) {
        auto y = set.v_row(c).first(static_cast<std::size_t>(m));
        auto cdf = set.cdf_row(c).first(static_cast<std::size_t>(m));
        repair_monotonic(cdf);
        std::memcpy(cache.column(plane::V, c, t), y.data(), sizeof(double) * y.size());
        std::memcpy(cache.column(plane::CDF, c, t), cdf.data(), sizeof(double) * cdf.size());
        std::array<double, VT_QUERIES> pdf;  // filled by densities before use
        const std::size_t np = static_cast<std::size_t>(std::max(m - 1, 0));
        densities(y, cdf, {pdf.data(), np});
        std::memcpy(cache.column(plane::PDF, c, t), pdf.data(), sizeof(double) * np);
        double pdf_max = 0;
        for (std::size_t j = 0; j < np; ++j) pdf_max = std::max(pdf_max, pdf[j]);
        cache.stat(c, t, stat::PDF_MAX) = pdf_max;
        // More than 20 % already lies below the lowest queried voltage, or, for the high flag,
        // more than 20 % above the highest.
        cache.stat(c, t, stat::CLIP_LOW) = m > 0 && cdf[0] > 0.2 ? 1 : 0;
        cache.stat(c, t, stat::CLIP_HIGH) = m > 0 && cdf[static_cast<std::size_t>(m - 1)] < 0.8 ? 1 : 0;

        const MomentTerms mt = moment_terms(y, cdf);
        cache.stat(c, t, stat::X_MOMENT) = mt.x;
        cache.stat(c, t, stat::X2_MOMENT) = mt.x2;
        static constexpr std::array<double, 5> kLevels{0.05, 0.25, 0.5, 0.75, 0.95};
        std::array<double, 5> q{};
        cdf_quantiles(kLevels, cdf, y, q);
        const double q05 = q[0], q25 = q[1], q50 = q[2], q75 = q[3], q95 = q[4];
        const TraceFit fit = fit_trace(y, cdf, q25, q50, q75);
        cache.stat(c, t, stat::TRACE) = fit.trace;
        cache.stat(c, t, stat::NOISE) = fit.noise;
        cache.stat(c, t, stat::Q95) = q95;
        cache.stat(c, t, stat::Q05) = q05;
        eye::store_levels(eye::fit_levels(y, cdf, samples), &cache.stat(c, t, stat::LEVELS));
    }
    cache.set(cell::TRIGGER_RATE, set.trigger_rate);
    bool nan = false;
    // A separate loop, so no count is published before all channels and the trigger rate are in
    // place. A disabled channel gets 0, and its NaN trace does not cause a repeat.
    for (int c = 0; c < rows; ++c) {
        const bool enabled = cache.get(cell::enabled(c)) > 0.5;
        nan |= enabled && m > 0 && std::isnan(cache.stat(c, t, stat::TRACE));
        cache.publish_n(c, t, enabled ? m : 0);
    }
    return nan;
}

}  // namespace zn::backend
