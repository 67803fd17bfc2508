#pragma once
// A fresh folder for one test, removed again afterwards; optionally the
// working folder while it lives (tests run side by side, each in its own).

#include "core/uuid.h"

#include <filesystem>
#include <string>

namespace zn::testing {

class TempDir {
public:
    explicit TempDir(const std::string& tag = "zn-test", bool enter = false)
        : path(std::filesystem::temp_directory_path() / (tag + "-" + uuid4().substr(0, 8))) {
        std::filesystem::create_directories(path);
        if (enter) {
            _previous = std::filesystem::current_path();
            std::filesystem::current_path(path);
        }
    }
    ~TempDir() {
        if (!_previous.empty()) std::filesystem::current_path(_previous);
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::filesystem::path path;

private:
    std::filesystem::path _previous;
};

}  // namespace zn::testing
