#pragma once
// Everything one repaint draws from, taken once at its start: the plot's size
// and graticule, the theme, the timebase frame, trigger and cursors, and per
// channel its settings and colours. Renderers and the pointer handler read
// this and nothing of the widgets; held data and caches are reached through
// each channel's model.

#include "app/model/channel_model.h"
#include "app/model/cursor_model.h"
#include "app/model/measurement_state.h"
#include "app/model/time_transform.h"
#include "app/model/trigger_model.h"
#include "backend/api.h"
#include "gui/app_names.h"
#include "gui/screen/util.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace zn::gui {

struct ChannelFrame {
    ChannelModel* model = nullptr;
    int index = 0;
    bool pseudo = false;
    ChannelSettings s;
    std::string color;  // "#rrggbb" in the theme
    std::string name;   // "1" .. "8", "A" .. "Z"
    std::string label;  // the label block's first line
    bool visible() const { return s.visible; }
    bool density() const { return s.visible && !s.vector; }
};

struct FrameSnapshot {
    double w = 0, h = 0;  // logical pixels; 0 before the first resize
    Bounds g{};
    double dpr = 1;
    bool light = false;
    double hpos = 0;        // s at the centre
    double hdiv_s = 1e-10;  // s per division
    TriggerState trigger;
    CursorState cursors;
    int focused = 0;
    std::vector<ChannelFrame> channels;  // the sidebar's order
    int instrument_channels = 4;
    int T = 0;               // points on the time axis
    double sweep_index = 0;  // where the sweep is
    bool show_hist = true;
    bool show_channel_labels = true;
    // The distance units of the time labels; none for plain seconds.
    std::optional<TimeTransform> time_units;
    // Per channel its active measurement's region, markers and crossing-time
    // histogram, for the overlay.
    std::map<int, MeasurementAux> overlays;
    // Each mask test's polygons over its channel's eye, and the spans where
    // points hit them: ns and displayed volts.
    struct EyeMaskOverlay {
        int channel = 0;
        std::vector<std::array<double, 4>> edges;  // t0, v0, t1, v1
        std::vector<std::array<double, 3>> hits;   // t, v_low, v_high
        bool operator==(const EyeMaskOverlay&) const = default;
    };
    std::vector<EyeMaskOverlay> eye_masks;
    // The columns measured since the last repaint (first density pass).
    std::optional<backend::UpdateRecord> update;

    bool sized() const { return w > 0 && h > 0; }
    bool eight() const { return instrument_channels > 4; }
    const ChannelFrame* channel(int index) const;
    const ChannelFrame* focused_channel() const;
    // Everything but the focused channel in list order, then the focused one.
    std::vector<const ChannelFrame*> ordered() const;
    // Snaps a coordinate to the device pixel grid.
    double snap(double v) const;

    // Widget point <-> (seconds, displayed volts) of a channel (the focused
    // one when null). Throw std::logic_error without a size or a channel.
    std::pair<double, double> xy_to_real(double x, double y, const ChannelFrame* channel = nullptr) const;
    std::pair<double, double> real_to_xy(double time, double voltage, const ChannelFrame* channel = nullptr) const;
};

}  // namespace zn::gui
