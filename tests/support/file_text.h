#pragma once
// A whole file's bytes, for tests that check what was written.

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zn::testing {

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace zn::testing
