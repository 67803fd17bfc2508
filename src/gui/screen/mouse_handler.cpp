/*
 * Turns pointer, wheel and touch input on the plot into changes of the time base, channel, trigger
 * and cursor models. Input is matched to an item by a hit test on a fresh snapshot; a press keeps
 * its hit until release(), and moves in between drag that item, mostly in half-division steps.
 * Coordinates are logical pixels with y growing upwards. The hit test also sets the channel focus,
 * so mere hovering can change the model.
 */
#include "gui/screen/mouse_handler.h"

#include "core/numeric.h"
#include "gui/global_state.h"
#include "gui/screen/screen.h"

#include <QApplication>
#include <QTouchEvent>

#include <algorithm>
#include <cmath>

namespace zn::gui {

namespace {

const std::array<double, 20> kScales = {0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5,  1,    2,    5,
                                        10,    20,   50,   100,  200, 500, 1000, 2000, 5000, 10000};

}  // namespace

// Tests the right strip, the left strip, the top band and then the plot. The strips reach into the
// plot and answer for themselves: a point 25 px inside the left edge with no marker within 16 px
// gives none, not screen.
Hit MouseHandler::get_top_item(double x, double y) {
    const FrameSnapshot f = _screen.snapshot();
    if (!f.sized()) return {HitItem::none};
    const Bounds& g = f.g;
    if (g.r - 30 < x && x < g.r + 5 && !f.channels.empty()) {
        const ChannelFrame& ch1 = f.channels.front();
        return {HitItem::trigger, ch1.s.scale / g.dh, ch1.s.offset, nullptr};
    }
    if (g.l - 5 < x && x < g.l + 30) {
        const auto order = f.ordered();
        // Backwards through ordered(), so where markers overlap the last in that order wins.
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            const ChannelFrame* ch = *it;
            if (!ch->visible()) continue;
            const double s = ch->s.scale, o = ch->s.offset;
            // The clamp keeps a marker whose offset lies off the plot within reach at the edge.
            const double ym = std::clamp(round_half_even(g.hc + o / s * g.dh), g.b, g.t);
            if (std::abs(y - ym) < 16) {
                gui.set_focused_channel(ch->index);
                return {HitItem::channel, 0, o, ch->model};
            }
        }
        return {HitItem::none};
    }
    if (g.l + 20 < x && x < g.r - 20 && g.t - 30 < y && y < g.t) {
        const double hpos = f.hpos;
        // With hpos at one division the tag sits one division left of centre; drag() inverts this
        // formula.
        const double xt = g.wc - hpos / f.hdiv_s * g.dw;
        if (std::abs(x - xt) < 16) return {HitItem::horiz_trigger};
        const double holdoff = f.trigger.holdoff;
        const double xh = g.wc + (holdoff - hpos) / f.hdiv_s * g.dw;
        if (std::abs(x - xh) < 16) return {HitItem::holdoff};
        return {HitItem::none};
    }
    if (g.l < x && x < g.r && g.b < y && y < g.t) return {HitItem::screen};
    return {HitItem::none};
}

std::optional<bool> MouseHandler::handle_wheel(double x, double y, double delta) {
    // Small angles add up to steps of 300, rounded to the nearest: two turns of 120 give 240 / 300
    // = 0.8, so one step, and -60 stays as the remainder. The step is used up even where the item
    // takes no wheel.
    _wheel_delta += delta;
    const int steps = static_cast<int>(round_half_even(_wheel_delta / 300));
    _wheel_delta -= 300 * steps;
    if (steps == 0) return std::nullopt;
    const Hit hit = get_top_item(x, y);
    if (hit.item == HitItem::channel) {
        zoom_channel(*hit.channel, steps);
        return true;
    }
    if (hit.item == HitItem::screen) {
        zoom_timebase(steps);
        return true;
    }
    if (hit.item == HitItem::horiz_trigger) {
        zoom_timebase(steps, true);
        return true;
    }
    return false;
}

void MouseHandler::zoom_timebase(int steps, bool keep_pos) {
    if (gui.timebase.state().locked || steps == 0) return;
    if (!gui.timebase.state().power_user) _wheel_delta = 0;
    gui.timebase.zoom(steps, keep_pos);
}

// Moves one entry along kScales per call; only the sign of steps counts. Negative takes the next
// larger scale, positive the next smaller, and beyond either end of the list the scale stays.
void MouseHandler::zoom_channel(ChannelModel& ch, int steps, bool screen_center) {
    ChannelSettings next = ch.state();
    const double s = next.scale, r = next.offset / s;
    if (steps < 0) {
        for (double v : kScales)
            if (v > s) {
                next.scale = v;
                break;
            }
    } else if (steps > 0) {
        for (auto it = kScales.rbegin(); it != kScales.rend(); ++it)
            if (*it < s) {
                next.scale = *it;
                break;
            }
    }
    // Beyond the drop-down's list the scale is entered manually.
    next.scale_manual = next.scale_manual || !is_scale_step(next.scale);
    // r is the offset in divisions. Scaling it keeps the marker at its height: offset 2 at scale 1
    // becomes 4 at scale 2. With screen_center the offset stays, and so does the voltage in the
    // middle of the plot.
    if (!screen_center) next.offset = r * next.scale;
    ch.assign(next);
}

void MouseHandler::handle_press(double x, double y, Qt::MouseButtons buttons) {
    if (buttons & (Qt::LeftButton | Qt::MiddleButton)) {
        _drag_start = {x, y};
        // Cached before handle_move(), which treats this press as the first move of the drag.
        _drag_cache = get_top_item(x, y);
    }
    if (buttons & Qt::RightButton) gui.cursors.next_stage();
    handle_move(x, y, buttons);
}

