#include "measurements/eye_distribution.h"

#include "core/numeric.h"
#include "core/sample_layout.h"

#include <algorithm>
#include <cmath>

namespace zn::eye {

namespace {

// P(V <= x) from the readings around x, on the normal-quantile scale
// (linear where one of them is 0 or 1), and the binomial variance of the
// readings it is interpolated from when each is a fraction of `samples`.
struct Reading {
    double value = 0, variance = 0;
};
Reading read_at(const Distribution& d, double x, std::size_t& near, double samples) {
    const std::size_t n = d.v.size();
    if (n == 0) return {};
    const auto binomial = [samples](double f) {
        const double q = std::clamp(f, 0.0, 1.0);
        return samples > 0 ? q * (1 - q) / samples : 0.0;
    };
    if (!(x > d.v[0])) return {d.cdf[0], binomial(d.cdf[0])};
    if (!(x < d.v[n - 1])) return {d.cdf[n - 1], binomial(d.cdf[n - 1])};
    const std::size_t k = near = segment_near(x, d.v, near);
    const double a = d.v[k - 1], b = d.v[k], ca = d.cdf[k - 1], cb = d.cdf[k];
    const double t = b > a ? (x - a) / (b - a) : 1;
    Reading r;
    r.variance = (1 - t) * (1 - t) * binomial(ca) + t * t * binomial(cb);
    if (!(ca > 0) || !(cb < 1) || !(cb > ca)) {
        r.value = ca + (cb - ca) * t;
    } else {
        const double za = normal_quantile_rough(ca), zb = normal_quantile_rough(cb);
        r.value = normal_cdf(za + (zb - za) * t);
    }
    return r;
}

// P(V <= x) between two levels (either absent beyond the outermost): the
// plateau with the lower level's upper flank and the upper level's lower.
double gap_cdf(const Level* lower, const Level* upper, double x) {
    double p = upper ? upper->below : 1;
    if (lower) p -= lower->weight * lower->upper.share * normal_cdf(-lower->upper.z(x));
    if (upper) p += upper->weight * upper->lower.share * normal_cdf(upper->lower.z(x));
    return std::clamp(p, 0.0, 1.0);
}

// A level's flank over (a, b], with the variance its fit leaves: the share
// is Phi(s z) with z = a v + b, s = 1 for the lower flank, -1 for the upper.
void add_flank(Mass& m, double weight, double var_weight, const Tail& t, double sign, double a, double b) {
    const double za = sign * t.z(a), zb = sign * t.z(b);
    if ((za > 8.3 && zb > 8.3) || (za < -8.3 && zb < -8.3)) return;
    const double share = std::abs(normal_cdf(zb) - normal_cdf(za));
    const double pa = normal_pdf(za), pb = normal_pdf(zb);
    // d share / d(t.a) = pb b - pa a (an infinite end has no density
    // there); the sign flips both and the absolute value with them.
    const double ga = weight * ((pb > 0 ? pb * b : 0) - (pa > 0 ? pa * a : 0));
    const double gb = weight * (pb - pa);
    m.modelled += weight * share;
    m.modelled_variance += ga * ga * t.var_a + 2 * ga * gb * t.cov_ab + gb * gb * t.var_b + share * share * var_weight;
}

// The level's mass over (a, b] below its readings (its lower flank) or
// above them (its upper).
void add_below(Mass& m, const Level& l, double a, double b) {
    add_flank(m, l.weight * l.lower.share, l.var_weight, l.lower, 1, a, b);
}
void add_above(Mass& m, const Level& l, double a, double b) {
    add_flank(m, l.weight * l.upper.share, l.var_weight, l.upper, -1, a, b);
}

void add_level(Moments& m, const Level& l) {
    m.mass += l.weight;
    m.first += l.weight * l.mean;
    m.second += l.weight * (l.sigma * l.sigma + l.mean * l.mean);
}

// The lines of the level model a lookup reads first (the count and two levels).
void prefetch_levels(const Distribution& d) {
    if (const double* f = d.levels.fields())
        for (int k = 0; k < 1 + 2 * LEVEL_VALUES; k += 8) __builtin_prefetch(f + k);
}

}  // namespace

double below(const Distribution& d, Probe& p) {
    if (d.empty()) return 0;
    const int count = d.levels.count();
    if (count == 0) return read_at(d, p.x, p.near, 0).value;
    Level lower, level;
    for (int k = 0; k < count; ++k, lower = level) {
        level = d.levels[k];
        if (p.x < level.lo) return gap_cdf(k > 0 ? &lower : nullptr, &level, p.x);
        if (!(p.x > level.hi)) return read_at(d, p.x, p.near, 0).value;
    }
    return gap_cdf(&level, nullptr, p.x);
}

double within(const Distribution& d, Probe& lo, Probe& hi) {
    if (!(hi.x > lo.x)) return 0;
    return std::max(0.0, below(d, hi) - below(d, lo));
}

Mass mass_within(const Distribution& d, Probe& lo, Probe& hi, double samples) {
    Mass m;
    if (d.empty() || !(hi.x > lo.x)) return m;
    const auto counted = [&](double a, double b) {
        const Reading ra = read_at(d, a, lo.near, samples), rb = read_at(d, b, hi.near, samples);
        m.counted += std::max(0.0, rb.value - ra.value);
        m.counted_variance += ra.variance + rb.variance;
    };
    const int count = d.levels.count();
    if (count == 0) {
        counted(lo.x, hi.x);
        return m;
    }
    // Gap k lies below level k (above the last for k = count), level k over
    // its readings.
    double gap_from = -HUGE_VAL;
    Level lower, level;
    for (int k = 0; k <= count; ++k, lower = level) {
        if (k < count) level = d.levels[k];
        const double gap_to = k < count ? level.lo : HUGE_VAL;
        const double a = std::max(lo.x, gap_from), b = std::min(hi.x, gap_to);
        if (b > a) {
            if (k > 0) add_above(m, lower, a, b);
            if (k < count) add_below(m, level, a, b);
        }
        if (k == count || !(hi.x > level.lo)) break;
        const double ra = std::max(lo.x, level.lo), rb = std::min(hi.x, level.hi);
        if (rb > ra) counted(ra, rb);
        gap_from = level.hi;
        if (!(hi.x > level.hi)) break;
    }
    return m;
}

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
