#pragma once
#include <string>

namespace zn {

// A random (version 4) UUID in canonical hyphenated lower-case form.
std::string uuid4();

}  // namespace zn
