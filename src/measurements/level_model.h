#pragma once
// The model through which every analysis reads a point's distribution,
// whatever voltages the instrument happened to query there.
//
// The input at one delay is a few noisy levels (and the transitions between
// them); each is Gaussian to a very good approximation. So the measured CDF
// is split into levels where it stays flat between them (within its
// counting noise), and each level gets a Gaussian fitted on the
// normal-quantile scale, where a Gaussian is a straight line: its weight
// (the plateaus on either side), mean and sigma, with the fit's
// uncertainty. Then
// - over the voltages where a level rises (its first to its last reading)
//   the readings themselves hold, interpolated on the normal-quantile scale,
//   which is exact wherever one Gaussian dominates;
// - between levels and beyond the outermost readings, the fitted tails of
//   the neighbouring levels hold: a difference of two readings near a
//   plateau cannot tell a mass of 1e-6 from one of 1e-2, the tails can.
// Near a crossing a level and the transitions leaving it rise together, so
// one Gaussian over all its readings is too wide for its outer flank: each
// side's tail is fitted again from the readings in that side's outer part
// alone, and the tails beyond and between levels are read from those.
// The sampler fits every point as it measures it and keeps the model beside
// the point's statistics.

#include <array>
#include <cstddef>
#include <span>

namespace zn::eye {

inline constexpr int MAX_LEVELS = 6;

// One flank of a level: z = a v + b on the normal-quantile scale of the
// level's share below v (lower) or above it (upper, as -z), with the fit's
// covariance. Near a crossing the outermost readings may belong to a part
// of the level only (the level proper, without the transition leaving
// it): `share` is that part's, its Gaussian the flank's.
struct Tail {
    double a = 0, b = 0, var_a = 0, var_b = 0, cov_ab = 0;
    double share = 1;
    double z(double x) const { return a * x + b; }
};

struct Level {
    double below = 0;            // probability below the level (the plateau under it)
    double weight = 0;           // its probability
    double mean = 0, sigma = 0;  // V, of its fitted Gaussian
    double lo = 0, hi = 0;       // V: the readings over which it rises
    // The fit z = a v + b on the normal-quantile scale (a = 1 / sigma,
    // b = -mean / sigma): its covariance, and the variance of the weight.
    double var_a = 0, var_b = 0, cov_ab = 0, var_weight = 0;
    // The flanks: P(V <= x, this level) = weight lower.share Phi(lower.z(x))
    // below its readings, P(V > x, this level) = weight upper.share
    // Phi(-upper.z(x)) above them.
    Tail lower, upper;
    double z(double x) const { return (x - mean) / sigma; }
};

struct LevelModel {
    int count = 0;  // none: the readings give too little to fit
    std::array<Level, MAX_LEVELS> levels{};
};

// The levels of one CDF: query voltages ascending, CDF values non-decreasing,
// each the fraction of `samples` triggers found below its voltage. End
// points that only repeat their neighbour's value (the link frames every
// CDF with -1.1 V and 1.1 V) are left out.
LevelModel fit_levels(std::span<const double> v, std::span<const double> cdf, double samples);

// A model kept in a row of doubles (the statistics plane of the sample
// cache): the count, then LEVEL_VALUES per level.
inline constexpr int LEVEL_VALUES = 22;
inline constexpr int LEVEL_FIELDS = 1 + MAX_LEVELS * LEVEL_VALUES;
void store_levels(const LevelModel& model, double* fields);

// A stored model read in place.
class LevelsView {
public:
    LevelsView() = default;
    explicit LevelsView(const double* fields) : _f(fields) {}
    int count() const;
    Level operator[](int k) const;
    explicit operator bool() const { return count() > 0; }
    const double* fields() const { return _f; }

private:
    const double* _f = nullptr;
};

}  // namespace zn::eye
