// Reading a settings file, as the window's File menu, its start-up and the
// capture all do: refused with the reason, and a huge file refused unread.
#include "app/settings_document.h"

#include "support/temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>

namespace zn::app {
namespace {

TEST(SettingsFileRead, WhatIsReadAndWhatIsRefused) {
    zn::testing::TempDir dir("zn-read");
    std::ofstream(dir.path / "good.json") << R"({"light_mode": true})";
    std::ofstream(dir.path / "bad.json") << "{\"light_mode\": tru";
    // Sparse: 17 MiB on paper, nothing on disk; refused before reading.
    std::ofstream(dir.path / "huge.json").close();
    std::filesystem::resize_file(dir.path / "huge.json", 17u << 20);
    EXPECT_EQ(read_settings_file(dir.path / "good.json", "good.json"), (json{{"light_mode", true}}));
    const std::pair<const char*, const char*> refused[] = {
        {"missing.json", "cannot read missing.json: "},
        {"bad.json", "bad.json is not JSON: "},
        {"huge.json", "huge.json is too large to be a settings document"},
    };
    for (const auto& [file, says] : refused) {
        try {
            read_settings_file(dir.path / file, file);
            ADD_FAILURE() << file << " was read";
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(std::string(e.what()).rfind(says, 0), 0u) << e.what();
        }
    }
}

}  // namespace
}  // namespace zn::app
