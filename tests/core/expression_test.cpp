// Math channel expressions: grammar, errors, series arithmetic and running functions.
#include "core/expression.h"
#include "core/cpu_time.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace zn::expr {
namespace {

struct Fixture {
    std::shared_ptr<const std::vector<double>> axis =
        std::make_shared<const std::vector<double>>(std::vector<double>{10, 11, 12, 13});
    Inputs inputs() const {
        Inputs in;
        in.axis = axis;
        in.channels = {Series{axis, {1, 2, NAN, 4}}, Series{axis, {0, 0, 0, 0}}, Series{axis, {0.5, 1, 1.5, 2}},
                       Series{axis, {-1, -1, -1, -1}}};
        return in;
    }
};

Value run(const std::string& text, const Inputs& in) {
    std::map<int, RunningState> states;
    return evaluate(*parse(normalise(text)), in, states);
}

std::string error_of(const std::string& text, const Inputs& in) {
    try {
        run(text, in);
    } catch (const ParseError&) {
        return "parse error";
    } catch (const EvalError& e) {
        return e.what();
    }
    return "no error";
}

TEST(Expression, NumbersPrecedenceAndPower) {
    const Fixture f;
    const std::vector<std::pair<const char*, double>> cases = {
        {"2^3^2", 512},
        {"-2^2", -4},
        {"2^-1", 0.5},
        {"2**3", 8},
        {"1+2*3", 7},
        {"(1+2)*3", 9},
        {"10-4-3", 3},
        {"12/3/2", 2},
        {"-(-3)", 3},
        {"PI", std::numbers::pi},
        {"Pi", std::numbers::pi},
        {"π", std::numbers::pi},
        {"Π", std::numbers::pi},  // lower case covers every letter
        {"2*Π - 2*π", 0},
        {".5 + 5. + 1e-3", 5.501},
        {"1/0", INFINITY},
        {"sqrt(16) + ABS(-2) + log10(100) + ln(1) + exp(0)", 9},
    };
    for (const auto& [text, expected] : cases) {
        const Value v = run(text, f.inputs());
        ASSERT_TRUE(std::holds_alternative<double>(v)) << text;
        if (std::isinf(expected)) {
            EXPECT_EQ(std::get<double>(v), expected) << text;
        } else {
            EXPECT_NEAR(std::get<double>(v), expected, 1e-12) << text;
        }
    }
    EXPECT_TRUE(std::isnan(std::get<double>(run("log(-1)", f.inputs()))));  // numeric trouble is no error
}

// Literals beyond a double's range round as the text says: towards zero or
// to infinity, whatever signs and zeros stand in the text.
TEST(Expression, NumbersBeyondADoublesRangeRoundTheirOwnWay) {
    const Fixture f;
    const std::string zeros(400, '0');
    const std::vector<std::pair<std::string, double>> cases = {
        {"1e400", INFINITY},     {"1e-400", 0},
        {"0." + zeros + "1", 0}, {"1" + zeros + "e-5", INFINITY},
        {"1" + zeros, INFINITY}, {"0." + zeros + "1e500", 1e99},
        {"-1e400", -INFINITY},   {"2.5e-320", 2.5e-320},  // below the normal range, still a number
    };
    for (const auto& [text, expected] : cases) {
        const Value v = run(text, f.inputs());
        ASSERT_TRUE(std::holds_alternative<double>(v)) << text;
        EXPECT_EQ(std::get<double>(v), expected) << text.substr(0, 12) << "... (" << text.size() << " characters)";
    }
}

TEST(Expression, SeriesPointByPoint) {
    const Fixture f;
    const Series s = std::get<Series>(run("4*CH1^2 - sin(CH3)", f.inputs()));
    ASSERT_EQ(s.values.size(), 4u);
    EXPECT_EQ(s.times, f.axis);  // the channels' own axis, shared
    const double ch1[] = {1, 2, NAN, 4}, ch3[] = {0.5, 1, 1.5, 2};
    for (int i = 0; i < 4; ++i) {
        if (std::isnan(ch1[i])) {
            EXPECT_TRUE(std::isnan(s.values[static_cast<std::size_t>(i)]));  // no data stays no data
        } else {
            EXPECT_DOUBLE_EQ(s.values[static_cast<std::size_t>(i)], 4 * ch1[i] * ch1[i] - std::sin(ch3[i]));
        }
    }
    const Series t = std::get<Series>(run("t - 10", f.inputs()));
    EXPECT_EQ(t.values, (std::vector<double>{0, 1, 2, 3}));
    const Series neg = std::get<Series>(run("-ch1^2", f.inputs()));
    EXPECT_EQ(neg.values[3], -16);
}

TEST(Expression, SeriesOnDifferentAxesMeetOnTheUnion) {
    Fixture f;
    Inputs in = f.inputs();
    in.channels[1] = Series{std::make_shared<const std::vector<double>>(std::vector<double>{10.5, 12.5}), {10, 20}};
    const Series s = std::get<Series>(run("ch2 + ch3", in));
    EXPECT_EQ(*s.times, (std::vector<double>{10, 10.5, 11, 12, 12.5, 13}));
    // ch2 clamped beyond its ends, linear between; ch3 likewise on its own axis.
    EXPECT_EQ(s.values, (std::vector<double>{10 + 0.5, 10 + 0.75, 12.5 + 1, 17.5 + 1.5, 20 + 1.75, 20 + 2}));
}

TEST(Expression, ErrorTexts) {
    const Fixture f;
    const std::vector<std::pair<const char*, const char*>> cases = {
        {"ch5", "Invalid variable reference!"},  // a 4-channel instrument
        {"ch9", "Invalid variable reference!"},
        {"x + 1", "Invalid variable reference!"},
        {"sin(ch1, ch2)", "Invalid function sin!"},
        {"foo(ch1)", "Invalid function foo!"},
        {"maxhold()", "Invalid function maxhold!"},
        {"ch1 // 2", "Invalid binary operation //!"},
        {"ch1 > 0", "Invalid binary operation >!"},
        {"ch1 % 2", "Invalid binary operation %!"},
        {"+ch1", "Invalid unary operation +!"},
        {"ch1[0]", "Invalid subscript!"},
        {"ch1.real", "Invalid attribute!"},
        {"'text'", "Invalid text!"},
        {"sin(x=1)", "Invalid function sin!"},
        {"(ch1)(2)", "Invalid function ch1!"},
        {"(ch1 + 1)(2)", "Invalid function call!"},
        {"foo(ch7)", "Invalid variable reference!"},  // arguments first
        {"ch1 = 2", "parse error"},
        {"(1 + 2", "parse error"},
        {"1 +", "parse error"},
        {"", "parse error"},
        {"1e", "parse error"},
        {"2 3", "parse error"},
        {"ch1 $ 2", "parse error"},
        {"__import__('os')", "Invalid text!"},  // the argument is refused first
        {"__import__(ch1)", "Invalid function __import__!"},
        {"ch1 + \xff", "parse error"},  // not UTF-8: kept, then refused
        {"ch1 + \xcf", "parse error"},  // the first byte of "π" alone
        {"ch1 + Ω", "parse error"},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(error_of(text, f.inputs()), expected) << text;
}

TEST(Expression, PathologicalInputIsRefusedQuickly) {
    const Fixture f;
    // This thread's CPU time, so a busy machine does not count; the bound
    // leaves room for the sanitizer build, which runs several times slower.
    const double start = thread_cpu_ms();
    const std::vector<std::string> cases = {
        std::string(100000, '(') + "1" + std::string(100000, ')'),
        std::string(1 << 20, '1'),
        [] {
            std::string s;
            for (int i = 0; i < 10000; ++i) s += "sin(";
            return s + "1" + std::string(10000, ')');
        }(),
        std::string(50000, '-') + "1",
    };
    for (const std::string& text : cases) EXPECT_THROW(parse(normalise(text)), ParseError) << text.substr(0, 20);
    EXPECT_LT(thread_cpu_ms() - start, 500);
    // An expression whose work per frame has no bound: refused by its size.
    std::string terms = "ch1";
    while (terms.size() < MAX_LENGTH - 10) terms += "+ch1";
    EXPECT_THROW(parse(normalise(terms)), ParseError);
    std::string at_limit = "ch1";
    for (std::size_t nodes = 1; nodes + 2 <= MAX_NODES; nodes += 2) at_limit += "+ch1";
    EXPECT_NO_THROW(parse(normalise(at_limit)));
    EXPECT_THROW(parse(normalise(at_limit + "+ch1")), ParseError);
    // Within the limits, nesting works.
    EXPECT_EQ(std::get<double>(run(std::string(30, '(') + "2" + std::string(30, ')'), f.inputs())), 2);
}

TEST(Expression, RunningFunctionsKeepOneStatePerOccurrence) {
    Fixture f;
    Inputs in = f.inputs();
    const auto tree = parse(normalise("maxhold(ch1) - maxhold(ch3)"));
    std::map<int, RunningState> states;
    evaluate(*tree, in, states);
    EXPECT_EQ(states.size(), 2u);
    in.channels[0].values = {3, 0, 5, 0};
    in.channels[2].values = {0, 0, 0, 9};
    const Series s = std::get<Series>(evaluate(*tree, in, states));
    // ch1 held: 3, 2, 5 (NaN gave way), 4; ch3 held: 0.5, 1, 1.5, 9.
    EXPECT_EQ(s.values, (std::vector<double>{2.5, 1, 3.5, -5}));
    // A new axis restarts the state.
    in.axis = std::make_shared<const std::vector<double>>(std::vector<double>{20, 21, 22, 23});
    for (Series& c : in.channels) c.times = in.axis;
    const Series restarted = std::get<Series>(evaluate(*tree, in, states));
    EXPECT_EQ(restarted.values, (std::vector<double>{3, 0, 5, -9}));
    // Clearing the memory restarts at once.
    states.clear();
    in.channels[0].values = {1, 1, 1, 1};
    EXPECT_EQ(std::get<Series>(evaluate(*tree, in, states)).values[0], 1);
    EXPECT_EQ(std::get<double>(run("minhold(2)", in)), 2);  // a number passes through
}

TEST(Expression, AverageWaitsThroughStretchesWithoutData) {
    Fixture f;
    Inputs in = f.inputs();
    const auto tree = parse(normalise("average(ch1)"));
    std::map<int, RunningState> states;
    in.channels[0].values = {1, 2, NAN, 4};
    evaluate(*tree, in, states);
    in.channels[0].values = {NAN, NAN, NAN, NAN};  // a trigger change: no data for a while
    Series s = std::get<Series>(evaluate(*tree, in, states));
    EXPECT_EQ(s.values[0], 1);
    EXPECT_TRUE(std::isnan(s.values[2]));
    in.channels[0].values = {3, 4, 6, 8};
    s = std::get<Series>(evaluate(*tree, in, states));
    EXPECT_EQ(s.values, (std::vector<double>{2, 3, 6, 6}));
    EXPECT_TRUE(uses_running_functions(normalise("1 + AVERAGE(ch1)")));
    EXPECT_FALSE(uses_running_functions(normalise("sin(ch1)")));
}

}  // namespace
}  // namespace zn::expr
