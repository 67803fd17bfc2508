// Application-layer tests: the session and its models with no widget and
// no display, as `zentrel capture` and the remote server use them. Like the
// program, the executable doubles as the sampler process.
#include "backend/sampler.h"
#include "core/log.h"

#include <gtest/gtest.h>
#include <QCoreApplication>

int main(int argc, char** argv) {
    zn::ignore_broken_pipes();
    if (auto code = zn::backend::sampler_entry(argc, argv)) return *code;
    ::testing::InitGoogleTest(&argc, argv);
    int qargc = 1;
    QCoreApplication app(qargc, argv);
    return RUN_ALL_TESTS();
}
