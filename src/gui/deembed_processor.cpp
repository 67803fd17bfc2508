/*
 * Gathers a channel's time axis, raw samples, mask and S21 for deembed_trace; without a backend
 * cache or time axis the result is empty.
 */
#include "gui/deembed_processor.h"

#include "core/deembed.h"
#include "gui/global_state.h"

namespace zn::gui {

std::vector<double> DeembedProcessor::operator()(int idx) {
    if (!gui.api || !gui.api->cache || !gui.api->ts) return {};
    const std::vector<double>& ts = *gui.api->ts;
    const std::vector<double> y = gui.api->trace(idx).to_vector();
    const std::vector<bool> valid = gui.api->mask(idx);
    const auto s21 = gui._deembed_s21.find(idx);
    // Null when the channel has no entry or its entry holds no table.
    const S21Table* table = s21 != gui._deembed_s21.end() && s21->second ? &*s21->second : nullptr;
    return deembed_trace(ts, y, valid, table, _dft);
}

}  // namespace zn::gui
