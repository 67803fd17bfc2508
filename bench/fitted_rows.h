#pragma once
// Rows of CDFs laid out as in the sample cache, each point with the level
// model the sampler would have fitted to it, and the distributions over them.

#include "measurements/eye_distribution.h"
#include "measurements/level_model.h"

#include <span>
#include <vector>

namespace zn::bench {

// `points` rows of `queries` voltages and CDF values; `levels` is sized and
// filled here and must outlive the distributions.
inline std::vector<eye::Distribution> fitted_rows(const std::vector<double>& v, const std::vector<double>& f,
                                                  std::size_t points, std::size_t queries, double samples,
                                                  std::vector<double>& levels) {
    levels.resize(points * eye::LEVEL_FIELDS);
    std::vector<eye::Distribution> out;
    for (std::size_t i = 0; i < points; ++i) {
        const std::span<const double> vi = std::span<const double>(v).subspan(i * queries, queries),
                                      fi = std::span<const double>(f).subspan(i * queries, queries);
        double* fields = levels.data() + i * eye::LEVEL_FIELDS;
        eye::store_levels(eye::fit_levels(vi, fi, samples), fields);
        out.push_back({vi, fi, eye::LevelsView(fields)});
    }
    return out;
}

}  // namespace zn::bench
