// Two-port Touchstone files as published by other projects (tests/data/touchstone).
#include "core/touchstone.h"

#include <gtest/gtest.h>

namespace zn {
namespace {

// Built from the ZN_TEST_DATA macro, which the build must define as the path of the test data
// folder.
const std::filesystem::path DATA = std::filesystem::path(ZN_TEST_DATA) / "touchstone";

TEST(Touchstone, RealFilesInEveryFormatAndUnit) {
    // Expected values read with numpy from the same files.
    struct Case {
        const char* file;
        std::size_t points;
        double first_ghz, last_ghz;
        std::complex<double> first_s21, last_s21;
    };
    const Case cases[] = {
        {"tlinp.s2p",
         201,
         0.01,
         1.0,
         {0.998876460480931, -0.028586083942612552},
         {-0.917620459835821, -0.3254437275585418}},  // MHz, dB
        {"hfss_twoport.s2p",
         101,
         75,
         110,
         {-0.31126622916633645, -0.9335563709658212},
         {-0.9340520563552533, -0.2953176335003735}},  // GHz, MA, CR LF, comments between rows
        {"DUT.s2p",
         91,
         1,
         10,
         {-0.087049818335425, -4.506438069639975e-05},
         {-0.07526805701068744, 2.1213191775674142e-05}},  // no option line: GHz, MA; negative magnitudes
        {"Line_4909_WR15_20180313_001.s2p", 251, 50, 75, {0.02821, 0.3567}, {0.3227, -0.2731}},  // Hz, RI
    };
    // The callback is counted to show that the loader reports at least as many lines as there are
    // data rows. Frequencies come back in GHz whatever unit the file uses, so 10 MHz is expected
    // as 0.01.
    for (const Case& c : cases) {
        int echoed = 0;
        const TwoPort t = load_s2p(DATA / c.file, [&](std::string_view) { ++echoed; });
        ASSERT_EQ(t.freq_ghz.size(), c.points) << c.file;
        EXPECT_EQ(t.s21.size(), c.points);
        EXPECT_NEAR(t.freq_ghz.front(), c.first_ghz, 1e-12) << c.file;
        EXPECT_NEAR(t.freq_ghz.back(), c.last_ghz, 1e-9) << c.file;
        // The magnitude of the complex difference bounds the real and the imaginary error with one
        // check.
        EXPECT_NEAR(std::abs(t.s21.front() - c.first_s21), 0, 1e-12) << c.file;
        EXPECT_NEAR(std::abs(t.s21.back() - c.last_s21), 0, 1e-12) << c.file;
        EXPECT_GE(echoed, static_cast<int>(c.points)) << c.file;
    }
}

TEST(Touchstone, MalformedFilesFail) {
    // Cases without an option line fall back on GHz and magnitude with angle, so they fail because
    // of their rows and not because the line is missing.
    const char* const cases[] = {
        "# THz S MA R 50\n1 0 0 0 0 0 0 0 0\n",  // unknown unit
        "# GHz Y MA R 50\n1 0 0 0 0 0 0 0 0\n",  // not S-parameters
        "# GHz S XY R 50\n1 0 0 0 0 0 0 0 0\n",  // unknown format
        "# GHz S\n1 0 0 0 0 0 0 0 0\n",          // incomplete option line
        "1 0 0 0 0 0 0 0 0\n2 0 0 0 0 0 0 0\n",  // rows of different lengths
        "1 0 0 0\n",                             // no S21
        "1 0 0 abc 0 0 0 0 0\n",                 // not a number
        "1 0 0 nan 0 0 0 0 0\n",                 // not a finite number
        "! only a comment\n\n",                  // no data
    };
    for (const char* text : cases) EXPECT_THROW(parse_s2p(text), TouchstoneError) << text;
    EXPECT_THROW(load_s2p(DATA / "missing.s2p"), TouchstoneError);
}

TEST(Touchstone, RowsThatCannotBeInterpolatedAreRefusedByLine) {
    struct Case {
        const char* text;
        const char* message;
    };
    // Line numbers count blank and comment lines too, so they match what an editor shows: the 0.5
    // row is the third line although it is the second row. Equal frequencies are refused like
    // falling ones, since two points at one frequency leave no interval to interpolate over. The
    // stray "x" is counted as a tenth field before it is read as a number.
    const Case cases[] = {
        {"# GHz S MA\n1 0 0 1 0\n", "line 2: 5 numbers where a two-port row has 9"},
        {"1 0 0 1 0 0 0 0 0\n! c\n0.5 0 0 1 0 0 0 0 0\n", "line 3: frequency \"0.5\" is not above the one before"},
        {"1 0 0 1 0 0 0 0 0\n1 0 0 1 0 0 0 0 0\n", "line 2: frequency \"1\" is not above the one before"},
        {"-1 0 0 1 0 0 0 0 0\n", "line 1: negative frequency \"-1\""},
        {"\n\n1 0 0 1 0 0 0 0 0 x\n", "line 3: 10 numbers where a two-port row has 9"},
    };
    for (const Case& c : cases) {
        try {
            parse_s2p(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const TouchstoneError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
}

TEST(Touchstone, CommentsMayFollowDataOnALine) {
    // A row holds the frequency and then S11, S21, S12 and S22 as pairs, so S21 is the fourth and
    // fifth number. In the second row 100 MHz becomes 0.1 GHz and the pair 0.5 0.5 is taken as
    // real and imaginary part. A frequency of 0 is accepted; negative ones are not.
    const TwoPort t = parse_s2p("# MHz S RI ! options\n0 0 0 1 0 0 0 0 0 ! dc\n100 0 0 0.5 0.5 0 0 0 0\n");
    ASSERT_EQ(t.freq_ghz.size(), 2u);
    EXPECT_DOUBLE_EQ(t.freq_ghz[1], 0.1);
    EXPECT_EQ(t.s21[1], std::complex<double>(0.5, 0.5));
}

}  // namespace
}  // namespace zn
