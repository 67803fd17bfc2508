#pragma once
// How the program looks, and the program-wide switches of the Options menu:
// the theme, the histogram beside the plot, custom channel labels, Fast Mode
// (the instrument's quicker acquisition) and tooltips. The window shows them
// as check marks and follows them; the instrument link sends Fast Mode; the
// display draws from them. No widget needed: a capture applies them too.

#include "app/model/observable.h"

#include <nlohmann/json.hpp>

#include <string>

namespace zn::app {

struct DisplayOptionsState {
    bool light = false;  // the light theme
    bool histogram = true;
    bool channel_labels = true;
    bool fast_mode = false;
    bool tooltips = true;
    bool operator==(const DisplayOptionsState&) const = default;
};

// The theme's colour for hints and captions, "rrggbb".
std::string highlight_color(bool light);

class DisplayOptions : public Observable<DisplayOptionsState> {
public:
    using json = nlohmann::ordered_json;

    // What a settings document's top says of them: "light_mode",
    // "fast_mode", "tooltips" and "channel_labels" (the histogram is in its
    // "options" section, read with the power-user flag). Keys left out keep
    // the value in force. Throws std::invalid_argument naming a key that is
    // not true or false.
    DisplayOptionsState parse(const json& document) const;
};

}  // namespace zn::app
