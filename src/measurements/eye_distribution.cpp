#include "measurements/eye_distribution.h"

#include "core/numeric.h"
#include "core/sample_layout.h"

#include <algorithm>
#include <cmath>

namespace zn::eye {

double below(const Distribution& d, Probe& p) {
    if (d.empty()) return 0;
    return interp_near(p.x, d.v, d.cdf, p.near);
}

double within(const Distribution& d, Probe& lo, Probe& hi) {
    if (!(hi.x > lo.x)) return 0;
    return std::max(0.0, below(d, hi) - below(d, lo));
}

Estimate below_estimate(const Distribution& d, Probe& p, double samples) {
    const std::size_t n = d.v.size();
    const double x = p.x;
    Estimate e;
    if (n == 0 || std::isnan(x)) return e;
    const auto binomial = [samples](double f) {
        const double q = std::clamp(f, 0.0, 1.0);
        return samples > 0 ? q * (1 - q) / samples : 0.0;
    };
    if (x <= d.v[0]) return {d.cdf[0], binomial(d.cdf[0])};
    if (x >= d.v[n - 1]) return {d.cdf[n - 1], binomial(d.cdf[n - 1])};
    const std::size_t k = p.near = segment_near(x, d.v, p.near);
    const double a = d.v[k - 1], b = d.v[k];
    const double w = b > a ? (x - a) / (b - a) : 1;
    e.value = d.cdf[k - 1] + (d.cdf[k] - d.cdf[k - 1]) * w;
    e.variance = (1 - w) * (1 - w) * binomial(d.cdf[k - 1]) + w * w * binomial(d.cdf[k]);
    return e;
}

void prefetch(const Distribution& d, const Probe& p) {
    const std::size_t n = d.v.size();
    if (n == 0) return;
    const std::size_t k = std::min(p.near, n - 1);
    __builtin_prefetch(d.v.data());
    __builtin_prefetch(d.v.data() + n - 1);
    __builtin_prefetch(d.v.data() + k - (k > 0));
    __builtin_prefetch(d.v.data() + k);
    __builtin_prefetch(d.cdf.data() + k - (k > 0));
    __builtin_prefetch(d.cdf.data() + k);
}

void prefetch(const Distribution& d) {
    constexpr std::size_t LINE = 64 / sizeof(double);
    for (std::size_t k = 0; k < d.v.size(); k += LINE) {
        __builtin_prefetch(d.v.data() + k);
        __builtin_prefetch(d.cdf.data() + k);
    }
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

void add_point(Moments& m, double mass, double at) {
    if (!(mass > 0)) return;
    m.mass += mass;
    m.first += mass * at;
    m.second += mass * at * at;
}

// `mass` spread evenly over [a, b].
void add_uniform(Moments& m, double mass, double a, double b) {
    m.mass += mass;
    m.first += mass * (a + b) / 2;
    m.second += mass * (a * a + a * b + b * b) / 3;
}

// The steps [from, to) whole. Four sums in turn: their additions do not
// wait on each other.
void add_steps(Moments& m, const Distribution& d, std::size_t from, std::size_t to) {
    double mass[4] = {}, first[4] = {}, second[4] = {};
    for (std::size_t k = from; k < to; ++k) {
        const double a = d.v[k], b = d.v[k + 1], fa = d.cdf[k], fb = d.cdf[k + 1];
        // A step of no width with probability is a jump: a point mass,
        // which the sums below give too.
        const bool counts = b >= a && fb > fa;
        const double p = counts ? fb - fa : 0, lo = counts ? a : 0, hi = counts ? b : 0;
        const std::size_t j = k & 3;
        mass[j] += p;
        first[j] += p * (lo + hi);
        second[j] += p * (lo * lo + lo * hi + hi * hi);
    }
    m.mass += (mass[0] + mass[1]) + (mass[2] + mass[3]);
    m.first += ((first[0] + first[1]) + (first[2] + first[3])) / 2;
    m.second += ((second[0] + second[1]) + (second[2] + second[3])) / 3;
}

// Each step's probability, whole to one side of the threshold or split at
// it; a step is uniform inside, so only the split one needs its density.
void walk_steps(const Distribution& d, double threshold, Moments& above, Moments& below) {
    const std::size_t n = d.v.size();
    // The steps [k, k + 1] with v[k + 1] <= threshold come first.
    const auto split = static_cast<std::size_t>(std::upper_bound(d.v.begin() + 1, d.v.end(), threshold) - d.v.begin());
    add_steps(below, d, 0, split - 1);
    if (split < n) {
        const std::size_t k = split - 1;
        const double a = d.v[k], b = d.v[k + 1], fa = d.cdf[k], fb = d.cdf[k + 1];
        if (b > a && fb > fa) {
            const double density = (fb - fa) / (b - a), x = std::max(a, threshold);
            if (x > a) add_uniform(below, density * (x - a), a, x);
            add_uniform(above, density * (b - x), x, b);
        }
        add_steps(above, d, split, n - 1);
    }
}

}  // namespace

Moments moments(const Distribution& d) {
    Moments m;
    const std::size_t n = d.v.size();
    if (n == 0) return m;
    // Below the first query and above the last: point masses there.
    add_point(m, d.cdf[0], d.v[0]);
    add_point(m, 1 - d.cdf[n - 1], d.v[n - 1]);
    add_steps(m, d, 0, n - 1);
    return m;
}

void split_moments(const Distribution& d, double threshold, Moments& above, Moments& below) {
    const std::size_t n = d.v.size();
    if (n == 0) return;
    const auto side = [&](bool is_above) -> Moments& { return is_above ? above : below; };
    add_point(side(d.v[0] > threshold), d.cdf[0], d.v[0]);
    add_point(side(d.v[n - 1] > threshold), 1 - d.cdf[n - 1], d.v[n - 1]);
    walk_steps(d, threshold, above, below);
}

}  // namespace zn::eye
