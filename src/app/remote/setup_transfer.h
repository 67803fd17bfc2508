#pragma once
// The settings document as remote clients read and send it, and the default
// set-up. A document from a client is checked whole before any of it is
// applied, as File > Load does, but never moves or stops the server the
// client talks through: its "remote" section is left out.

#include <optional>
#include <string>

namespace zn::app {

class Session;

// The settings document in force, as JSON text.
std::string setup_text(const Session& s);
// Checks and applies a document; nothing when all of it is in force, else
// why (then nothing changed, or for de-embedding problems the rest holds).
std::optional<std::string> load_setup_text(Session& s, const std::string& text);
// The start-up layout: math and reference channels and measurements gone,
// the initial settings applied, the acquisition running.
void reset_setup(Session& s);

}  // namespace zn::app
