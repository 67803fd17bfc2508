/*
 * Reads a typed number and the SI prefix after it, so "12.5 m" gives base 12.5 and multiplier
 * 1e-3. split_unit_text cuts the text at the first character that cannot belong to a number and
 * looks up the rest in the si_prefixes() table.
 */
#include "core/unit_text.h"

#include <charconv>

namespace zn {

namespace {

constexpr std::string_view kMinus = "\xE2\x88\x92";  // U+2212
constexpr std::string_view kNumberChars = "0123456789.- ";

double prefix_multiplier(std::string_view suffix) {
    // The entry with the empty letter stands before "m"; without the skip it would match any
    // suffix and hide the prefixes after it. Only the start is compared, so "mV" yields 1e-3.
    for (const SiPrefix& p : si_prefixes())
        if (!p.letter.empty() && suffix.starts_with(p.letter)) return p.multiplier;
    return 1;
}

std::string_view trim_spaces(std::string_view s) {
    const auto b = s.find_first_not_of(' ');
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(' ') - b + 1);
}

}  // namespace

const std::vector<SiPrefix>& si_prefixes() {
    static const std::vector<SiPrefix> table = {
        {"T", 1e12}, {"G", 1e9},  {"M", 1e6},   {"k", 1e3},   {"", 1}, {"m", 1e-3}, {"\xCE\xBC", 1e-6},  // U+03BC
        {"u", 1e-6}, {"n", 1e-9}, {"p", 1e-12}, {"f", 1e-15},
    };
    return table;
}

std::optional<UnitText> split_unit_text(std::string_view utf8, std::optional<std::string_view> default_prefix) {
    // The number part, with every U+2212 read as '-'.
    std::string number;
    std::size_t i = 0;
    while (i < utf8.size()) {
        if (utf8.substr(i).starts_with(kMinus)) {
            number += '-';
            i += kMinus.size();
        } else if (kNumberChars.find(utf8[i]) != std::string_view::npos) {
            number += utf8[i++];
        } else {
            break;
        }
    }
    std::string_view suffix = utf8.substr(i);
    // Empty text gets the default prefix too, with base 0.
    if (suffix.empty() && default_prefix) suffix = *default_prefix;

    UnitText out;
    const std::string_view digits = trim_spaces(number);
    if (!digits.empty()) {
        const char* end = digits.data() + digits.size();
        const auto r = std::from_chars(digits.data(), end, out.base, std::chars_format::fixed);
        // Parsing must reach the end: "1 2" and "1.2.3" stop early and are refused.
        if (r.ec != std::errc{} || r.ptr != end) return std::nullopt;
    } else if (!number.empty()) {
        return std::nullopt;  // spaces alone
    }
    out.multiplier = prefix_multiplier(suffix);
    return out;
}

}  // namespace zn
