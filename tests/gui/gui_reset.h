#pragma once
// Puts the shared GUI state back as a fresh program has it, so no test sees
// what another left behind. Widgets must be gone first.

#include "core/log.h"
#include "gui/global_state.h"

namespace zn::gui::testing {

inline void reset_gui() {
    LogCapture quiet;
    gui.reset();
}

}  // namespace zn::gui::testing
