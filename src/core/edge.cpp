/*
 * Returns at the first pair of neighbouring samples that changes side of the threshold in the
 * wanted direction, so later edges have no effect.
 */
#include "core/edge.h"

#include <algorithm>

namespace zn {

std::optional<double> edge_time(std::span<const double> t, std::span<const double> v, double threshold,
                                EdgeDirection direction) {
    const std::size_t n = std::min(t.size(), v.size());
    const bool rising = direction == EdgeDirection::rising;
    for (std::size_t k = 0; k + 1 < n; ++k) {
        // A value equal to the threshold counts as below it.
        const bool above = v[k] > threshold, next = v[k + 1] > threshold;
        if (above == next || next != rising) continue;
        return t[k] + (t[k + 1] - t[k]) * (threshold - v[k]) / (v[k + 1] - v[k]);
    }
    return std::nullopt;
}

}  // namespace zn
