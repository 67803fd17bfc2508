#pragma once
// A command line written as one string, split at white space.

#include <sstream>
#include <string>
#include <vector>

namespace zn::testing {

inline std::vector<std::string> words(const std::string& line) {
    std::istringstream in(line);
    std::vector<std::string> out;
    for (std::string w; in >> w;) out.push_back(w);
    return out;
}

}  // namespace zn::testing