std::optional<bool> MouseHandler::drag(double x, double y, Qt::MouseButtons buttons) {
    const FrameSnapshot f = _screen.snapshot();
    const Bounds& g = f.g;
    const Hit& hit = *_drag_cache;
    if (hit.item == HitItem::screen) {
        if (gui.timebase.state().locked) return std::nullopt;
        const double dx = x - _drag_start[0];
        const ChannelFrame* focused = f.focused_channel();
        if (focused && focused->pseudo && (buttons & Qt::MiddleButton)) {
            _drag_start[0] = x;
            focused->model->set_shift(focused->s.shift - dx / g.dw * f.hdiv_s);
            return true;
        }
        const double q = round_half_even(dx / (0.5 * g.dw));
        if (q == 0) return std::nullopt;
        // The part not yet panned stays in the start point: with 100 px divisions a move of 60 px
        // pans half a division and leaves 10 px for the next move.
        _drag_start[0] = x - (dx - q * 0.5 * g.dw);
        gui.timebase.pan(-q * 0.5 * f.hdiv_s);
        return true;
    }
    if (hit.item == HitItem::horiz_trigger) {
        // The power-user face has no position: its span is dragged instead.
        if (!gui.timebase.state().power_user)
            gui.timebase.set_position(-round_half_even(2 * (x - g.wc) / g.dw) / 2 * f.hdiv_s);
        return true;
    }
    if (hit.item == HitItem::holdoff) {
        gui.trigger.set_holdoff(round_half_even(2 * (x - g.wc) / g.dw) / 2 * f.hdiv_s + f.hpos);
        return true;
    }
    if (hit.item == HitItem::trigger) {
        const double dy = round_half_even(2 * (g.hc - y) / g.dh) * g.dh / 2;
        gui.trigger.set_level(-dy * hit.scale - hit.offset);
        return true;
    }
    if (hit.item == HitItem::channel && hit.channel) {
        const double s = hit.channel->state().scale;
        const double dv = (y - _drag_start[1]) / g.dh * s;
        // Counted from the offset and pointer at the press, so rounding does not add up. At scale
        // 2 a drag of 1.3 from 0 gives round(1.3) * 2 / 2 = 1, half a division.
        const double offset = round_half_even(2 * (hit.offset + dv) / s) * s / 2;
        if (offset != hit.channel->state().offset) {
            hit.channel->set_offset(offset);
            return true;
        }
    }
    return std::nullopt;
}

std::optional<bool> MouseHandler::handle_move(double x, double y, Qt::MouseButtons buttons) {
    if (_touch_scale || !_screen.resolution) return std::nullopt;
    std::optional<bool> changed;
    if ((buttons & (Qt::LeftButton | Qt::MiddleButton)) && _drag_cache) changed = drag(x, y, buttons);
    // Taken after the drag, so the cursor follows the view as the drag left it.
    const FrameSnapshot f = _screen.snapshot();
    const Bounds& g = f.g;
    _hover_loc = std::array<double, 2>{x, y};
    _clipped_hover_loc = std::array<double, 2>{std::clamp(x, g.l, g.r), std::clamp(y, g.b, g.t)};
    if (f.focused_channel()) {
        const auto [t, v] = f.xy_to_real((*_clipped_hover_loc)[0], (*_clipped_hover_loc)[1]);
        gui.cursors.follow({t, v});
    }
    // While an item is held there is no new hit test, so crossing another marker changes neither
    // focus nor pointer shape.
    if (_drag_cache) return changed;
    set_pointer_shape(get_top_item(x, y).item);
    return changed;
}

void MouseHandler::set_pointer_shape(HitItem item) {
    if (_last_item && *_last_item == item) return;
    _last_item = item;
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
    if (item == HitItem::channel || item == HitItem::trigger)
        QApplication::setOverrideCursor(Qt::SizeVerCursor);
    else if (item == HitItem::screen || item == HitItem::horiz_trigger || item == HitItem::holdoff)
        QApplication::setOverrideCursor(Qt::SizeHorCursor);
}

bool MouseHandler::handle_touch(QTouchEvent* event) {
    if (event->type() == QEvent::TouchEnd) {
        _touch_scale.reset();
        return false;
    }
    const auto& points = event->points();
    if (points.size() != 2) return false;
    const QPointF a = points[0].position(), b = points[1].position();
    // The floor of 50 px keeps nearly aligned fingers from giving huge ratios along that axis.
    const std::array<double, 2> sep{std::max(std::abs(a.x() - b.x()), 50.0), std::max(std::abs(a.y() - b.y()), 50.0)};
    if (!_touch_scale) {
        _touch_scale = sep;
        return false;
    }
    const bool horizontal = (*_touch_scale)[0] > (*_touch_scale)[1];
    const std::size_t k = horizontal ? 0 : 1;
    const double ratio = sep[k] / (*_touch_scale)[k];
    // Changes of less than about 15 % do nothing. From 200 px the fingers must spread past 230 px;
    // the new separation then becomes the reference, so a longer pinch acts repeatedly.
    if (((*_touch_scale)[k] > 50 && ratio < 0.85) || ratio > 1.15) {
        if (horizontal) {
            zoom_timebase(ratio > 1 ? 300 : -300);
        } else if (ChannelModel* focused = gui.channels.focused()) {
            zoom_channel(*focused, ratio > 1 ? 300 : -300, true);
        }
        (*_touch_scale)[k] = sep[k];
        return true;
    }
    return false;
}

}  // namespace zn::gui
