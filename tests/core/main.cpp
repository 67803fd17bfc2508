// The engine tests start real sampler processes from this executable, so its
// entry recognises a sampler start first, like the program's does.
#include "backend/sampler.h"

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    if (auto code = zn::backend::sampler_entry(argc, argv)) return *code;
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
