/*
 * Checks the arithmetic behind a measurement's history: column statistics, rounded step sizes,
 * moving averages, histogram bins, plot grids and the CSV text. The tests pass small literal
 * inputs to free functions and compare the results with values that can be worked out by hand.
 * They share no state, so their order does not matter.
 */
#include "measurements/history.h"

#include <gtest/gtest.h>

#include <cmath>
#include <ctime>

namespace zn::meas {
namespace {

TEST(History, ColumnStatistics) {
    const std::vector<double> v{3, 1, 4, 2};  // 1, 2, 3, 4 in the order measured
    const auto s = history_stats(v);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->count, 4u);
    EXPECT_EQ(s->last, 2);
    EXPECT_EQ(s->min, 1);
    EXPECT_EQ(s->max, 4);
    EXPECT_EQ(s->peak_to_peak, 3);
    EXPECT_DOUBLE_EQ(s->mean, 2.5);
    // The squared deviations from 2.5 add up to 5: divided by n = 4 the root is 1.118, divided by
    // n - 1 = 3 it is 1.291.
    EXPECT_NEAR(s->stdev, 1.118034, 1e-6);
    ASSERT_TRUE(s->sample_stdev);
    EXPECT_NEAR(*s->sample_stdev, 1.290994, 1e-6);
    EXPECT_DOUBLE_EQ(s->median, 2.5);
    // Quartiles interpolate between sorted values: position 0.25 * 3 = 0.75 lies between 1 and 2,
    // giving 1.75.
    EXPECT_DOUBLE_EQ(s->q1, 1.75);
    EXPECT_DOUBLE_EQ(s->q3, 3.25);
    EXPECT_DOUBLE_EQ(s->iqr, 1.5);

    const std::vector<double> one{7};
    const auto single = history_stats(one);
    ASSERT_TRUE(single);
    // With one value n - 1 is 0, so the sample deviation is absent rather than a division by zero.
    EXPECT_FALSE(single->sample_stdev);
    EXPECT_EQ(single->stdev, 0);
    EXPECT_EQ(single->median, 7);
    EXPECT_FALSE(history_stats({}));
}

TEST(History, Ceil125AndMovingAverage) {
    // Rounds up to the next 1, 2 or 5 times a power of ten, and never below 1.
    const std::pair<double, double> cases[] = {{0.3, 1}, {1, 1},    {1.5, 2},   {3, 5},       {7, 10},
                                               {11, 20}, {60, 100}, {14.4, 20}, {1000, 1000}, {-4, 1}};
    for (const auto& [n, want] : cases) EXPECT_EQ(ceil125(n), want) << n;
    const std::vector<double> v{1, 2, 3, 4, 5, 6};
    EXPECT_EQ(moving_average(v, 1), v);
    // Only full windows count: 1..5 and 2..6 average to 3 and 4, and a window of 7 fits nowhere.
    EXPECT_EQ(moving_average(v, 5), (std::vector<double>{3, 4}));
    EXPECT_TRUE(moving_average(v, 7).empty());
}

TEST(History, HistogramAndGrids) {
    const std::vector<double> v{0, 1, 1, 2, 4};
    const Histogram h = histogram(v, 4);
    EXPECT_EQ(h.counts, (std::vector<int>{1, 2, 1, 1}));  // the largest value in the last bin
    EXPECT_EQ(h.lo, 0);
    EXPECT_EQ(h.hi, 4);
    const std::vector<double> flat{2, 2, 2};
    const Histogram f = histogram(flat, 3);
    // Equal values span no width, so the range is widened by 0.5 on each side.
    EXPECT_EQ(f.lo, 1.5);
    EXPECT_EQ(f.hi, 2.5);
    EXPECT_EQ(f.counts, (std::vector<int>{0, 3, 0}));

    // 121 values in a 500-pixel-wide image: 20 sweeps per column, 6 columns.
    const SeriesGrid s = series_grid(121, 500, 200);
    EXPECT_EQ(s.per_column, 20);
    // 121 values span 120 steps, and 120 / 20 = 6.
    EXPECT_EQ(s.columns, 6);
    EXPECT_EQ(s.rows, 3);
    const PlotGeometry g = get_bounds(500, 200, s.columns, s.rows);
    EXPECT_EQ(g.l, 100);
    EXPECT_EQ(g.r, 440);
    EXPECT_EQ(g.t, 52);
    EXPECT_EQ(g.b, 132);
    EXPECT_DOUBLE_EQ(g.dw * g.nw, g.r - g.l);
    EXPECT_DOUBLE_EQ(g.dh * g.nh, g.b - g.t);
    const SeriesGrid hg = histogram_grid(37, 500, 200);
    EXPECT_EQ(hg.per_column, 10);  // 40 * 37 / 200 = 7.4
    EXPECT_EQ(hg.rows, 4);
    EXPECT_EQ(hg.columns, 4);
}

TEST(History, CsvFile) {
    std::tm local{};
    local.tm_year = 124, local.tm_mon = 2, local.tm_mday = 5, local.tm_hour = 14, local.tm_min = 7, local.tm_sec = 9;
    // Lets mktime work out whether daylight saving applies, so the local time printed below
    // matches in any time zone.
    local.tm_isdst = -1;
    const auto when = std::chrono::system_clock::from_time_t(std::mktime(&local)) + std::chrono::microseconds(123456);
    const std::vector<std::pair<std::chrono::system_clock::time_point, double>> values{{when, 1e-9 / 3}, {when, 0.25}};
    const std::string csv = history_csv("Period on Channel 1 [s]", values);
    const std::string first = "Timestamp,Period on Channel 1 [s]\n2024-03-05 14:07:09.123456,";
    ASSERT_TRUE(csv.starts_with(first)) << csv;
    const std::size_t end = csv.find('\n', first.size());
    EXPECT_EQ(std::stod(csv.substr(first.size(), end - first.size())), 1e-9 / 3);  // reads back exactly
    EXPECT_EQ(csv.substr(end), "\n2024-03-05 14:07:09.123456,0.25\n");
}

}  // namespace
}  // namespace zn::meas
