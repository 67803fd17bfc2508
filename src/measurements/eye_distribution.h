#pragma once
// One time point's measured voltage distribution as every analysis reads
// it: the CDF at the query voltages and, where the sampler fitted one, the
// point's level model (measurements/level_model). With a model, the
// readings hold where a level rises and the levels' fitted tails between
// and beyond them; without one, the readings alone, clamped beyond the
// first and last query, where the rest of the probability sits. Between
// two readings the CDF is interpolated on the normal-quantile scale, which
// is exact wherever one Gaussian dominates.

#include "measurements/level_model.h"

#include <cstddef>
#include <span>

namespace zn::eye {

struct Distribution {
    std::span<const double> v;    // query voltages, ascending
    std::span<const double> cdf;  // P(V <= v) there, non-decreasing
    LevelsView levels;            // none: the readings alone
    bool empty() const { return v.empty(); }
};

// A voltage looked up at point after point: neighbouring points hold
// similar distributions, so each search starts where the last one ended.
struct Probe {
    double x = 0;
    std::size_t near = 1;
};

// P(V <= x).
double below(const Distribution& d, Probe& p);
// P(lo < V <= hi); 0 when hi <= lo.
double within(const Distribution& d, Probe& lo, Probe& hi);

// P(lo < V <= hi) in two parts: what the readings give where a level rises
// (counted), with the binomial variance of the readings it is interpolated
// from when each is the fraction of `samples` triggers below its voltage,
// and what the levels' fitted tails give between and beyond them
// (modelled), with the variance of the fits.
struct Mass {
    double counted = 0, counted_variance = 0;
    double modelled = 0, modelled_variance = 0;
    double value() const { return counted + modelled; }
    double variance() const { return counted_variance + modelled_variance; }
};
Mass mass_within(const Distribution& d, Probe& lo, Probe& hi, double samples);

// Asks the memory, ahead of time, for the lines a lookup of `p` in `d`
// reads: a sweep's rows are far bigger than the caches, and each search
// step waits on the one before. Without a probe, the whole row.
void prefetch(const Distribution& d, const Probe& p);
void prefetch(const Distribution& d);
// The point a few ahead of `i`, for walks over the points.
inline constexpr std::size_t PREFETCH_AHEAD = 4;

// A row of the sample cache: its query voltages and CDF values, of which
// `count` hold data (rounded, and kept to the row; none when not a number),
// and the point's stored level model if there is one.
Distribution row_distribution(const double* v, const double* cdf, double count, const double* levels = nullptr);

// The part of the distribution above (or below) a threshold: its
// probability and its first and second raw moments (E[V 1{V > t}],
// E[V^2 1{V > t}]). With a level model, each level's Gaussian whole on the
// side of its mean (a level's spread is its noise, not the readings'
// spacing); without one, exact for the piecewise-uniform density of the
// readings, the probability outside the queries at the first or last query.
struct Moments {
    double mass = 0, first = 0, second = 0;
    void add(const Moments& m) {
        mass += m.mass;
        first += m.first;
        second += m.second;
    }
    double mean() const { return first / mass; }
    double sigma() const;
};
// Both sides in one walk, added to `above` and `below`.
void split_moments(const Distribution& d, double threshold, Moments& above, Moments& below);
// The whole distribution's.
Moments moments(const Distribution& d);

}  // namespace zn::eye
