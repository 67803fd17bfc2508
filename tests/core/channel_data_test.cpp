#include "core/channel_data.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zn {
namespace {

TEST(MinMaxHold, StartsAfterTwoSweepsAndRestartsOnANewAxis) {
    std::optional<MinMaxState> state;
    ChannelData d{{0, 1, 2}, {1.0, 2.0, NAN}, nullptr};
    update_minmax(state, true, d, 0);  // not yet two sweeps: follows the data
    d.values = {0.5, 3.0, 4.0};
    update_minmax(state, true, d, 1);
    ASSERT_TRUE(state);
    EXPECT_EQ(state->min, (std::vector<double>{0.5, 3.0, 4.0}));
    d.values = {0.7, 2.5, NAN};
    update_minmax(state, true, d, 2);
    EXPECT_EQ(state->min, (std::vector<double>{0.5, 2.5, 4.0}));  // NaN yields the other side
    EXPECT_EQ(state->max, (std::vector<double>{0.7, 3.0, 4.0}));
    d.times = {0, 1, 2.1};  // the axis moved
    update_minmax(state, true, d, 3);
    EXPECT_FALSE(state);
    update_minmax(state, true, d, 3);
    EXPECT_TRUE(state);
    update_minmax(state, false, d, 3);
    EXPECT_FALSE(state);
}

TEST(Remap, MultiValuedReferenceOnAnotherAxis) {
    // Stored 10 .. 20 ns, two query points each: a step at 0.1 * t volts.
    MultiValuedData stored;
    stored.columns = 2;
    std::vector<double> times;
    for (int j = 0; j <= 10; ++j) {
        const double t = 10 + j;
        times.push_back(t);
        stored.n.push_back(2);
        stored.v.insert(stored.v.end(), {0.1 * t - 0.01, 0.1 * t + 0.01});
        stored.cdf.insert(stored.cdf.end(), {0.0, 1.0});
    }
    std::vector<double> ts;
    for (int i = 0; i <= 30; ++i) ts.push_back(i);
    const MultivalRecord r = remap_multivalued(times, stored, ts, 0, true);
    ASSERT_EQ(r.N, 31u);
    EXPECT_EQ(r.n[9], 0);
    EXPECT_EQ(r.n[10], 2);
    EXPECT_EQ(r.n[20], 2);
    EXPECT_EQ(r.n[21], 0);
    EXPECT_DOUBLE_EQ(r.v_row(15)[0], 1.49);
    EXPECT_EQ(r.v_row(15)[2], 0.0);  // zero-filled beyond the stored columns
    EXPECT_NEAR((*r.trace)[15], 1.5, 1e-12);
    EXPECT_NEAR(r.x_moment[15], 1.5, 1e-12);  // mean of a uniform step
    EXPECT_NEAR(r.trace95[15], 1.509, 1e-12);
    EXPECT_EQ(r.trace05[25], 0.0);  // no data there
    EXPECT_EQ(r.flag, std::optional<bool>(true));

    // A shift of +2 ns moves the stored span to 8 .. 18 ns.
    const MultivalRecord s = remap_multivalued(times, stored, ts, 2e-9, false);
    EXPECT_EQ(s.n[8], 2);
    EXPECT_EQ(s.n[19], 0);
    EXPECT_DOUBLE_EQ(s.v_row(8)[0], 0.99);

    MultiValuedData empty = stored;
    std::fill(empty.n.begin(), empty.n.end(), 0);
    EXPECT_THROW(remap_multivalued(times, empty, ts, 0, false), std::runtime_error);
}

}  // namespace
}  // namespace zn
