/*
 * Checks that the parallel loop calls its function once per index and hands an exception from one
 * piece to the caller.
 */
#include "core/parallel.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <vector>

namespace zn {
namespace {

TEST(ParallelWork, EveryIndexRunsOnceAndAFailureReachesTheCaller) {
    for (std::size_t n : {0u, 1u, 2u, 3u, 17u, 200u}) {
        // The counters are atomic because pieces may run on several threads at once.
        std::vector<std::atomic<int>> runs(n);
        for_each_index_parallel(n, [&](std::size_t i) { ++runs[i]; });
        for (std::size_t i = 0; i < n; ++i) EXPECT_EQ(runs[i], 1) << n << " " << i;
    }
    EXPECT_THROW(for_each_index_parallel(9,
                                         [&](std::size_t i) {
                                             if (i == 5) throw std::runtime_error("piece 5");
                                         }),
                 std::runtime_error);
    EXPECT_GE(usable_cores(), 1u);
}

}  // namespace
}  // namespace zn
