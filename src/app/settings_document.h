#pragma once
// The settings document, one walk over the session's models: built from the
// models alone, checked whole, then applied section by section. The window's
// File menu, its start-up "default.json" and `zentrel capture --settings`
// all come here; only message boxes stay with the window.

#include "app/session.h"

#include <filesystem>
#include <string>
#include <vector>

namespace zn::app {

// A settings file read as JSON, refused unread when it is far larger than
// any settings document (16 MiB). Throws std::runtime_error saying why,
// naming the file as `name`.
json read_settings_file(const std::filesystem::path& path, const std::string& name);

// Everything the session holds that a document keeps.
json settings_document(const Session& s);

// Applies a document that passed check_settings to every model, in the
// document's order. Returns the de-embedding problems (what could not be
// restored); the rest is in force all the same.
std::vector<std::string> apply_settings(Session& s, const json& document);

// Checks the whole document (throws std::invalid_argument naming the field),
// then applies it. An apply that fails anyway re-applies the document that
// was in force and throws on.
std::vector<std::string> load_settings(Session& s, const json& document);

}  // namespace zn::app
