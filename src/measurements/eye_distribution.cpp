#include "measurements/eye_distribution.h"

#include "core/numeric.h"
#include "core/sample_layout.h"

#include <algorithm>
#include <cmath>

namespace zn::eye {

namespace {

// P(V <= x) from the readings around x, on the normal-quantile scale;
// linear where one of them is 0 or 1.
double read_cdf(const Distribution& d, double x, std::size_t& near) {
    const std::size_t n = d.v.size();
    if (n == 0) return 0;
    if (!(x > d.v[0])) return d.cdf[0];
    if (!(x < d.v[n - 1])) return d.cdf[n - 1];
    const std::size_t k = near = segment_near(x, d.v, near);
    const double a = d.v[k - 1], b = d.v[k], ca = d.cdf[k - 1], cb = d.cdf[k];
    const double t = b > a ? (x - a) / (b - a) : 1;
    if (!(ca > 0) || !(cb < 1) || !(cb > ca)) return ca + (cb - ca) * t;
    const double za = normal_quantile_rough(ca), zb = normal_quantile_rough(cb);
    return normal_cdf(za + (zb - za) * t);
}

// The binomial variance of the readings a value at x is interpolated from.
double read_variance(const Distribution& d, double x, std::size_t& near, double samples) {
    const std::size_t n = d.v.size();
    if (n == 0 || !(samples > 0)) return 0;
    const auto binomial = [samples](double f) {
        const double q = std::clamp(f, 0.0, 1.0);
        return q * (1 - q) / samples;
    };
    if (!(x > d.v[0])) return binomial(d.cdf[0]);
    if (!(x < d.v[n - 1])) return binomial(d.cdf[n - 1]);
    const std::size_t k = near = segment_near(x, d.v, near);
    const double a = d.v[k - 1], b = d.v[k];
    const double w = b > a ? (x - a) / (b - a) : 1;
    return (1 - w) * (1 - w) * binomial(d.cdf[k - 1]) + w * w * binomial(d.cdf[k]);
}

// P(V <= x) between levels: the plateau with the neighbouring tails.
double gap_cdf(const LevelsView& levels, int k, int count, double x) {
    double p = k < count ? levels[k].below : 1;
    if (k > 0) {
        const Level l = levels[k - 1];
        p -= l.weight * normal_sf(l.z(x));
    }
    if (k < count) {
        const Level l = levels[k];
        p += l.weight * normal_cdf(l.z(x));
    }
    return std::clamp(p, 0.0, 1.0);
}

double density_at(double z) { return std::isfinite(z) ? std::exp(-z * z / 2) / std::sqrt(2 * M_PI) : 0.0; }

// A level's Gaussian over (a, b], with the variance its fit leaves.
void add_tail(Mass& m, const Level& l, double a, double b) {
    const double za = l.z(a), zb = l.z(b);
    if ((za > 8.3 && zb > 8.3) || (za < -8.3 && zb < -8.3)) return;
    const double share = normal_cdf(zb) - normal_cdf(za);
    const double pa = density_at(za), pb = density_at(zb);
    // z = a v + b, so dz/da = v; an infinite end has no density there.
    const double ga = l.weight * ((pb > 0 ? pb * b : 0) - (pa > 0 ? pa * a : 0));
    const double gb = l.weight * (pb - pa);
    m.modelled += l.weight * share;
    m.modelled_variance +=
        ga * ga * l.var_a + 2 * ga * gb * l.cov_ab + gb * gb * l.var_b + share * share * l.var_weight;
}

}  // namespace

double below(const Distribution& d, Probe& p) {
    if (d.empty()) return 0;
    const int count = d.levels.count();
    for (int k = 0; k < count; ++k) {
        const Level l = d.levels[k];
        if (p.x < l.lo) return gap_cdf(d.levels, k, count, p.x);
        if (!(p.x > l.hi)) return read_cdf(d, p.x, p.near);
    }
    return count > 0 ? gap_cdf(d.levels, count, count, p.x) : read_cdf(d, p.x, p.near);
}

double within(const Distribution& d, Probe& lo, Probe& hi) {
    if (!(hi.x > lo.x)) return 0;
    return std::max(0.0, below(d, hi) - below(d, lo));
}

Mass mass_within(const Distribution& d, Probe& lo, Probe& hi, double samples) {
    Mass m;
    if (d.empty() || !(hi.x > lo.x)) return m;
    const int count = d.levels.count();
    const auto counted = [&](double a, double b) {
        std::size_t near_a = lo.near, near_b = hi.near;
        m.counted += std::max(0.0, read_cdf(d, b, near_b) - read_cdf(d, a, near_a));
        m.counted_variance += read_variance(d, a, near_a, samples) + read_variance(d, b, near_b, samples);
        lo.near = near_a;
        hi.near = near_b;
    };
    if (count == 0) {
        counted(lo.x, hi.x);
        return m;
    }
    // Gap k lies below level k (above the last for k = count), level k over
    // its readings.
    double gap_from = -HUGE_VAL;
    for (int k = 0; k <= count; ++k) {
        const Level l = k < count ? d.levels[k] : Level{};
        const double gap_to = k < count ? l.lo : HUGE_VAL;
        const double a = std::max(lo.x, gap_from), b = std::min(hi.x, gap_to);
        if (b > a) {
            if (k > 0) add_tail(m, d.levels[k - 1], a, b);
            if (k < count) add_tail(m, l, a, b);
        }
        if (k == count || !(hi.x > l.lo)) break;
        const double ra = std::max(lo.x, l.lo), rb = std::min(hi.x, l.hi);
        if (rb > ra) counted(ra, rb);
        gap_from = l.hi;
        if (!(hi.x > l.hi)) break;
    }
    return m;
}

namespace {

// The lines of the level model a lookup reads first (the count and two levels).
void prefetch_levels(const Distribution& d) {
    if (const double* f = d.levels.fields())
        for (int k = 0; k < 1 + 2 * LEVEL_VALUES; k += 8) __builtin_prefetch(f + k);
}

}  // namespace

void prefetch(const Distribution& d, const Probe& p) {
    const std::size_t n = d.v.size();
    if (n == 0) return;
    prefetch_levels(d);
    const std::size_t k = std::min(p.near, n - 1);
    __builtin_prefetch(d.v.data());
    __builtin_prefetch(d.v.data() + n - 1);
    __builtin_prefetch(d.v.data() + k - (k > 0));
    __builtin_prefetch(d.v.data() + k);
    __builtin_prefetch(d.cdf.data() + k - (k > 0));
    __builtin_prefetch(d.cdf.data() + k);
}

void prefetch(const Distribution& d) {
    prefetch_levels(d);
    constexpr std::size_t LINE = 64 / sizeof(double);
    for (std::size_t k = 0; k < d.v.size(); k += LINE) {
        __builtin_prefetch(d.v.data() + k);
        __builtin_prefetch(d.cdf.data() + k);
    }
}

Distribution row_distribution(const double* v, const double* cdf, double count, const double* levels) {
    if (!std::isfinite(count)) return {};
    const auto n = static_cast<std::size_t>(std::clamp<long long>(round_half_even_ll(count), 0, VT_QUERIES));
    if (n == 0) return {};
    return {{v, n}, {cdf, n}, LevelsView(levels)};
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

namespace {

void add_level(Moments& m, const Level& l) {
    m.mass += l.weight;
    m.first += l.weight * l.mean;
    m.second += l.weight * (l.sigma * l.sigma + l.mean * l.mean);
}

}  // namespace

Moments moments(const Distribution& d) {
    Moments m;
    const std::size_t n = d.v.size();
    if (n == 0) return m;
    if (const int count = d.levels.count(); count > 0) {
        for (int k = 0; k < count; ++k) add_level(m, d.levels[k]);
        return m;
    }
    // Below the first query and above the last: point masses there.
    add_point(m, d.cdf[0], d.v[0]);
    add_point(m, 1 - d.cdf[n - 1], d.v[n - 1]);
    add_steps(m, d, 0, n - 1);
    return m;
}

void split_moments(const Distribution& d, double threshold, Moments& above, Moments& below) {
    const std::size_t n = d.v.size();
    if (n == 0) return;
    if (const int count = d.levels.count(); count > 0) {
        for (int k = 0; k < count; ++k) {
            const Level l = d.levels[k];
            add_level(l.mean > threshold ? above : below, l);
        }
        return;
    }
    const auto side = [&](bool is_above) -> Moments& { return is_above ? above : below; };
    add_point(side(d.v[0] > threshold), d.cdf[0], d.v[0]);
    add_point(side(d.v[n - 1] > threshold), 1 - d.cdf[n - 1], d.v[n - 1]);
    walk_steps(d, threshold, above, below);
}

}  // namespace zn::eye
