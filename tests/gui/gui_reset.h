#pragma once
// Puts the shared GUI state back as a fresh program has it, so no test sees
// what another left behind. Widgets must be gone first.

#include "app/model/tracking_state.h"
#include "core/log.h"
#include "gui/app_names.h"
#include "gui/global_state.h"

namespace zn::gui::testing {

inline void reset_gui() {
    LogCapture quiet;
    if (gui.api) gui.api->close();
    gui.api.reset();
    gui.set_power_user(false);
    gui.set_focused_channel(0);
    gui.channels.clear();
    gui.trigger.assign(TriggerState{});
    gui.timebase.set_power_user(false);
    gui.timebase.assign(TimebaseModel().state());
    gui.acquisition.assign(AcquisitionState{});
    gui._deser_version.reset();
    gui._time_transform.reset();
    gui.display.assign({});
    gui.cursors = CursorModel{};
    gui.dispatcher = MeasurementDispatcher{};
    for (auto& p : gui._post_processor) p = nullptr;
    gui._deembed_info.clear();
    gui._deembed_s21.clear();
    gui._autotracking.reset();
}

}  // namespace zn::gui::testing
