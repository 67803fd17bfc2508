#pragma once
// One time point's measured voltage distribution as the eye figures and the
// mask test read it: the CDF at the query voltages, linear between them
// (so the density is uniform inside each step), clamped beyond the first and
// last query, where the rest of the probability sits.

#include <cstddef>
#include <span>

namespace zn::eye {

struct Distribution {
    std::span<const double> v;    // query voltages, ascending
    std::span<const double> cdf;  // P(V <= v) there, non-decreasing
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
// below(d, x) and its variance when each query's CDF value is the fraction
// of `samples` triggers found below it: binomial at the two queries that
// the value is interpolated from.
struct Estimate {
    double value = 0, variance = 0;
};
Estimate below_estimate(const Distribution& d, Probe& p, double samples);

// Asks the memory, ahead of time, for the lines a lookup of `p` in `d`
// reads: a sweep's rows are far bigger than the caches, and each search
// step waits on the one before. Without a probe, the whole row.
void prefetch(const Distribution& d, const Probe& p);
void prefetch(const Distribution& d);
// The point a few ahead of `i`, for walks over the points.
inline constexpr std::size_t PREFETCH_AHEAD = 4;

// A row of the sample cache: its query voltages and CDF values, of which
// `count` hold data (rounded, and kept to the row; none when not a number).
Distribution row_distribution(const double* v, const double* cdf, double count);

// The part of the distribution above (or below) a threshold: its
// probability and its first and second raw moments (E[V 1{V > t}],
// E[V^2 1{V > t}]), exact for the piecewise-uniform density; the
// probability outside the queries counts at the first or last query.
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
