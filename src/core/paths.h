#pragma once
#include <filesystem>

namespace zn {

// The directory the program's data files (gl/, icons/, default.json) are read
// from: the one holding the start-up file, or the bundle's Resources folder
// when the program runs from inside a macOS application bundle.
std::filesystem::path data_directory(const std::filesystem::path& startup_file);

}  // namespace zn
