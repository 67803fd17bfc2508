#pragma once
// Voltage histograms of the strip beside the plot area, and the halving that
// keeps them to about 1000 time points.

#include <functional>
#include <span>
#include <vector>

namespace zn {

inline constexpr int N_HIST = 256;

// Indices 0, 2, 4, ... repeatedly while more than 1000 remain.
std::vector<std::size_t> halved_indices(std::size_t count);

// A vector trace's histogram over [lo, hi]: each segment between consecutive
// values spreads 1 / max(length, bin width) over the bins whose centres it
// covers, or gives it to the nearest bin. NaN pairs are skipped. Not normalised.
std::vector<double> vector_histogram(std::span<const double> values, double lo, double hi);

// The 257 bin edges over [lo, hi].
std::vector<double> bin_edges(double lo, double hi);

// One time point's CDF (first n voltages and values) interpolated at the
// edges (clamped) and added into `summed`.
void add_cdf_at_edges(std::span<const double> v, std::span<const double> cdf, std::span<const double> edges,
                      std::vector<double>& summed);

// Bin values from summed edge CDFs: differences of neighbouring edges.
std::vector<double> bins_from_edges(const std::vector<double>& summed);

// Scaled to a maximum of 1 (by at least 0.001) and stored as 255.9 x value bytes.
std::vector<unsigned char> histogram_bytes(const std::vector<double>& bins);

}  // namespace zn
