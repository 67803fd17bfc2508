/*
 * Reads the axis length and sweep index from control cells, rounding and clamping whatever finite
 * double they hold.
 */
#include "backend/sample_cache.h"

#include "core/numeric.h"

#include <algorithm>
#include <cmath>

namespace zn::backend {

int SampleCache::T() const {
    const double t = get(cell::T);
    if (!std::isfinite(t)) return 0;
    return static_cast<int>(std::clamp<long long>(round_half_even_ll(t), 0, H_RESOLUTION));
}

int SampleCache::sweep_index() const {
    const double s = get(cell::SWEEP_INDEX);
    if (!std::isfinite(s)) return 0;
    // Bounded by the cache, not by T(): the caller must still compare the two.
    return static_cast<int>(std::clamp<long long>(round_half_even_ll(s), 0, H_RESOLUTION - 1));
}

}  // namespace zn::backend
