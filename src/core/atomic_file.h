#pragma once
// Whole-file writes that never leave a half-written file: the bytes go to a
// temporary file beside the target, which then replaces it in one rename.

#include <filesystem>
#include <stdexcept>
#include <string_view>

namespace zn {

class FileWriteError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Replaces `path` with `bytes`. On any failure (no room, no permission) the
// old file, if any, is left as it was, the temporary file is removed, and
// FileWriteError says what went wrong.
void write_file_atomic(const std::filesystem::path& path, std::string_view bytes);

}  // namespace zn
