/*
 * Converts between SCPI text and C++ values in both directions. For input, read_number() trims the
 * text, tries the special words, measures the decimal part with decimal_length() and turns what
 * follows it into a factor through multiplier(); read_bool() builds on it. For output, numbers,
 * strings, blocks and binary doubles are written, the strings and blocks in the forms
 * MessageParser reads. Malformed input is reported in the returned value, as an Error or an empty
 * optional. The command tree uses the keyword matching here.
 */
#include "core/scpi_values.h"

#include "core/numeric.h"

#include <array>
#include <bit>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace zn::scpi {

namespace {

// toupper is undefined for negative values other than EOF, so bytes above 0x7F, such as those of a
// UTF-8 micro sign, go through unsigned char.
char upper(char c) { return static_cast<char>(std::toupper(static_cast<unsigned char>(c))); }

}  // namespace

bool equal_nocase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upper(a[i]) != upper(b[i])) return false;
    return true;
}

namespace {

bool ends_with_nocase(std::string_view text, std::string_view end) {
    // The size test comes first: without it the subtraction would wrap for a short text.
    return text.size() >= end.size() && equal_nocase(text.substr(text.size() - end.size()), end);
}

struct Multiplier {
    std::string_view prefix;
    double factor;
};

// Longest first where one begins another ("MA" before "M").
constexpr std::array<Multiplier, 14> MULTIPLIERS{{{"EX", 1e18},
                                                  {"PE", 1e15},
                                                  {"MA", 1e6},
                                                  {"T", 1e12},
                                                  {"G", 1e9},
                                                  {"K", 1e3},
                                                  {"M", 1e-3},
                                                  {"U", 1e-6},
                                                  {"\xC2\xB5", 1e-6},  // µ micro sign
                                                  {"\xCE\xBC", 1e-6},  // μ Greek mu
                                                  {"N", 1e-9},
                                                  {"P", 1e-12},
                                                  {"F", 1e-15},
                                                  {"A", 1e-18}}};

// The whole prefix has to match, ignoring case, so "m" and "M" are the same: with unit "V" both
// give 1e-3, with "HZ" both give 1e6. An empty prefix is a factor of 1, an unknown one gives
// nothing.
std::optional<double> multiplier(std::string_view prefix, std::string_view unit) {
    if (prefix.empty()) return 1.0;
    // Frequencies and resistances read "M" as mega, as every instrument does.
    if (equal_nocase(prefix, "M") && (equal_nocase(unit, "HZ") || equal_nocase(unit, "OHM"))) return 1e6;
    for (const Multiplier& m : MULTIPLIERS)
        if (equal_nocase(prefix, m.prefix)) return m.factor;
    return std::nullopt;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The decimal mantissa and exponent at the start of `s`; its length, or 0.
std::size_t decimal_length(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i, ++digits;
    }
    // Digits on either side of the point are enough: ".5" and "5." pass, "." does not.
    if (digits == 0) return 0;
    // An exponent only with digits after it: "1E" would be a suffix.
    std::size_t j = i;
    while (j < s.size() && s[j] == ' ') ++j;
    if (j < s.size() && (s[j] == 'e' || s[j] == 'E')) {
        std::size_t k = j + 1;
        while (k < s.size() && s[k] == ' ') ++k;
        if (k < s.size() && (s[k] == '+' || s[k] == '-')) ++k;
        const std::size_t first = k;
        while (k < s.size() && std::isdigit(static_cast<unsigned char>(s[k]))) ++k;
        // Moves past the exponent only when it has digits: "1.5E3" has length 5, while "2EX" stops
        // at 1 and leaves "EX" as a multiplier.
        if (k > first) i = k;
    }
    return i;
}

}  // namespace

// Only the full word or the short form counts: CHANnel accepts "chan" and "CHANNEL" but not
// "CHANN".
bool keyword_matches(std::string_view keyword, std::string_view word) {
    return equal_nocase(keyword, word) || equal_nocase(short_form(keyword), word);
}

// Keeps capitals and digits, so the case of a keyword carries meaning; one with neither is its own
// short form.
std::string short_form(std::string_view keyword) {
    std::string s;
    for (char c : keyword)
        if (std::isupper(static_cast<unsigned char>(c)) || std::isdigit(static_cast<unsigned char>(c))) s += c;
    return s.empty() ? std::string(keyword) : s;
}

