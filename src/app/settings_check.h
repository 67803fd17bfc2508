#pragma once
// A settings document checked as a whole before any of it is applied: the
// required sections are there and every value has the type and form its
// section's reader needs. Values out of range are left to the readers, which
// clamp or refuse them as when typed.

#include "app/session.h"

namespace zn::app {

// Throws std::invalid_argument naming the first thing that is wrong.
void check_settings(const json& document);

}  // namespace zn::app
