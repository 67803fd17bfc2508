#pragma once
// The settings document, one walk over the session's models: built from the
// models alone, checked whole, then applied section by section. The window's
// File menu, its start-up "default.json" and `zentrel capture --settings`
// all come here; only message boxes stay with the window.

#include "app/session.h"

#include <string>
#include <vector>

namespace zn::app {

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
