#include "core/paths.h"

namespace zn {

std::filesystem::path data_directory(const std::filesystem::path& startup_file) {
    std::filesystem::path dir = startup_file.parent_path();
    if (dir.string().find("Zentrel.app/Contents/Frameworks") != std::string::npos)
        dir = dir.parent_path() / "Resources";
    return dir;
}

}  // namespace zn
