/*
 * Fills a two-entry cache and follows which key survives each insertion, then checks when
 * get_or_make runs its factory.
 */
#include "core/lru_cache.h"

#include <gtest/gtest.h>

#include <string>

namespace zn {
namespace {

TEST(LruCache, DropsTheLeastRecentlyUsedEntry) {
    LruCache<int, std::string> cache(2);
    cache.insert(1, "a");
    cache.insert(2, "b");
    ASSERT_NE(cache.find(1), nullptr);  // 1 is now the most recent
    cache.insert(3, "c");               // evicts 2
    EXPECT_EQ(cache.find(2), nullptr);
    ASSERT_NE(cache.find(1), nullptr);
    EXPECT_EQ(*cache.find(1), "a");
    EXPECT_EQ(*cache.find(3), "c");
    EXPECT_EQ(cache.size(), 2u);

    // Counts factory runs: key 3 is cached, so made stays 0; key 4 is missing, so it becomes 1.
    int made = 0;
    auto make = [&] {
        ++made;
        return std::string("x");
    };
    cache.get_or_make(3, make);
    EXPECT_EQ(made, 0);
    cache.get_or_make(4, make);
    EXPECT_EQ(made, 1);
    EXPECT_EQ(cache.size(), 2u);
}

}  // namespace
}  // namespace zn
