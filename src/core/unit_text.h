#pragma once
// Numbers as people type them into entry fields: "12.5 m", "−3 n", "100p".

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zn {

struct SiPrefix {
    std::string letter;  // UTF-8
    double multiplier;
};

// In lookup order: the formatter takes the first match, so "μ" wins over "u".
const std::vector<SiPrefix>& si_prefixes();

struct UnitText {
    double base = 0;        // the leading number (0 when there is none)
    double multiplier = 1;  // of the SI prefix letter right after it
};

// Splits UTF-8 text into its leading number (digits, '.', '-', spaces; U+2212
// reads as '-'; an exponent "e5", "e-3" right after the digits) and the prefix
// letter that follows; without any text after
// the number `default_prefix` is taken. Nothing when the number part is not
// one decimal number. Linear in the text's length.
std::optional<UnitText> split_unit_text(std::string_view utf8, std::optional<std::string_view> default_prefix);

}  // namespace zn
