#pragma once
#include <filesystem>
#include <system_error>

namespace zn {

// The directory the program's data files (gl/, icons/, default.json) are read
// from: the one holding the start-up file, or the bundle's Resources folder
// when the program runs from inside a macOS application bundle.
std::filesystem::path data_directory(const std::filesystem::path& startup_file);

// Makes the program's data directory the working directory (the running
// executable's, or argv0's where /proc is missing); the error if it cannot.
std::error_code enter_program_folder(const char* argv0);

}  // namespace zn
