// The engine tests start real sampler processes from this executable, so its
// entry recognises a sampler start first, like the program's does.
#include "backend/sampler.h"
#include "core/log.h"

#include <gtest/gtest.h>
#include <QCoreApplication>

int main(int argc, char** argv) {
    zn::ignore_broken_pipes();
    if (auto code = zn::backend::sampler_entry(argc, argv)) return *code;
    ::testing::InitGoogleTest(&argc, argv);
    // The serial port classes want an application object, as in the sampler.
    int qargc = 1;
    QCoreApplication app(qargc, argv);
    return RUN_ALL_TESTS();
}
