#pragma once
// Where each piece of the display's text atlas lies, in logical pixels (the
// atlas itself is painted at the device pixel ratio). The code that paints
// the atlas and the code that builds the quads showing it read the same
// numbers, so a slot can only change in one place.

namespace zn::gui::atlas {

inline constexpr int WIDTH = 512, HEIGHT = 1024;

struct Slot {
    int x, y, w, h;
};

// Thirteen time labels below the graticule, text centred in its slot.
inline constexpr Slot time_label(int i) { return {0, 24 * i, 128, 24}; }
// Thirteen voltage labels left of the graticule, text right-aligned.
inline constexpr Slot volt_label(int i) { return {212, 16 * i, 128, 16}; }
// The trigger-level marker, and the marker of each channel index.
inline constexpr Slot trigger_marker{128, 0, 32, 24};
inline constexpr Slot channel_marker(int index) { return {128, 24 * (index + 1), 32, 24}; }
// The trigger ("T") and holdoff ("H") tags on top of the graticule.
inline constexpr Slot tag(int i) { return {160, 32 * i, 24, 32}; }
// Two lines telling why nothing (new) is drawn, in the error colour.
inline constexpr Slot status_notice{212, 216, 300, 48};
inline constexpr Slot holdoff_notice{212, 320, 300, 20};
// A channel's name and scale block in the plot's lower left.
inline constexpr Slot label_block(int index) { return {212, 340 + 40 * index, 300, 40}; }

// Text size of the axis labels; a column of labels that would not fit its
// space on screen is drawn smaller, down to MIN_LABEL_PX.
inline constexpr double LABEL_PX = 16, MIN_LABEL_PX = 9;
// Room for a voltage label between the widget's left edge and the graticule
// (the plot is inset 85 pixels, the labels end 12 pixels before it).
inline constexpr double VOLT_LABEL_ROOM = 85 - 12 - 2;
// Room for a time label, centred on its gridline: the last one has the 45
// pixels right of the graticule on its right.
inline constexpr double TIME_LABEL_ROOM = 2 * 45 - 4;

}  // namespace zn::gui::atlas
