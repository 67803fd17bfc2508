#pragma once
// The numeric words of the design, implemented once: rounding, number text,
// clamped interpolation and percentiles. Everything else calls these.

#include <span>
#include <string>
#include <vector>

namespace zn {

// "Nearest integer, halves to even" (2.5 -> 2, 3.5 -> 4, -0.5 -> -0).
double round_half_even(double x);
long long round_half_even_ll(double x);

// "Add 0.5 and drop the fraction".
long long round_half_up_ll(double x);

// Fixed-point text with exactly `decimals` decimals: the decimal text nearest
// to the exact binary value, exact ties to the even digit. ASCII '-' sign.
std::string fixed_text(double value, int decimals);

// Shortest text that reads back to the same double; positional for decimal
// exponents -4..15, exponent form otherwise ("1e-05", "1.5e+16"); "nan",
// "inf", "-inf". With float_suffix, whole numbers get a trailing ".0".
std::string shortest_text(double value, bool float_suffix = false);

// Linear interpolation with clamped ends; xs ascend.
double interp(double x, std::span<const double> xs, std::span<const double> ys);

// interp() at every point of an ascending `at`, in one walk: out[i] = interp(at[i], xs, ys).
void interp_sorted(std::span<const double> at, std::span<const double> xs, std::span<const double> ys,
                   std::span<double> out);

// Percentile p in [0, 100] with linear interpolation between order
// statistics. The values are copied and sorted; NaN for an empty input.
double percentile(std::span<const double> values, double p);

// Same, sorting the caller's buffer in place (no allocation).
double percentile_inplace(std::span<double> values, double p);

}  // namespace zn
