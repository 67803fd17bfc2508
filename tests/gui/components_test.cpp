#include "gui/components/unit_input.h"

#include <QElapsedTimer>
#include <QLineEdit>

#include "core/log.h"

#include <gtest/gtest.h>

#include <cmath>

namespace zn::gui {
namespace {

TEST(UnitInput, TypedTextBecomesValueAndShownText) {
    LogCapture log;
    struct Case {
        const char* typed;
        std::pair<double, double> bounds;
        const char* unit;
        double value;
        const char* shown;
    };
    const double inf = INFINITY;
    const Case cases[] = {
        {"100m", {-inf, inf}, "V", 0.1, "100 mV"},
        {"−0.5 V", {-inf, inf}, "V", -0.5, "−500 mV"},
        {"", {0.5, 2}, "V", 0.5, "500 mV"},       // empty is 0, clamped
        {"1e3", {-inf, inf}, "V", 1000, "1 kV"},  // exponents read as the program writes them
        {"1.2346e63 V", {-inf, inf}, "V", 1.2346e63, "1.2346e63 V"},
        {"−1e308 V", {-inf, inf}, "V", -1e308, "−1e308 V"},
        {"2.5e−3", {-inf, inf}, "V", 0.0025, "2.5 mV"},
        {"1e", {-inf, inf}, "V", 1, "1 V"},  // no digits after it: "e" is the suffix
        {"2k", {-inf, inf}, "V", 2000, "2 kV"},
        {"0", {0.001, 10000}, "V/div", 0.001, "1 mV/div"},
        {"5 mV", {-inf, inf}, "V", 0.005, "5 mV"},
        {"mV", {-inf, inf}, "V", 0, "0 V"},
        {"5.", {-inf, inf}, "V", 5, "5 V"},
        {"-.25", {-inf, inf}, "V", -0.25, "−250 mV"},
    };
    for (const Case& c : cases) {
        UnitInputOptions opt;
        opt.bounds = c.bounds;
        log.take();
        UnitInput input("Level", 1, c.unit, opt);
        input.deserialize(c.typed);
        log.take();
        EXPECT_DOUBLE_EQ(input.value(), c.value) << c.typed;
        EXPECT_EQ(input.box->text().toStdString(), c.shown) << c.typed;
    }
    // Default prefix and the parsing rules on their own.
    EXPECT_DOUBLE_EQ(*parse_unit_text("5", QChar('n')), 5e-9);
    EXPECT_DOUBLE_EQ(*parse_unit_text("5 K", std::nullopt), 5);  // "K" is no prefix
    EXPECT_DOUBLE_EQ(*parse_unit_text("3 μs", std::nullopt), 3e-6);
    for (const char* bad : {"1.2.3", "-", "1 2", "  "}) EXPECT_FALSE(parse_unit_text(bad, std::nullopt)) << bad;
}

// A value shown in exponent form (a document's 1e30 V) stays what it is
// when the focus passes through the field, and the text reads back as
// shown: the field once became 1 V ("1e30" read as 1) on leaving it.
TEST(UnitInput, AValueInExponentFormSurvivesTheFocusAndReadsBackAsShown) {
    LogCapture log;
    for (const double v : {1e30, -1e308, 1.2345678901234567e63, 12345678e20}) {
        UnitInputOptions opt;
        UnitInput input("Offset", 0, "V", opt);
        input.set_value(v);
        emit input.box->editingFinished();  // the focus leaves, nothing typed
        EXPECT_EQ(input.value(), v) << input.box->text().toStdString();
        const std::optional<double> back = parse_unit_text(input.box->text(), std::nullopt);
        ASSERT_TRUE(back) << input.box->text().toStdString();
        EXPECT_NEAR(*back / v, 1, 1e-4) << input.box->text().toStdString();
    }
    log.take();
}

TEST(UnitInput, EditsLogWritesDoNotAndFailuresChangeNothing) {
    LogCapture log;
    int calls = 0;
    double last = NAN;
    UnitInputOptions opt;
    opt.callback = [&](double v) {
        ++calls;
        last = v;
    };
    log.take();
    UnitInput input("Offset", 0, "V", opt);
    EXPECT_EQ(log.take(), "[UI] Offset 0 0\n");
    EXPECT_EQ(calls, 0);
    EXPECT_FALSE(input.reset_visible());

    input.set_value(0);  // unchanged: no callback
    EXPECT_EQ(calls, 0);
    log.take();
    input.set_value(0.25);  // a write is not an edit: no log line
    EXPECT_EQ(log.take(), "");
    EXPECT_EQ(calls, 1);
    EXPECT_TRUE(input.reset_visible());  // zero default: any other value

    log.take();
    log.take_errors();
    input.deserialize("1..2 V");
    EXPECT_EQ(log.take(), "");
    EXPECT_NE(log.take_errors(), "");
    EXPECT_EQ(input.value(), 0.25);
    EXPECT_EQ(input.box->text(), "1..2 V");  // the typed text stays
    EXPECT_EQ(calls, 1);

    log.take();
    input.deserialize("0.1");
    EXPECT_EQ(log.take(), "[UI] Offset 0.1 0\n");
    input.reset();
    EXPECT_EQ(input.value(), 0);
    EXPECT_EQ(calls, 3);
}

TEST(UnitInput, AHugePasteIsCutAndQuotedShortly) {
    LogCapture log;
    log.take();
    UnitInput input("Offset", 0, "V", {});
    log.take();
    const QString huge(5000, QChar('9'));
    input.box->setText(huge + "x");
    EXPECT_LE(input.box->text().size(), 64);  // the field holds no more than any value needs
    log.take();
    log.take_errors();
    QElapsedTimer timer;
    timer.start();
    input.deserialize(QString(5000, QChar('.')));
    EXPECT_LT(timer.elapsed(), 200);
    log.take();
    const std::string error = log.take_errors();
    // The log quotes a short prefix, not the whole text.
    EXPECT_EQ(error, "[ERROR] Could not read \"" + std::string(32, '.') + "...\" as a number\n");
    EXPECT_EQ(input.value(), 0);
    // The parser itself is linear: a long text is refused at once.
    timer.restart();
    for (int i = 0; i < 100; ++i) EXPECT_FALSE(parse_unit_text(QString(5000, QChar('-')), std::nullopt));
    EXPECT_LT(timer.elapsed(), 1000);
}

TEST(UnitInput, ResetIconFollowsARelativeToleranceForNonZeroDefaults) {
    LogCapture log;
    log.take();
    UnitInput input("Scale", 0.2, "V/div");
    log.take();
    input.set_value(0.2 * (1 + 5e-6));
    EXPECT_FALSE(input.reset_visible());
    input.set_value(0.2 * (1 + 2e-5));
    EXPECT_TRUE(input.reset_visible());
}

TEST(UnitInput, ConstructionReadsBackTheFormattedValue) {
    LogCapture log;
    // 15 ns reads back as 15 x 1e-9, which is not exactly 1.5e-8: the field
    // takes the read-back value and tells its owner while being built.
    std::vector<double> seen;
    UnitInputOptions opt;
    opt.callback = [&](double v) { seen.push_back(v); };
    log.take();
    UnitInput input("Position", 1.5e-8, "s", opt);
    log.take();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0], 15 * 1e-9);
    EXPECT_EQ(input.value(), 15 * 1e-9);
}

}  // namespace
}  // namespace zn::gui
