/*
 * Checks that data_directory drops the file name, and inside an application bundle swaps
 * Frameworks for the sibling Resources folder.
 */
#include "core/paths.h"

#include <gtest/gtest.h>

namespace zn {
namespace {

TEST(DataDirectory, IsTheStartupFilesFolderOrTheBundleResources) {
    EXPECT_EQ(data_directory("/opt/zentrel/zentrel"), "/opt/zentrel");
    EXPECT_EQ(data_directory("/Applications/Zentrel.app/Contents/Frameworks/zentrel"),
              "/Applications/Zentrel.app/Contents/Resources");
}

}  // namespace
}  // namespace zn
