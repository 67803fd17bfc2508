#pragma once
// Distributions known exactly at any voltage: mixtures of Gaussians, and the
// query grids an instrument places on them (bisecting where the CDF rises
// most, its window widened at random as the link does), with or without
// the binomial counting noise of a given number of triggers.

#include <algorithm>
#include <cmath>
#include <random>
#include <vector>

namespace zn::testing {

struct Component {
    double weight, mean, sigma;
};
using Mixture = std::vector<Component>;

inline double gauss_cdf(double x, double mean, double sigma) {
    return 0.5 * std::erfc(-(x - mean) / (sigma * std::sqrt(2.0)));
}

inline double mixture_cdf(const Mixture& m, double x) {
    double f = 0;
    for (const Component& c : m) f += c.weight * gauss_cdf(x, c.mean, c.sigma);
    return f;
}

// P(lo < V <= hi), each component from its nearer tail so a mass of 1e-12
// keeps its digits.
inline double mixture_mass(const Mixture& m, double lo, double hi) {
    if (!(hi > lo)) return 0;
    double p = 0;
    for (const Component& c : m) {
        const double a = (lo - c.mean) / c.sigma, b = (hi - c.mean) / c.sigma;
        const auto sf = [](double z) { return 0.5 * std::erfc(z / std::sqrt(2.0)); };
        p += c.weight * (a > 0 ? sf(a) - sf(b) : sf(-b) - sf(-a));
    }
    return p;
}

struct Queries {
    std::vector<double> v, cdf;
};

// `k` queries between lo and hi, widened at random like the link's window
// (down by up to 5 % of the range, up by up to 5 %), placed by bisecting the
// interval of the largest rise times width; each value exact, or the
// fraction of `triggers` below it when `counted`.
inline Queries place_queries(const Mixture& m, double lo, double hi, int k, std::mt19937_64& rng, double triggers,
                             bool counted) {
    const double r = hi - lo;
    std::uniform_real_distribution<double> low(-0.05 * r, 0.02 * r), high(-0.02 * r, 0.05 * r);
    const double a = lo + low(rng), b = hi + high(rng);
    const auto read = [&](double y) {
        const double p = std::clamp(mixture_cdf(m, y), 0.0, 1.0);
        if (!counted) return p;
        const auto n = static_cast<long>(triggers);
        return static_cast<double>(std::binomial_distribution<long>(n, p)(rng)) / static_cast<double>(n);
    };
    Queries q;
    q.v = {a, b};
    q.cdf = {read(a), read(b)};
    while (static_cast<int>(q.v.size()) < k) {
        std::size_t best = 0;
        double most = -1;
        for (std::size_t j = 0; j + 1 < q.v.size(); ++j) {
            const double width = q.v[j + 1] - q.v[j];
            const double product = width > 2e-5 ? (q.cdf[j + 1] - q.cdf[j]) * width : 0.0;
            if (product > most) {
                most = product;
                best = j;
            }
        }
        const double mid = (q.v[best] + q.v[best + 1]) / 2;
        q.v.insert(q.v.begin() + static_cast<long>(best) + 1, mid);
        q.cdf.insert(q.cdf.begin() + static_cast<long>(best) + 1, read(mid));
    }
    // Counting noise may leave a value below its left neighbour; the sampler
    // repairs that, and so does this.
    for (std::size_t j = 1; j < q.cdf.size(); ++j) q.cdf[j] = std::max(q.cdf[j], q.cdf[j - 1]);
    return q;
}

}  // namespace zn::testing
