// GUI tests run inside one QApplication, from the build directory where the
// program's run-time data (icons, fonts, shaders) lies. Like the program, the
// executable doubles as the sampler process.
#include "backend/sampler.h"
#include "core/log.h"
#include "gui/safe_application.h"

#include <gtest/gtest.h>
#include <QApplication>

int main(int argc, char** argv) {
    zn::ignore_broken_pipes();
    if (auto code = zn::backend::sampler_entry(argc, argv)) return *code;
    ::testing::InitGoogleTest(&argc, argv);
    // Listing the tests (done at build time) needs no display.
    if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
    zn::gui::SafeApplication app(argc, argv);  // the program's own application class
    return RUN_ALL_TESTS();
}
