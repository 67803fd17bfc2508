#include "core/histogram.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numeric>

namespace zn {
namespace {

TEST(VectorHistogram, SegmentsSpreadOverTheBinsTheyCross) {
    // Window 0..2.56 V: bin width 0.01, centres at 0.005 + 0.01 k.
    const double dx = 0.01;
    {
        // From 0.100 to 0.120: centres 0.105 and 0.115 lie in [p, q).
        const auto bins = vector_histogram(std::vector<double>{0.100, 0.120}, 0, 2.56);
        EXPECT_DOUBLE_EQ(bins[10], 1 / 0.02);
        EXPECT_DOUBLE_EQ(bins[11], 1 / 0.02);
        EXPECT_DOUBLE_EQ(std::accumulate(bins.begin(), bins.end(), 0.0), 2 / 0.02);
    }
    {
        // Inside one bin, covering no centre: the nearest bin gets 1 / dx.
        const auto bins = vector_histogram(std::vector<double>{0.101, 0.103}, 0, 2.56);
        EXPECT_DOUBLE_EQ(bins[10], 1 / dx);
        EXPECT_DOUBLE_EQ(std::accumulate(bins.begin(), bins.end(), 0.0), 1 / dx);
    }
    {
        // Outside the window: piled into the outermost bins; NaN pairs skipped.
        const auto bins = vector_histogram(std::vector<double>{5.0, 5.1, NAN, -3.0, -3.2}, 0, 2.56);
        EXPECT_GT(bins[255], 0);
        EXPECT_GT(bins[0], 0);
        EXPECT_DOUBLE_EQ(std::accumulate(bins.begin() + 1, bins.end() - 1, 0.0), 0.0);
    }
}

TEST(DensityHistogram, SummedCdfDifferencesAndHalving) {
    std::vector<double> summed;
    const auto edges = bin_edges(-1, 1);
    // A uniform distribution over the middle half of the window.
    add_cdf_at_edges(std::vector<double>{-0.5, 0.5}, std::vector<double>{0.0, 1.0}, edges, summed);
    add_cdf_at_edges(std::vector<double>{-0.5, 0.5}, std::vector<double>{0.0, 1.0}, edges, summed);
    const auto bins = bins_from_edges(summed);
    EXPECT_NEAR(std::accumulate(bins.begin(), bins.end(), 0.0), 2.0, 1e-12);
    EXPECT_EQ(bins[10], 0.0);
    EXPECT_NEAR(bins[128], 2.0 / 128, 1e-12);
    const auto bytes = histogram_bytes(bins);
    EXPECT_EQ(bytes[128], 255);
    EXPECT_EQ(bytes[0], 0);
    EXPECT_EQ(histogram_bytes(std::vector<double>(4, 0.0)), std::vector<unsigned char>(4, 0));

    EXPECT_EQ(halved_indices(1000).size(), 1000u);
    const auto h = halved_indices(3072);  // 3072 -> 1536 -> 768
    ASSERT_EQ(h.size(), 768u);
    EXPECT_EQ(h[1], 4u);
}

}  // namespace
}  // namespace zn
