#include "gui/screen/mouse_handler.h"

#include "core/numeric.h"
#include "gui/channel/advanced_settings.h"
#include "gui/channel/channel.h"
#include "gui/channel/scale.h"
#include "gui/channel/settings.h"
#include "gui/components/captioned_combo.h"
#include "gui/components/unit_input.h"
#include "gui/global_state.h"
#include "gui/screen/screen.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"
#include "gui/timebase/options.h"
#include "gui/timebase/pu_info.h"
#include "gui/timebase/pu_options.h"
#include "gui/timebase/timebase.h"
#include "gui/topbar.h"
#include "gui/trigger/options.h"
#include "gui/trigger/trigger.h"

#include <QApplication>
#include <QComboBox>
#include <QTouchEvent>

#include <algorithm>
#include <cmath>

namespace zn::gui {

namespace {

const std::array<double, 20> kScales = {0.005, 0.01, 0.02, 0.05, 0.1, 0.2, 0.5,  1,    2,    5,
                                        10,    20,   50,   100,  200, 500, 1000, 2000, 5000, 10000};

double hdiv_s() { return gui.hdiv.value_or(100) * 1e-12; }

}  // namespace

Hit MouseHandler::get_top_item(double x, double y) {
    if (!_screen.resolution || !gui.sidebar) return {HitItem::none};
    const Bounds g = get_bounds(_screen.resolution->first, _screen.resolution->second);
    SidebarContent& content = *gui.sidebar->content;
    if (g.r - 30 < x && x < g.r + 5 && !content.channels.empty()) {
        const Channel& ch1 = *content.channels.front();
        return {HitItem::trigger, ch1.settings->scale->value() / g.dh, ch1.settings->offset->value(), nullptr};
    }
    if (g.l - 5 < x && x < g.l + 30) {
        auto order = content.ordered_channels();
        for (auto it = order.rbegin(); it != order.rend(); ++it) {
            Channel* ch = *it;
            if (!ch->active) continue;
            const double s = ch->settings->scale->value(), o = ch->settings->offset->value();
            const double ym = std::clamp(round_half_even(g.hc + o / s * g.dh), g.b, g.t);
            if (std::abs(y - ym) < 16) {
                gui.set_focused_channel(ch->index);
                return {HitItem::channel, 0, o, ch};
            }
        }
        return {HitItem::none};
    }
    if (g.l + 20 < x && x < g.r - 20 && g.t - 30 < y && y < g.t) {
        const double hpos = gui.hpos.value_or(0);
        const double xt = g.wc - hpos * 1e12 / gui.hdiv.value_or(100) * g.dw;
        if (std::abs(x - xt) < 16) return {HitItem::horiz_trigger};
        const double holdoff = gui.trigger.state().holdoff;
        const double xh = g.wc + (holdoff - hpos) / hdiv_s() * g.dw;
        if (std::abs(x - xh) < 16) return {HitItem::holdoff};
        return {HitItem::none};
    }
    if (g.l < x && x < g.r && g.b < y && y < g.t) return {HitItem::screen};
    return {HitItem::none};
}

std::optional<bool> MouseHandler::handle_wheel(double x, double y, double delta) {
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
    if (gui._autotracking || !gui.topbar) return;
    timebase::Timebase& tb = *gui.topbar->timebase;
    if (gui.power_user()) {
        const std::string fix = tb.pu_info->zoom_fix->currentText().toLower().toStdString();
        const double factor = steps < 0 ? 1.2 : 1 / 1.2;
        auto& pu = *tb.pu_options;
        const double start = pu.start->value(), end = pu.end->value();
        const double span = end - start, mid = (start + end) / 2;
        if (fix == "left") {
            pu.end->set_value(start + span * factor);
        } else if (fix == "right") {
            pu.start->set_value(end - span * factor);
        } else {
            pu.start->set_value(mid - span * factor / 2);
            pu.end->set_value(mid + span * factor / 2);
        }
        pu.res->set_value(pu.res->value() * factor);
        return;
    }
    const double ratio = tb.options->position->value() / gui.hdiv.value_or(100);
    CaptionedCombo& base = *tb.options->base;
    const int last = static_cast<int>(base.entries().size()) - 1;
    if (steps > 0 && base.index() < last) base.set_index(base.index() + 1);
    if (steps < 0 && base.index() > 0) base.set_index(base.index() - 1);
    _wheel_delta = 0;
    if (keep_pos) tb.options->position->set_value(ratio * gui.hdiv.value_or(100));
}

void MouseHandler::zoom_channel(Channel& ch, int steps, bool screen_center) {
    Scale& scale = *ch.settings->scale;
    const double s = scale.value(), o = ch.settings->offset->value();
    const double r = o / s;
    double next = s;
    if (steps < 0) {
        for (double v : kScales)
            if (v > s) {
                next = v;
                break;
            }
    } else if (steps > 0) {
        for (auto it = kScales.rbegin(); it != kScales.rend(); ++it)
            if (*it < s) {
                next = *it;
                break;
            }
    }
    // Beyond the drop-down's list the scale is entered manually.
    bool listed = false;
    for (const auto& [text, v] : Scale::table()) listed |= v == next;
    if (!listed) scale.set_manual(true);
    scale.set_value(next);
    if (!screen_center) ch.settings->offset->set_value(r * scale.value());
    _screen.request_ui_update();
}

void MouseHandler::handle_press(double x, double y, Qt::MouseButtons buttons) {
    if (buttons & (Qt::LeftButton | Qt::MiddleButton)) {
        _drag_start = {x, y};
        _drag_cache = get_top_item(x, y);
    }
    if (buttons & Qt::RightButton) gui.cursors.next_stage();
    handle_move(x, y, buttons);
}

std::optional<bool> MouseHandler::drag(double x, double y, Qt::MouseButtons buttons) {
    const Bounds g = get_bounds(_screen.resolution->first, _screen.resolution->second);
    const Hit& hit = *_drag_cache;
    if (hit.item == HitItem::screen) {
        if (gui._autotracking || !gui.topbar) return std::nullopt;
        timebase::Timebase& tb = *gui.topbar->timebase;
        const double dx = x - _drag_start[0];
        Channel* focused = gui.sidebar ? gui.sidebar->content->active_channel() : nullptr;
        if (focused && focused->pseudo && (buttons & Qt::MiddleButton)) {
            _drag_start[0] = x;
            UnitInput& shift = *focused->advanced_settings->shift;
            shift.set_value(shift.value() - dx / g.dw * hdiv_s());
            return true;
        }
        const double q = round_half_even(dx / (0.5 * g.dw));
        if (q == 0) return std::nullopt;
        _drag_start[0] = x - (dx - q * 0.5 * g.dw);
        const double dt = q * 0.5 * g.dw / g.dw * hdiv_s();
        if (gui.power_user()) {
            tb.pu_options->start->set_value(tb.pu_options->start->value() - dt);
            tb.pu_options->end->set_value(tb.pu_options->end->value() - dt);
        } else {
            tb.options->position->set_value(tb.options->position->value() - dt);
        }
        return true;
    }
    if (hit.item == HitItem::horiz_trigger && gui.topbar) {
        gui.topbar->timebase->set_position(-round_half_even(2 * (x - g.wc) / g.dw) / 2 * hdiv_s());
        return true;
    }
    if (hit.item == HitItem::holdoff) {
        gui.trigger.set_holdoff(round_half_even(2 * (x - g.wc) / g.dw) / 2 * hdiv_s() +
                                                         gui.hpos.value_or(0));
        return true;
    }
    if (hit.item == HitItem::trigger) {
        const double dy = round_half_even(2 * (g.hc - y) / g.dh) * g.dh / 2;
        gui.trigger.set_level(-dy * hit.scale - hit.offset);
        return true;
    }
    if (hit.item == HitItem::channel && hit.channel) {
        const double s = hit.channel->settings->scale->value();
        const double dv = (y - _drag_start[1]) / g.dh * s;
        const double offset = round_half_even(2 * (hit.offset + dv) / s) * s / 2;
        if (offset != hit.channel->settings->offset->value()) {
            hit.channel->settings->offset->set_value(offset);
            _screen.request_ui_update();
            return true;
        }
    }
    return std::nullopt;
}

std::optional<bool> MouseHandler::handle_move(double x, double y, Qt::MouseButtons buttons) {
    if (_touch_scale || !_screen.resolution) return std::nullopt;
    std::optional<bool> changed;
    if ((buttons & (Qt::LeftButton | Qt::MiddleButton)) && _drag_cache) changed = drag(x, y, buttons);
    const Bounds g = get_bounds(_screen.resolution->first, _screen.resolution->second);
    _hover_loc = std::array<double, 2>{x, y};
    _clipped_hover_loc = std::array<double, 2>{std::clamp(x, g.l, g.r), std::clamp(y, g.b, g.t)};
    if (gui.sidebar && gui.sidebar->content->active_channel()) {
        const auto [t, v] = xy_to_real((*_clipped_hover_loc)[0], (*_clipped_hover_loc)[1]);
        gui.cursors.points[static_cast<std::size_t>(gui.cursors.stage)] = {t, v};
    }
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
    const std::array<double, 2> sep{std::max(std::abs(a.x() - b.x()), 50.0), std::max(std::abs(a.y() - b.y()), 50.0)};
    if (!_touch_scale) {
        _touch_scale = sep;
        return false;
    }
    const bool horizontal = (*_touch_scale)[0] > (*_touch_scale)[1];
    const std::size_t k = horizontal ? 0 : 1;
    const double ratio = sep[k] / (*_touch_scale)[k];
    if (((*_touch_scale)[k] > 50 && ratio < 0.85) || ratio > 1.15) {
        if (horizontal) {
            zoom_timebase(ratio > 1 ? 300 : -300);
        } else if (gui.sidebar && gui.sidebar->content->active_channel()) {
            zoom_channel(*gui.sidebar->content->active_channel(), ratio > 1 ? 300 : -300, true);
        }
        (*_touch_scale)[k] = sep[k];
        return true;
    }
    return false;
}

}  // namespace zn::gui
