#pragma once
// The CDF sampling options' ranges, one home for the dialog's fields and
// for documents: triggers per sampled voltage (minimum and maximum) and
// sampled voltages per CDF.

#include <algorithm>

namespace zn::app {

struct Range {
    double low, high;
    double clamp(double v) const { return std::clamp(v, low, high); }
};

inline constexpr Range NMIN_RANGE{5, 500000};
inline constexpr Range NMAX_RANGE{5, 1e8};
inline constexpr Range K_RANGE{10, 250};

struct SamplingChoice {
    double nmin, nmax, k;
};

// As typed into the dialog: each value inside its range, the maximum never
// below the minimum.
inline SamplingChoice clamped_sampling(double nmin, double nmax, double k) {
    const double lo = NMIN_RANGE.clamp(nmin);
    return {lo, std::clamp(nmax, lo, NMAX_RANGE.high), K_RANGE.clamp(k)};
}

}  // namespace zn::app
