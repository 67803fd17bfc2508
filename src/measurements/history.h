#pragma once
// What the statistics window and the history plot compute from an entry's
// sweep history: the column statistics, the 1-2-5 steps and moving average,
// the histogram, the plot's geometry, and the CSV history file.

#include <array>
#include <chrono>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace zn::meas {

struct HistoryStats {
    std::size_t count = 0;
    double last = 0, min = 0, max = 0, mean = 0, stdev = 0, peak_to_peak = 0;
    std::optional<double> sample_stdev;  // two values or more
    double median = 0, q1 = 0, q3 = 0, iqr = 0;
};

// Statistics of a non-empty history (population and sample deviations,
// percentiles by linear interpolation between order statistics); nothing for
// an empty one.
std::optional<HistoryStats> history_stats(std::span<const double> values);

// The smallest of 1, 2, 5, 10, 20, 50, ... that is at least n (1 for n <= 1).
double ceil125(double n);

// The means of every run of n consecutive values (size - n + 1 of them).
std::vector<double> moving_average(std::span<const double> values, std::size_t n);

// Counts in `bins` equal-width bins from the smallest to the largest value;
// all values equal: a span of one unit centred on them. Returns the counts
// and the outer edges.
struct Histogram {
    std::vector<int> counts;
    double lo = 0, hi = 0;
};
Histogram histogram(std::span<const double> values, int bins);

// Where a plot's grid lies in an image of w x h pixels with nw columns and
// nh rows.
struct PlotGeometry {
    std::array<int, 2> raw_dim{};
    double dw = 0, dh = 0;  // column width, row height
    int l = 0, r = 0, t = 0, b = 0;
    int nw = 0, nh = 0;
};
PlotGeometry get_bounds(int w, int h, int nw, int nh, std::array<double, 2> margin = {80, 60},
                        std::array<double, 2> shift = {20, -8});

// The series plot's grid for m values in a w x h image: sweeps per column,
// columns and rows.
struct SeriesGrid {
    double per_column = 1;
    int columns = 1, rows = 1;
};
SeriesGrid series_grid(std::size_t m, int w, int h);
// The histogram's grid: counts per row, rows and columns.
SeriesGrid histogram_grid(int largest_count, int w, int h);

// The history as CSV: "Timestamp,<title>" then one line per value, the
// local time as "%F %T.%f" and the shortest round-trip value, lines ended
// by "\n".
std::string history_csv(const std::string& title,
                        std::span<const std::pair<std::chrono::system_clock::time_point, double>> values);
// "2024-03-05 14:07:09.123456" in local time.
std::string local_timestamp(std::chrono::system_clock::time_point t);

}  // namespace zn::meas
