/*
 * Builds the sampler's time axes in ns from settings in s and ps, and checks that an axis ascends.
 */
#include "core/timebase_axis.h"

#include "core/numeric.h"

#include <cmath>

namespace zn {

bool axis_usable(const std::vector<double>& ts) {
    // Written as !(a > b) so that equal neighbours fail too; an empty axis passes.
    for (std::size_t j = 0; j < ts.size(); ++j)
        if (!std::isfinite(ts[j]) || (j > 0 && !(ts[j] > ts[j - 1]))) return false;
    return true;
}

std::vector<double> normal_axis(double hpos_s, double hdiv_ps, int N) {
    const double c = hpos_s * 1e9, d = hdiv_ps * 0.001;
    std::vector<double> ts(static_cast<std::size_t>(N) + 1);
    // Like an evenly spaced range: both ends exact, steps in between.
    const double first = c - 6 * d, last = c + 6 * d, step = (last - first) / N;
    for (int k = 0; k <= N; ++k) ts[static_cast<std::size_t>(k)] = first + k * step;
    ts.back() = last;
    return ts;
}

PowerUserAxis power_user_axis(double l, double r, double h, int max_points) {
    PowerUserAxis out;
    if (!(h > 0) || !std::isfinite(l) || !std::isfinite(r)) return out;  // refused without a message
    // From 0 to 1 ns in steps of 0.3 ns the ratio 3.33 rounds to 3, giving 4 points that end at
    // 0.9 ns.
    const double n = round_half_even((r - l) / h) + 1;
    // Tested while still a double, because a tiny step can give a count too large for int.
    if (n > max_points) {
        out.info = "Too many points!\n(Max " + std::to_string(max_points) + ")";
        return out;
    }
    if (n < 2) {
        out.info = "Too few points!\n(Min 2)";
        return out;
    }
    const int N = static_cast<int>(n);
    out.ts.resize(static_cast<std::size_t>(N));
    double sum = 0;
    for (int k = 0; k < N; ++k) {
        const double t = l + k * h;
        out.ts[static_cast<std::size_t>(k)] = t * 1e9;
        sum += t;
    }
    // The span actually covered, not the requested one, is spread over the 12 divisions.
    out.hdiv_ps = 1e12 * ((l + (N - 1) * h) - l) / 12;
    out.hpos_s = sum / N;
    out.info = std::to_string(N) + " points";
    return out;
}

}  // namespace zn
