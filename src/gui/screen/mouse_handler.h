#pragma once
// Pointer and touch input on the display: wheel zoom, dragging the view and
// the markers, time-shifting references, placing cursors, hover focus.

#include <QtCore/qnamespace.h>
#include "gui/app_names.h"

#include <array>
#include <optional>

class QTouchEvent;

namespace zn::app {
class ChannelModel;
}  // namespace zn::app

namespace zn::gui {

class Screen;

// What can lie under the pointer.
enum class HitItem {
    none,
    trigger,        // channel 1's trigger-level marker, right of the plot
    channel,        // a channel's offset marker, left of the plot
    horiz_trigger,  // the time-zero tag on top
    holdoff,        // the holdoff tag on top
    screen,         // the plot area
};

// What lies under the pointer, with what a drag of it needs.
struct Hit {
    HitItem item = HitItem::none;
    double scale = 0;  // trigger: channel 1's volts per pixel
    double offset = 0;
    ChannelModel* channel = nullptr;
};

class MouseHandler {
public:
    explicit MouseHandler(Screen& screen) : _screen(screen) {}
    Hit get_top_item(double x, double y);
    // True when a zoom was applied, false when the item takes no wheel,
    // nothing while the accumulated angle is too small.
    std::optional<bool> handle_wheel(double x, double y, double delta);
    void zoom_timebase(int steps, bool keep_pos = false);
    void zoom_channel(ChannelModel& channel, int steps, bool screen_center = false);
    void handle_press(double x, double y, Qt::MouseButtons buttons);
    std::optional<bool> handle_move(double x, double y, Qt::MouseButtons buttons);
    bool handle_touch(QTouchEvent* event);
    // Ends a drag (button released).
    void release() { _drag_cache.reset(); }

    double _wheel_delta = 0;
    std::array<double, 2> _drag_start{0, 0};
    std::optional<Hit> _drag_cache;  // while a button is held
    std::optional<HitItem> _last_item;
    std::optional<std::array<double, 2>> _hover_loc, _clipped_hover_loc;
    std::optional<std::array<double, 2>> _touch_scale;

private:
    std::optional<bool> drag(double x, double y, Qt::MouseButtons buttons);
    void set_pointer_shape(HitItem item);
    Screen& _screen;
};

}  // namespace zn::gui
