#pragma once
// The words SCPI parameters and headers are made of: a keyword in its short
// and long forms ("CHANnel" matches "CHAN" and "channel"), numbers with SI
// multipliers and units ("100PS", "200 mV", "1.5e-9"), MINimum, MAXimum and
// DEFault, booleans; and the response forms: numbers as shortest round-trip
// text, definite-length blocks, float64 arrays.

#include "core/scpi_errors.h"

#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace zn::scpi {

// The same text but for the case of its ASCII letters.
bool equal_nocase(std::string_view a, std::string_view b);
// Whether `word` is the short form (the capitals) or the long form of
// `keyword`, in any case.
bool keyword_matches(std::string_view keyword, std::string_view word);
// The short form: "CHANnel" -> "CHAN".
std::string short_form(std::string_view keyword);

enum class Special { none, minimum, maximum, fallback };

struct Number {
    Error error = Error::none;
    std::string detail;
    Special special = Special::none;
    double value = 0;
};

// A numeric parameter in the unit `unit` ("S", "V", "HZ", or "" for a plain
// number): a suffix is a multiplier ("M" milli, "MA" mega, "U" or "µ" micro,
// "N", "P", "K", "G", ...) and/or the unit, in any case; "MHZ" is megahertz.
// INF, NINF and NAN as SCPI writes them. Errors: -120 not a number, -131 a
// suffix that is not this unit.
Number read_number(std::string_view text, std::string_view unit);

// ON/OFF/1/0 (a number is true when it rounds to nonzero); nothing when it is none.
std::optional<bool> read_bool(std::string_view text);

// Shortest round-trip text ("nan" where not measured).
std::string number_text(double value);
// SCPI's not-a-number, which the analysis queries answer where a figure
// cannot be had.
inline constexpr const char* NOT_A_NUMBER = "9.91E37";
// A figure of an analysis: shortest round-trip text, NOT_A_NUMBER for NaN.
std::string figure_text(double value);
// Figures joined by commas.
std::string figures_text(const std::vector<double>& values);
// "#<n><len><bytes>".
std::string block(std::string_view bytes);
// A quoted string, inner quotes doubled.
std::string quoted(std::string_view text);
// The values as float64, little- or big-endian, appended to `out`.
void append_float64(std::string& out, std::span<const double> values, bool little_endian);

}  // namespace zn::scpi
