#pragma once
// Applies the sections of a checked settings document that live in the
// state models and the backend, with no window: the display options (theme,
// histogram, labels, Fast Mode, tooltips), channels, trigger, timebase,
// de-embedding, sampling and time units. The main window applies
// its panels' own parts around these; a headless capture applies only these.

#include "app/session.h"

#include <string>
#include <vector>

namespace zn::app {

// The instrument channels' sections in sidebar order; a channel the document
// shows takes the focus, as if shown by hand.
void apply_channel_sections(const json& sidebar);
// Either face of the timebase (power-user mode follows the section).
void apply_timebase_section(const json& section);
// The sampling options, clamped to the dialog's limits as when typed.
void apply_sampling_section(const json& cdf);

// The whole document for a program without windows, in the document's
// order. Returns the de-embedding problems (what could not be restored).
// The document must have passed check_settings.
std::vector<std::string> apply_settings_to_models(const json& document);

}  // namespace zn::app
