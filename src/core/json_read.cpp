/*
 * Checks JSON numbers before they are used and shortens library errors for display; a failed check
 * is thrown as std::invalid_argument, whose text readable_error passes through unchanged.
 */
#include "core/json_read.h"

#include "core/numeric.h"

#include <cmath>
#include <stdexcept>
#include <string>

namespace zn {

double json_finite(const nlohmann::ordered_json& value, std::string_view name) {
    // Tested first so that a wrong type is reported under the caller's name for the value, not as
    // a library type error.
    if (!value.is_number()) throw std::invalid_argument(std::string(name) + " is not a number");
    const double v = value.get<double>();
    if (!std::isfinite(v)) throw std::invalid_argument(std::string(name) + " is not a finite number");
    return v;
}

long long json_integer(const nlohmann::ordered_json& value, long long lo, long long hi, std::string_view name) {
    if (!value.is_number()) throw std::invalid_argument(std::string(name) + " is not a number");
    // Integers beyond a double's exact range still compare correctly against
    // the bounds once both are doubles; no value is converted unchecked.
    const std::optional<long long> v = checked_integer(value.get<double>(), lo, hi);
    if (!v)
        throw std::invalid_argument(std::string(name) + " must be a whole number from " + std::to_string(lo) + " to " +
                                    std::to_string(hi));
    return *v;
}

std::string readable_error(const std::exception& e) {
    const std::string text = e.what();
    // "[json.exception.parse_error.101] parse error" becomes "parse error"; a tag without its
    // closing "] " leaves the text whole.
    if (!text.starts_with("[json.exception.")) return text;
    const std::size_t end = text.find("] ");
    return end == std::string::npos ? text : text.substr(end + 2);
}

}  // namespace zn
