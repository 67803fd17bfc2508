/*
 * Reads display switches from a settings document on top of the state in force, and picks the
 * highlight colour for the theme.
 */
#include "app/model/display_options.h"

#include <stdexcept>

namespace zn::app {

namespace {

void read_bool(const DisplayOptions::json& section, const char* key, bool& out) {
    if (!section.contains(key)) return;
    const auto& value = section.at(key);
    if (!value.is_boolean()) throw std::invalid_argument(std::string(key) + ": expected true or false");
    out = value.get<bool>();
}

}  // namespace

std::string highlight_color(bool light) { return light ? "404050" : "b0b0c0"; }

DisplayOptionsState DisplayOptions::parse(const json& document) const {
    // Starts from a copy, so the histogram flag carries over and a throw part way leaves the model
    // unchanged.
    DisplayOptionsState next = state();
    read_bool(document, "light_mode", next.light);
    read_bool(document, "fast_mode", next.fast_mode);
    read_bool(document, "tooltips", next.tooltips);
    read_bool(document, "channel_labels", next.channel_labels);
    return next;
}

}  // namespace zn::app
