#pragma once
// Rounding, number text, clamped interpolation and percentiles, each done
// once here so every readout, file and instrument command agrees.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace zn {

// Nearest integer, halves to even (2.5 -> 2, 3.5 -> 4, -0.5 -> -0).
double round_half_even(double x);
// The same as an integer. Saturates at the ends of long long and gives 0 for
// NaN, so it is defined for any input; numbers from outside go through
// checked_integer instead, which refuses what does not fit.
long long round_half_even_ll(double x);

// The same as an int (pixel positions), saturating at the ends of int.
int round_half_even_int(double x);

// Halves upward: add 0.5 and drop the fraction (saturating like above).
long long round_half_up_ll(double x);

// The nearest integer (halves to even) of a number read from outside, or
// nothing when it is not finite or lies outside [lo, hi].
std::optional<long long> checked_integer(double x, long long lo, long long hi);

// Fixed-point text with exactly `decimals` decimals: the decimal text nearest
// to the exact binary value, exact ties to the even digit. ASCII '-' sign.
std::string fixed_text(double value, int decimals);
// A trigger rate given in millions per second: "20.00 Mtrig/s", "3.50 ktrig/s".
std::string trigger_rate_text(double mtrig_per_s);
// A count in words up to fourteen ("zero", "three"), in digits beyond.
std::string format_english(int n);

// Shortest text that reads back to the same double; positional for decimal
// exponents -4..15, exponent form otherwise ("1e-05", "1.5e+16"); "nan",
// "inf", "-inf". With float_suffix, whole numbers get a trailing ".0".
std::string shortest_text(double value, bool float_suffix = false);

// The same text written to `out`, which has room for SHORTEST_MAX chars;
// returns the end of what was written. No allocation: for bulk writers.
inline constexpr std::size_t SHORTEST_MAX = 40;
char* shortest_chars(char* out, double value, bool float_suffix = false);

// Linear interpolation with clamped ends; xs ascend. A NaN argument gives
// NaN; NaN inside the tables never makes it read outside them (the segment
// that holds one gives NaN).
double interp(double x, std::span<const double> xs, std::span<const double> ys);

// interp() with its segment searched outward from `near`, the segment of a
// neighbouring lookup (a close one costs a few reads instead of a binary
// search's scattered ones); `near` is left at the segment read this time.
// The result is interp()'s, whatever `near` holds.
double interp_near(double x, std::span<const double> xs, std::span<const double> ys, std::size_t& near);

// The segment [j - 1, j] that interp() reads x from when xs[0] < x < xs[n - 1]
// (n = xs.size() >= 2): the first inner entry above x, or n - 1. Searched
// outward from `near` as interp_near() does.
std::size_t segment_near(double x, std::span<const double> xs, std::size_t near);

// interp() at every point of an ascending `at`, in one walk: out[i] = interp(at[i], xs, ys).
void interp_sorted(std::span<const double> at, std::span<const double> xs, std::span<const double> ys,
                   std::span<double> out);

// The voltage at which a measured CDF reaches level q: the first query point
// whose CDF value is at least q, interpolated linearly from its left
// neighbour; on a flat stretch at exactly q that is the stretch's lowest
// voltage, at every level alike. Below the first value the first voltage,
// never reaching q the last one. NaN CDF values count as not reaching q;
// NaN for a NaN level or an empty table.
double cdf_quantile(double q, std::span<const double> cdf, std::span<const double> volts);

// cdf_quantile at several ascending levels in one walk over the table:
// out[k] = cdf_quantile(levels[k], cdf, volts).
void cdf_quantiles(std::span<const double> levels, std::span<const double> cdf, std::span<const double> volts,
                   std::span<double> out);

// Percentile p in [0, 100] with linear interpolation between order
// statistics. The values are copied and sorted; NaN for an empty input or
// when any value is NaN.
double percentile(std::span<const double> values, double p);

// Same, sorting the caller's buffer in place (no allocation).
double percentile_inplace(std::span<double> values, double p);

// The standard normal distribution's quantile: the x with Phi(x) = p, for
// 0 < p < 1 (-inf at 0, +inf at 1, NaN outside). Full double precision.
double normal_quantile(double p);
// The same to a relative 1.2e-9 at a third of the cost: for interpolating
// on the normal-quantile scale, where that is far below any reading's noise.
double normal_quantile_rough(double p);
// Phi(z), its complement and its density; Phi is exactly 0 and 1 beyond
// 8.3 (where it is below 1e-16), without a call.
double normal_cdf(double z);
double normal_sf(double z);
double normal_pdf(double z);

}  // namespace zn
