/*
 * Reduces a series of numbers to statistics, moving averages and histograms, works out plot edges
 * and grid steps, and writes timed values as CSV. The functions keep no state between calls. Both
 * grid functions take their step from ceil125, and history_csv takes its times from
 * local_timestamp. An empty series is a normal input, answered with nullopt, an empty vector, zero
 * counts or a lone header line.
 */
#include "measurements/history.h"

#include "core/numeric.h"

#include <algorithm>
#include <cmath>
#include <ctime>

namespace zn::meas {

std::optional<HistoryStats> history_stats(std::span<const double> values) {
    if (values.empty()) return std::nullopt;
    HistoryStats s;
    s.count = values.size();
    s.last = values.back();
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    s.min = *lo;
    s.max = *hi;
    s.peak_to_peak = s.max - s.min;
    double sum = 0;
    for (double v : values) sum += v;
    s.mean = sum / static_cast<double>(s.count);
    double squares = 0;
    for (double v : values) squares += (v - s.mean) * (v - s.mean);
    // stdev divides by the count, sample_stdev by one less, which is why the latter needs two
    // values. For 1 and 3 they are 1 and about 1.414.
    s.stdev = std::sqrt(squares / static_cast<double>(s.count));
    if (s.count >= 2) s.sample_stdev = std::sqrt(squares / static_cast<double>(s.count - 1));
    // The percentile calls work in place, so they get a copy and the caller's time order is kept.
    std::vector<double> sorted(values.begin(), values.end());
    s.median = percentile_inplace(sorted, 50);
    s.q1 = percentile_inplace(sorted, 25);
    s.q3 = percentile_inplace(sorted, 75);
    s.iqr = s.q3 - s.q1;
    return s;
}

// Rounds up to 1, 2 or 5 times a power of ten, and never below 1. For 30 the decade is 10, and 10
// and 20 are too small, so the result is 50; 7 passes 5 and moves on to 10.
double ceil125(double n) {
    // Written as a negation so that NaN also gives 1.
    if (!(n > 1)) return 1;
    double decade = std::pow(10.0, std::floor(std::log10(n)));
    for (int guard = 0; guard < 4; ++guard, decade *= 10)
        for (double step : {1.0, 2.0, 5.0})
            if (step * decade >= n) return step * decade;
    return 10 * decade;
}

std::vector<double> moving_average(std::span<const double> values, std::size_t n) {
    if (n == 0 || values.size() < n) return {};
    std::vector<double> out;
    out.reserve(values.size() - n + 1);
    // Only full windows count: 1, 2, 3, 4 with n = 2 gives 1.5, 2.5, 3.5. Each window is summed
    // afresh, so rounding errors do not build up along the series.
    for (std::size_t i = 0; i + n <= values.size(); ++i) {
        double sum = 0;
        for (std::size_t k = i; k < i + n; ++k) sum += values[k];
        out.push_back(sum / static_cast<double>(n));
    }
    return out;
}

Histogram histogram(std::span<const double> values, int bins) {
    Histogram h;
    bins = std::max(bins, 1);
    h.counts.assign(static_cast<std::size_t>(bins), 0);
    if (values.empty()) return h;
    const auto [lo, hi] = std::minmax_element(values.begin(), values.end());
    h.lo = *lo;
    h.hi = *hi;
    // Equal values would give bins of zero width and a division by zero. Widened, a series of 3s
    // spans 2.5 to 3.5, and with four bins it lands in bin 2.
    if (h.lo == h.hi) {
        h.lo -= 0.5;
        h.hi += 0.5;
    }
    const double width = (h.hi - h.lo) / bins;
    for (double v : values) {
        // The last bin holds its right edge.
        const auto k = std::clamp(static_cast<long>(std::floor((v - h.lo) / width)), 0L, static_cast<long>(bins - 1));
        ++h.counts[static_cast<std::size_t>(k)];
    }
    return h;
}

PlotGeometry get_bounds(int w, int h, int nw, int nh, std::array<double, 2> margin, std::array<double, 2> shift) {
    PlotGeometry g;
    g.raw_dim = {w, h};
    g.nw = nw;
    g.nh = nh;
    // Cell sizes stay fractional and ignore the shift, which moves only the edges. With w = 400, a
    // margin of 20 and four columns, a cell is 90 wide between edges 20 and 380.
    g.dw = (w - 2 * margin[0]) / nw;
    g.dh = (h - 2 * margin[1]) / nh;
    g.l = static_cast<int>(round_half_even_ll(margin[0] + shift[0]));
    g.r = static_cast<int>(round_half_even_ll(w - margin[0] + shift[0]));
    g.t = static_cast<int>(round_half_even_ll(margin[1] + shift[1]));
    g.b = static_cast<int>(round_half_even_ll(h - margin[1] + shift[1]));
    return g;
}

SeriesGrid series_grid(std::size_t m, int w, int h) {
    SeriesGrid g;
    const double span = static_cast<double>(m > 0 ? m - 1 : 0);
    // Keeps columns at least about 60 pixels wide: 101 points over 500 pixels need 12 steps per
    // column, rounded up to 20, which makes 5 columns.
    g.per_column = ceil125(60 * span / w);
    g.columns = std::max(1, static_cast<int>(span / g.per_column + 0.999));
    g.rows = std::max(1, h / 60);
    return g;
}

SeriesGrid histogram_grid(int largest_count, int w, int h) {
    SeriesGrid g;
    // Same scheme with rows of at least about 40 pixels: a count of 35 over 200 pixels needs 7,
    // rounded up to 10, and 3.5 rows become 4.
    g.per_column = ceil125(40.0 * largest_count / h);
    g.rows = std::max(1, static_cast<int>(largest_count / g.per_column + 0.999));
    g.columns = std::max(1, w / 120);
    return g;
}

std::string local_timestamp(std::chrono::system_clock::time_point t) {
    const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
    auto micros = std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count() % 1000000;
    std::tm local{};
    localtime_r(&seconds, &local);
    if (micros < 0) micros += 1000000;
    char buf[48];
    const std::size_t n = std::strftime(buf, sizeof buf, "%F %T", &local);
    std::snprintf(buf + n, sizeof buf - n, ".%06lld", static_cast<long long>(micros));
    return buf;
}

std::string history_csv(const std::string& title,
                        std::span<const std::pair<std::chrono::system_clock::time_point, double>> values) {
    std::string out = "Timestamp," + title + "\n";
    for (const auto& [when, v] : values) out += local_timestamp(when) + "," + shortest_text(v) + "\n";
    return out;
}

}  // namespace zn::meas
