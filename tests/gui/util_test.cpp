#include "gui/util.h"

#include "core/numeric.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace zn::gui {
namespace {

// The space after the number stays even without a prefix, and the sign is the typographic minus,
// not a hyphen. A value just short of the next prefix moves up to it: 0.9999995 gives "1 ", while
// 0.9999989 stays "999.9989 m". The sign also survives rounding to zero, as in "−0 ".
TEST(FormatValue, PrefixesDecimalsAndMinusSign) {
    struct Case {
        double value;
        bool prefix;
        int max_precision;
        const char* text;
    };
    const Case cases[] = {
        {1.5e-8, true, 9999, "15 n"},
        {-2.5e-9, true, 9999, "−2.5 n"},
        {0, true, 9999, "0 "},
        {1e-16, false, 3, "0 "},
        {123.456789, true, 9999, "123.4568 "},
        {123.456789, true, 4, "123.457 "},
        {0.125, true, 9999, "125 m"},
        {0.125, false, 9999, "0.125 "},
        {999.9999e-9, true, 9999, "1 μ"},
        {12345678, true, 9999, "12.3457 M"},
        {1e15, true, 9999, "1000 T"},
        {-0.0004, true, 9999, "−400 μ"},
        {3.3333333, true, 3, "3.33 "},
        // Around the thresholds.
        {1e-15, true, 9999, "1 f"},
        {0.9999995, true, 9999, "1 "},
        {0.9999989, true, 9999, "999.9989 m"},
        {-2.5e-9, false, 9999, "−0 "},
        {2.5e-9, false, 9999, "0 "},
        {2e-6, true, 9999, "2 μ"},  // never "u"
        // Beyond six digits of the largest prefix: exponent form, so a label
        // never grows past its slot.
        {1e17, true, 9999, "100000 T"},
        {1e18, true, 9999, "1e18 "},
        {-1e30, true, 9999, "−1e30 "},
        {1.23456789e20, true, 9999, "1.2346e20 "},
        {-1e308, true, 3, "−1e308 "},
        {12345678, false, 9999, "1.2346e7 "},
        {INFINITY, true, 9999, "inf "},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(format_value(c.value, c.prefix, c.max_precision), c.text) << c.value;
    }
}

TEST(FormatValue, FormatFloatStopsAtFourDecimalsAndTiesToEven) {
    EXPECT_EQ(_formatFloat(0.125, 3), "0.12");
    EXPECT_EQ(_formatFloat(1.0 / 3.0, 9999), "0.3333");
    EXPECT_EQ(_formatFloat(2.0, 2), "2");
    EXPECT_EQ(_formatFloat(0.25, 2), "0.2");  // one decimal at most, the tie goes to the even digit
}

// Thirteen grid labels around a centre, one division apart.
std::vector<double> grid(double centre, double step) {
    std::vector<double> values;
    for (int i = -6; i <= 6; ++i) values.push_back(centre + i * step);
    return values;
}

TEST(FormatSeries, NeighboursNeverReadTheSame) {
    struct Case {
        double centre, step;
        int max_precision;
        std::string first, middle, last;
        bool distinct;
    };
    const Case cases[] = {
        // Distinct in the usual form: unchanged.
        {0, 1e-9, 4, "−6 n", "0 ", "6 n", true},
        {20e-9, 1e-9, 4, "14 n", "20 n", "26 n", true},
        // 200 ms at 1 ns/div: six decimals of a millisecond tell them apart.
        {0.2, 1e-9, 4, "199.999994 m", "200.000000 m", "200.000006 m", true},
        // 1 s at 10 ps/div, next to the prefix change.
        {1.0, 1e-11, 4, "0.99999999994 ", "1.00000000000 ", "1.00000000006 ", true},
        // Steps finer than twelve decimals can hold stay as close as they get.
        {1e3, 1e-15, 4, "1.000000000000 k", "1.000000000000 k", "1.000000000000 k", false},
        // Exponent form cannot tell a volt from 1e30 V: left as it is.
        {-1e30, 1, 4, "−1e30 ", "−1e30 ", "−1e30 ", false},
    };
    for (const Case& c : cases) {
        const auto texts = format_series(grid(c.centre, c.step), true, c.max_precision);
        ASSERT_EQ(texts.size(), 13u);
        EXPECT_EQ(texts.front(), c.first) << c.centre;
        EXPECT_EQ(texts[6], c.middle) << c.centre;
        EXPECT_EQ(texts.back(), c.last) << c.centre;
        EXPECT_EQ(std::adjacent_find(texts.begin(), texts.end()) == texts.end(), c.distinct) << c.centre;
    }
}

// Rates come in millions per second: 0.0035 is 3500 per second, shown as 3.50 k, and 0.0005 is
// 500. 0.95 stays in millions although it is below 1.
TEST(TriggerRate, MillionsThousandsOrSingles) {
    const std::pair<double, const char*> cases[] = {{20, "20.00 Mtrig/s"},
                                                    {0.95, "0.95 Mtrig/s"},
                                                    {0.0035, "3.50 ktrig/s"},
                                                    {0.0005, "500.00 trig/s"},
                                                    {0, "0.00 trig/s"}};
    for (const auto& [rate, text] : cases) EXPECT_EQ(trigger_rate_text(rate), text) << rate;
}

// Both spellings of micro have the same multiplier, so their order decides which one a search from
// the front meets first. That fits 2e-6 being printed with "μ".
TEST(SiPrefixes, KeepTheirLookupOrder) {
    const auto& t = si_prefixes();
    ASSERT_EQ(t.size(), 11u);
    EXPECT_EQ(t[4].letter, "");
    EXPECT_EQ(t[6].letter, "μ");
    EXPECT_EQ(t[7].letter, "u");
    EXPECT_EQ(t[6].multiplier, t[7].multiplier);
    EXPECT_EQ(t.back().letter, "f");
}

// 24.5 goes down to 24 and 25.5 up to 26; rounding halves away from zero would give 25 for the
// first.
TEST(Font, PixelSizeRoundsHalfToEven) {
    EXPECT_EQ(font(24.5).pixelSize(), 24);
    EXPECT_EQ(font(25.5).pixelSize(), 26);
    EXPECT_TRUE(font(16, "Bold").isValid());
}

TEST(RenderText, CoverageImageAnchoredAtTheAscender) {
    const QImage h = render_text("H");
    ASSERT_FALSE(h.isNull());
    EXPECT_EQ(h.format(), QImage::Format_Grayscale8);
    // The box reaches from the ascender line down to the baseline for a capital.
    EXPECT_NEAR(h.height(), font(16).ascent(), 1.0);
    // The first flag starts true and is cleared by any inked pixel in the top row; the other two
    // start false and are set by a single matching pixel.
    bool top_row_empty = true, partial = false, full = false;
    for (int x = 0; x < h.width(); ++x) top_row_empty &= h.constScanLine(0)[x] == 0;
    for (int y = 0; y < h.height(); ++y)
        for (int x = 0; x < h.width(); ++x) {
            const int v = h.constScanLine(y)[x];
            partial |= v > 0 && v < 255;
            full |= v == 255;
        }
    EXPECT_TRUE(top_row_empty);  // the gap between ascender line and cap height
    EXPECT_TRUE(partial);        // anti-aliased edges
    EXPECT_TRUE(full);
    // A descender extends the box below the baseline.
    EXPECT_GT(render_text("Hg").height(), h.height());
}

TEST(RenderText, CachesByAllArgumentsAndScalesWithDpr) {
    const QImage a = render_text("12.5 ns", 1, 16);
    const QImage b = render_text("12.5 ns", 1, 16);
    // Copies of a QImage share their pixels until one is changed, and constBits() does not detach,
    // so equal addresses mean the second call drew nothing new.
    EXPECT_EQ(a.constBits(), b.constBits());             // the same shared image
    const QImage big = render_text("12.5 ns", 1.5, 16);  // pixel size 24
    EXPECT_NE(big.constBits(), a.constBits());
    // Glyph widths need not scale exactly, hence three pixels of tolerance.
    EXPECT_NEAR(big.width(), a.width() * 1.5, 3);
    EXPECT_NEAR(big.height(), font(24).ascent(), 1.0);
    EXPECT_NE(render_text("12.5 ns", 1, 16, "Bold").constBits(), a.constBits());
    // Empty text gives a null image whose width is 0, so layout code can add up widths without a
    // special case.
    EXPECT_TRUE(render_text("").isNull());
    EXPECT_EQ(render_text("").width(), 0);
}

}  // namespace
}  // namespace zn::gui
