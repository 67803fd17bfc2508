/*
 * Finds the folder holding the data files from the executable's path and makes it the working
 * directory.
 */
#include "core/paths.h"

namespace zn {

std::filesystem::path data_directory(const std::filesystem::path& startup_file) {
    std::filesystem::path dir = startup_file.parent_path();
    // A start-up file in Contents/Frameworks leads to the sibling folder Contents/Resources.
    if (dir.string().find("Zentrel.app/Contents/Frameworks") != std::string::npos)
        dir = dir.parent_path() / "Resources";
    return dir;
}

std::error_code enter_program_folder(const char* argv0) {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::canonical("/proc/self/exe", ec);
    std::filesystem::current_path(data_directory(ec ? std::filesystem::absolute(argv0) : exe), ec);
    return ec;
}

}  // namespace zn
