#pragma once
// JSON on one line with ", " between members and ": " after keys, every
// character outside ASCII as a \u escape: the settings file's form.

#include <nlohmann/json.hpp>

#include <string>

namespace zn {

std::string spaced_json(const nlohmann::ordered_json& value);

}  // namespace zn
