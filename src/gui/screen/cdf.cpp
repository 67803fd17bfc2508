#include "gui/screen/cdf.h"

#include "gui/global_state.h"
#include "gui/screen/screen.h"

namespace zn::gui {

std::optional<backend::UpdateRecord> CDF::pre_update(const QString& texture) {
    if (texture == "ch") {
        std::optional<backend::UpdateRecord> record;
        if (gui.api && gui.api->cache) record = gui.api->update();
        if (record) {
            // A record from column 0 starts a new sweep: labels may have changed.
            if (record->start == 0) _screen.request_ui_update();
            _last = record;
        }
        return record;
    }
    if (texture == "ch2") return _last;
    return std::nullopt;
}

}  // namespace zn::gui
