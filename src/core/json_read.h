#pragma once
// Numbers read from documents that come from outside: checked before they are
// converted, so no value in a file can overflow a conversion.

#include <nlohmann/json.hpp>

#include <exception>
#include <string>
#include <string_view>

namespace zn {

// A finite number; throws std::invalid_argument naming `name` otherwise.
double json_finite(const nlohmann::ordered_json& value, std::string_view name);

// A whole number in [lo, hi] (a number with a fraction is rounded to the
// nearest, halves to even, as elsewhere); throws std::invalid_argument naming
// `name` and the range for anything else.
long long json_integer(const nlohmann::ordered_json& value, long long lo, long long hi, std::string_view name);

// An error's text for the user: a JSON library error without its
// "[json.exception.parse_error.101] " tag, anything else as it is.
std::string readable_error(const std::exception& e);

}  // namespace zn
