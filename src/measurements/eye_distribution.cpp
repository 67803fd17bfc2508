#include "measurements/eye_distribution.h"

#include "core/numeric.h"
#include "core/sample_layout.h"

#include <algorithm>
#include <cmath>

namespace zn::eye {

double below(const Distribution& d, double x) {
    if (d.empty()) return 0;
    return interp(x, d.v, d.cdf);
}

double within(const Distribution& d, double lo, double hi) {
    if (!(hi > lo)) return 0;
    return std::max(0.0, below(d, hi) - below(d, lo));
}

Estimate below_estimate(const Distribution& d, double x, double samples) {
    const std::size_t n = d.v.size();
    Estimate e;
    if (n == 0 || std::isnan(x)) return e;
    const auto binomial = [samples](double f) {
        const double p = std::clamp(f, 0.0, 1.0);
        return samples > 0 ? p * (1 - p) / samples : 0.0;
    };
    if (x <= d.v[0]) return {d.cdf[0], binomial(d.cdf[0])};
    if (x >= d.v[n - 1]) return {d.cdf[n - 1], binomial(d.cdf[n - 1])};
    const std::size_t k = static_cast<std::size_t>(std::upper_bound(d.v.begin() + 1, d.v.end() - 1, x) - d.v.begin());
    const double a = d.v[k - 1], b = d.v[k];
    const double w = b > a ? (x - a) / (b - a) : 1;
    e.value = d.cdf[k - 1] + (d.cdf[k] - d.cdf[k - 1]) * w;
    e.variance = (1 - w) * (1 - w) * binomial(d.cdf[k - 1]) + w * w * binomial(d.cdf[k]);
    return e;
}

Distribution row_distribution(const double* v, const double* cdf, double count) {
    if (!std::isfinite(count)) return {};
    const auto n = static_cast<std::size_t>(std::clamp<long long>(round_half_even_ll(count), 0, VT_QUERIES));
    if (n == 0) return {};
    return {{v, n}, {cdf, n}};
}

double Moments::sigma() const {
    const double m = mean();
    return std::sqrt(std::max(0.0, second / mass - m * m));
}

namespace {

// The moments of the probability between lo and hi (lo < hi, either may be
// infinite for the ends).
Moments segment_moments(const Distribution& d, double lo, double hi) {
    Moments m;
    const std::size_t n = d.v.size();
    if (n == 0) return m;
    const auto point = [&m](double mass, double at) {
        if (mass <= 0) return;
        m.mass += mass;
        m.first += mass * at;
        m.second += mass * at * at;
    };
    // Below the first query and above the last: point masses there.
    if (lo < d.v[0] && d.v[0] <= hi) point(d.cdf[0], d.v[0]);
    if (lo < d.v[n - 1] && d.v[n - 1] <= hi) point(1 - d.cdf[n - 1], d.v[n - 1]);
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const double a = d.v[k], b = d.v[k + 1];
        const double fa = d.cdf[k], fb = d.cdf[k + 1];
        if (!(b > a) || !(fb > fa)) continue;
        const double x0 = std::max(a, lo), x1 = std::min(b, hi);
        if (!(x1 > x0)) continue;
        const double density = (fb - fa) / (b - a);
        const double mass = density * (x1 - x0);
        m.mass += mass;
        m.first += density * (x1 * x1 - x0 * x0) / 2;
        m.second += density * (x1 * x1 * x1 - x0 * x0 * x0) / 3;
    }
    return m;
}

}  // namespace

Moments moments(const Distribution& d) { return segment_moments(d, -HUGE_VAL, HUGE_VAL); }

void split_moments(const Distribution& d, double threshold, Moments& above, Moments& below) {
    const std::size_t n = d.v.size();
    if (n == 0) return;
    const auto point = [](Moments& m, double mass, double at) {
        if (mass <= 0) return;
        m.mass += mass;
        m.first += mass * at;
        m.second += mass * at * at;
    };
    point(d.v[0] <= threshold ? below : above, d.cdf[0], d.v[0]);
    point(d.v[n - 1] <= threshold ? below : above, 1 - d.cdf[n - 1], d.v[n - 1]);
    for (std::size_t k = 0; k + 1 < n; ++k) {
        const double a = d.v[k], b = d.v[k + 1], fa = d.cdf[k], fb = d.cdf[k + 1];
        if (!(b > a) || !(fb > fa)) continue;
        const double density = (fb - fa) / (b - a);
        const auto part = [density](Moments& m, double x0, double x1) {
            if (!(x1 > x0)) return;
            m.mass += density * (x1 - x0);
            m.first += density * (x1 * x1 - x0 * x0) / 2;
            m.second += density * (x1 * x1 * x1 - x0 * x0 * x0) / 3;
        };
        part(below, a, std::min(b, threshold));
        part(above, std::max(a, threshold), b);
    }
}

}  // namespace zn::eye
