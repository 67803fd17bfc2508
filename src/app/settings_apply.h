#pragma once
// The sections of a settings document whose reading takes more than a
// model's own parse: the instrument channels in sidebar order, either face
// of the timebase, the sampling options with their limits.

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

}  // namespace zn::app
