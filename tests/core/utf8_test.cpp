// Text from outside inside messages, and UTF-8 one character at a time.
#include "core/utf8.h"
#include "core/touchstone.h"

#include <gtest/gtest.h>

#include <string>

namespace zn {
namespace {

TEST(QuotedText, PrintableKeptEverythingElseShownAsBytesAndLongTextCut) {
    using namespace std::string_literals;
    const std::pair<std::string, std::string> cases[] = {
        {"abc", "\"abc\""},
        {"", "\"\""},
        {"5 \u03a9 \u03c0", "\"5 \u03a9 \u03c0\""},  // UTF-8 letters stay
        {"a\0b"s, "\"a\\x00b\""},                    // a NUL no longer ends the message
        {"\x01\x7f\t", "\"\\x01\\x7F\\x09\""},       // controls
        {"\xff\xcf", "\"\\xFF\\xCF\""},              // broken UTF-8
        {"\xc0\xaf", "\"\\xC0\\xAF\""},              // an overlong '/'
        {"\xed\xa0\x80", "\"\\xED\\xA0\\x80\""},     // a lone surrogate
        {std::string(50, 'x'), "\"" + std::string(40, 'x') + "\u2026\""},
        {std::string(40, 'x'), "\"" + std::string(40, 'x') + "\""},
    };
    for (const auto& [text, expected] : cases) EXPECT_EQ(quoted_text(text), expected) << expected;
    EXPECT_EQ(quoted_text("\u03c0\u03c0\u03c0", 2), "\"\u03c0\u03c0\u2026\"");  // characters, not bytes
}

TEST(QuotedText, ABinaryTouchstoneFileIsRefusedInReadableText) {
    using namespace std::string_literals;
    const std::string garbage = "1 0 0 \x89PN\0G\x01 0 0 0 0 0\n"s;
    try {
        parse_s2p(garbage);
        FAIL() << "accepted";
    } catch (const TouchstoneError& e) {
        const std::string what = e.what();
        EXPECT_EQ(what.find('\0'), std::string::npos);
        EXPECT_EQ(what, "line 1: \"\\x89PN\\x00G\\x01\" is not a number");
    }
}

TEST(Utf8, SequencesDecodeAndEncodeBack) {
    for (const char32_t code : {U'a', U'\u00e9', U'\u03c0', U'\u20ac', U'\U0001F600'}) {
        std::string s;
        append_utf8(s, code);
        char32_t back = 0;
        EXPECT_EQ(utf8_at(s, 0, back), s.size());
        EXPECT_EQ(back, code);
    }
    char32_t code = 0;
    EXPECT_EQ(utf8_at("\xcf", 0, code), 0u);  // cut short
}

}  // namespace
}  // namespace zn