Number read_number(std::string_view raw, std::string_view unit) {
    const std::string_view text = trim(raw);
    Number n;
    for (const auto& [word, special] : {std::pair{"MINimum", Special::minimum}, std::pair{"MAXimum", Special::maximum},
                                        std::pair{"DEFault", Special::fallback}})
        if (keyword_matches(word, text)) {
            n.special = special;
            return n;
        }
    // These words take no sign: negative infinity is NINF, and "-INF" falls through to the numeric
    // error.
    if (equal_nocase(text, "INF") || equal_nocase(text, "NINF") || equal_nocase(text, "NAN")) {
        n.value = equal_nocase(text, "NAN") ? std::numeric_limits<double>::quiet_NaN()
                                            : (equal_nocase(text, "INF") ? 1 : -1) * HUGE_VAL;
        return n;
    }
    const std::size_t length = decimal_length(text);
    if (length == 0) {
        n.error = Error::numeric_data;
        n.detail = "\"" + std::string(text.substr(0, 40)) + "\" is not a number";
        return n;
    }
    // from_chars accepts neither spaces nor a leading '+', so "+1 E 3" becomes "1E3".
    std::string digits;
    for (char c : text.substr(0, length))
        if (c != ' ') digits += c;
    if (!digits.empty() && digits.front() == '+') digits.erase(0, 1);
    double value = 0;
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (ec == std::errc::result_out_of_range) {
        n.error = Error::out_of_range;
        n.detail = "\"" + std::string(text.substr(0, 40)) + "\" is beyond what a number here can hold";
        return n;
    }
    if (ec != std::errc() || end != digits.data() + digits.size()) {
        n.error = Error::numeric_data;
        n.detail = "\"" + std::string(text.substr(0, 40)) + "\" is not a number";
        return n;
    }
    std::string_view suffix = trim(text.substr(length));
    // The unit is optional and goes first, leaving the multiplier: "20 mV" in V leaves "m" and
    // gives 0.02. With unit A, "5 MA" leaves "M", so it reads as 5 milliampere and not as the mega
    // prefix MA.
    if (!unit.empty() && ends_with_nocase(suffix, unit)) suffix.remove_suffix(unit.size());
    const std::optional<double> factor = multiplier(suffix, unit);
    if (!factor) {
        n.error = Error::invalid_suffix;
        n.detail = "\"" + std::string(trim(text.substr(length)).substr(0, 20)) + "\" is not a multiplier of " +
            (unit.empty() ? std::string("a plain number") : std::string(unit));
        return n;
    }
    n.value = value * *factor;
    return n;
}

std::optional<bool> read_bool(std::string_view raw) {
    const std::string_view text = trim(raw);
    if (equal_nocase(text, "ON")) return true;
    if (equal_nocase(text, "OFF")) return false;
    const Number n = read_number(text, "");
    // MIN, MAX, DEF and NAN have no truth value, so they are refused like unreadable text.
    if (n.error != Error::none || n.special != Special::none || std::isnan(n.value)) return std::nullopt;
    return round_half_even(n.value) != 0;
}

std::string number_text(double value) { return shortest_text(value); }

std::string figure_text(double value) { return std::isnan(value) ? NOT_A_NUMBER : shortest_text(value); }

std::string figures_text(const std::vector<double>& values) {
    std::string out;
    for (double v : values) out += (out.empty() ? "" : ",") + figure_text(v);
    return out;
}

std::string block(std::string_view bytes) {
    // "hello" becomes "#15hello" and no bytes become "#10". The digit count has to be one digit
    // itself, so the form holds up to 999999999 bytes.
    const std::string length = std::to_string(bytes.size());
    std::string out = "#" + std::to_string(length.size()) + length;
    out.append(bytes);
    return out;
}

// Doubles inner quotes, which MessageParser::quoted turns back into single ones.
std::string quoted(std::string_view text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"') out += '"';
        out += c;
    }
    return out + '"';
}

void append_float64(std::string& out, std::span<const double> values, bool little_endian) {
    const std::size_t at = out.size();
    out.resize(at + values.size() * 8);
    // Fetched after the resize, which may move the buffer; bytes already in `out` stay in front.
    char* dst = out.data() + at;
    // True when the wanted order is the machine's own, whether both are little or both big, so the
    // bytes can be copied unchanged.
    if (little_endian == (std::endian::native == std::endian::little)) {
        std::memcpy(dst, values.data(), values.size() * 8);
        return;
    }
    for (double v : values) {
        const auto bits = __builtin_bswap64(std::bit_cast<std::uint64_t>(v));
        // memcpy because `dst` follows text of any length and need not be aligned for a 64-bit
        // store.
        std::memcpy(dst, &bits, 8);
        dst += 8;
    }
}

}  // namespace zn::scpi
