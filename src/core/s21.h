#pragma once
// Transmission coefficients over frequency: a table of complex S21 values at
// ascending frequencies, read between and beyond its points.

#include <complex>
#include <span>
#include <vector>

namespace zn {

struct S21Table {
    std::vector<double> freq_ghz;  // ascending
    std::vector<std::complex<double>> values;

    bool operator==(const S21Table&) const = default;
};

// The table at every frequency of an ascending `at` (GHz): real and imaginary
// parts interpolated linearly, the first and last value outside the table.
void interpolate_s21(const S21Table& table, std::span<const double> at, std::span<std::complex<double>> out);

// The phase of consecutive values made continuous: every step of pi or more
// between neighbours is brought into [-pi, pi] by whole turns.
std::vector<double> unwrapped_phase(std::span<const std::complex<double>> values);

// S21 without the straight line that fits its unwrapped phase best (least
// squares over frequency), i.e. without the measured path's pure delay; the
// phase at zero frequency and the magnitudes are kept.
S21Table without_linear_phase(S21Table table);

}  // namespace zn
