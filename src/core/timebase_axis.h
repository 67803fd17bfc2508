#pragma once
// The time axes the timebase sends to the sampler.

#include <optional>
#include <string>
#include <vector>

namespace zn {

// Whether the sampler can sweep an axis: every time finite and each later
// than the one before (far from zero, close points can round to one value).
bool axis_usable(const std::vector<double>& ts);
inline constexpr const char* AXIS_UNUSABLE = "time axis must be finite and ascending";

// N + 1 evenly spaced times (ns) over the 12 divisions around `hpos_s`.
std::vector<double> normal_axis(double hpos_s, double hdiv_ps, int N);

struct PowerUserAxis {
    std::vector<double> ts;  // ns, ascending; empty when refused
    std::string info;        // the information line; empty: leave it as it is
    double hdiv_ps = 0;
    double hpos_s = 0;
};

// start + k * step up to about end (all in s), at most `max_points`, at least
// 2. A step that is zero, negative or not a number is refused silently.
PowerUserAxis power_user_axis(double start_s, double end_s, double step_s, int max_points);

}  // namespace zn
