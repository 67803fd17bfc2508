// The display's geometry: the static quads and graticule of a size, and the
// per-frame markers, tags, label blocks, notice and cursor lines.
#include "gui/screen/screen.h"

#include "core/numeric.h"
#include "gui/channel/channel.h"
#include "gui/channel/scale.h"
#include "gui/channel/settings.h"
#include "gui/components/unit_input.h"
#include "gui/global_state.h"
#include "gui/screen/atlas_layout.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"
#include "gui/topbar.h"

#include <algorithm>

namespace zn::gui {

namespace {

constexpr std::array<float, 3> kGridLight{0.8f, 0.8f, 0.8f}, kGridDark{0.3f, 0.3f, 0.3f};
constexpr std::array<float, 3> kSweep{0.6f, 0.6f, 0.7f};
constexpr std::array<float, 3> kCursorLight{0.0f, 0.0f, 0.1f}, kCursorDark{0.8f, 0.8f, 0.9f};

Vertex vx(double x, double y, double a = 0, double b = 0, double c = 0) {
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(a), static_cast<float>(b),
            static_cast<float>(c)};
}
Vertex vc(double x, double y, const std::array<float, 3>& c) {
    return {static_cast<float>(x), static_cast<float>(y), c[0], c[1], c[2]};
}

}  // namespace

std::map<int, Vertices> Screen::static_geometry(double w, double h, int L, double dpr, double time_label_w) {
    const Bounds g = get_bounds(w, h);
    auto snap = [dpr](double v) { return round_half_even(v * dpr) / dpr; };
    std::map<int, Vertices> out;
    const double u0 = 0.5 / backend::H_RESOLUTION, u1 = (L - 0.5) / backend::H_RESOLUTION;
    tris(out[vbo::DENSITY_QUAD], vx(g.l, g.b, u0, 0), vx(g.l, g.t, u0, 1), vx(g.r, g.t, u1, 1), vx(g.r, g.b, u1, 0));
    tris(out[vbo::HIST_QUAD], vx(g.r + 16, g.b, 0, 0), vx(g.r + 16, g.t, 0, 1), vx(w, g.t, 1, 1), vx(w, g.b, 1, 0));
    tris(out[vbo::MEAS_QUAD], vx(g.l, g.b, 0, 0), vx(g.l, g.t, 0, 1), vx(g.r, g.t, 1, 1), vx(g.r, g.b, 1, 0));
    const auto grid = gui.light_mode ? kGridLight : kGridDark;
    Vertices& lines = out[vbo::GRID];
    for (int i = -6; i <= 6; ++i) {
        const double x = snap(g.wc + i * g.dw), y = snap(g.hc + i * g.dh);
        lines.insert(lines.end(), {vc(g.l - 6, y, grid), vc(g.r, y, grid), vc(x, g.t, grid), vc(x, g.b - 6, grid)});
    }
    Vertices& labels = out[vbo::LABELS];
    // Show every k-th time label, the fewest skipped that keeps the widest
    // label clear of its neighbours.
    int stride = 12;
    for (int k : {1, 2, 3, 4, 6}) {
        if (time_label_w + 2 <= k * g.dw) {
            stride = k;
            break;
        }
    }
    for (int i = 0; i <= 12; ++i) {
        double x = snap(g.wc + (i - 6) * g.dw);
        if ((i - 6) % stride != 0) x = -1000;
        const atlas::Slot ts = atlas::time_label(i);
        const double half = ts.w / 2.0;
        tris(labels, vx(x - half, g.b - 12, ts.x, ts.y), vx(x - half, g.b - 12 - ts.h, ts.x, ts.y + ts.h),
             vx(x + half, g.b - 12 - ts.h, ts.x + ts.w, ts.y + ts.h), vx(x + half, g.b - 12, ts.x + ts.w, ts.y));
        const double y = snap(g.hc - (i - 6) * g.dh), lp = snap(g.l);
        const atlas::Slot vs = atlas::volt_label(i);
        const double right = lp - 12, left = right - vs.w, half_h = vs.h / 2.0;
        tris(labels, vx(left, y + half_h, vs.x, vs.y), vx(left, y - half_h, vs.x, vs.y + vs.h),
             vx(right, y - half_h, vs.x + vs.w, vs.y + vs.h), vx(right, y + half_h, vs.x + vs.w, vs.y));
    }
    return out;
}

void Screen::_update_axis_vbo() {
    if (!resolution) return;
    for (const auto& [index, vertices] :
         static_geometry(resolution->first, resolution->second, _len_ts.value_or(0), dpr, _time_label_w))
        _write_vbo(index, vertices);
}

void Screen::_update_dynamic_vbo() {
    if (!resolution || !gui.sidebar) return;
    const Bounds g = get_bounds(resolution->first, resolution->second);
    const double hs = gui.hdiv.value_or(100) * 1e-12, hp = gui.hpos.value_or(0);
    const double lp = _round_dpr(g.l), rp = _round_dpr(g.r), tp = _round_dpr(g.t);

    const double len = _len_ts.value_or(0);
    const double sweep_x = len > 0 && gui.api ? g.l + (g.r - g.l) * gui.api->idx / len : g.l;
    _write_vbo(vbo::SWEEP, {vc(sweep_x, g.b, kSweep), vc(sweep_x, g.t, kSweep)});

    if (!_last_ac || *_last_ac != gui.focused_channel()) request_ui_update();
    _last_ac = gui.focused_channel();

    SidebarContent& content = *gui.sidebar->content;
    Vertices quads;
    for (Channel* ch : content.ordered_channels()) {
        const double s = ch->settings->scale->value(), o = ch->settings->offset->value();
        double y = std::clamp<double>(round_half_even(g.hc + o / s * g.dh), g.b, g.t);
        if (!ch->active) y = -100;
        y = _round_dpr(y);
        const double a = (ch->index + 1) * 24;
        tris(quads, vx(lp, y + 12, 128, a), vx(lp, y - 12, 128, a + 24), vx(lp + 32, y - 12, 160, a + 24),
             vx(lp + 32, y + 12, 160, a));
    }
    const double level = gui.trigger.state().level, holdoff = gui.trigger.state().holdoff;
    if (!content.channels.empty()) {
        const Channel& ch1 = *content.channels.front();
        const double s = ch1.settings->scale->value(), o = ch1.settings->offset->value();
        const double y = _round_dpr(std::clamp<double>(round_half_even(g.hc + (o + level) / s * g.dh), g.b, g.t));
        tris(quads, vx(rp - 32, y + 12, 128, 0), vx(rp - 32, y - 12, 128, 24), vx(rp, y - 12, 160, 24),
             vx(rp, y + 12, 160, 0));
    }
    for (int tag = 0; tag < 2; ++tag) {
        const double when = tag == 0 ? 0.0 : holdoff;
        double x = _round_dpr(g.wc + (when - hp) / hs * g.dw);
        if (x <= lp + 20 || x >= rp - 20) x = -999;
        const double v0 = 32 * tag;
        tris(quads, vx(x + 12, tp, 184, v0), vx(x - 12, tp, 160, v0), vx(x - 12, tp - 32, 160, v0 + 32),
             vx(x + 12, tp - 32, 184, v0 + 32));
    }
    tris(quads, vx(rp - 322, tp - 30, 212, 320), vx(rp - 322, tp - 50, 212, 340), vx(rp - 22, tp - 50, 512, 340),
         vx(rp - 22, tp - 30, 512, 320));

    std::vector<Channel*> by_index = content.channels;
    std::sort(by_index.begin(), by_index.end(), [](const Channel* a, const Channel* b) { return a->index < b->index; });
    const double W = rp - lp;
    double x = 10;
    int rows = 0;
    for (const Channel* ch : by_index) {
        if (!(ch->active && ch->index <= 16)) continue;
        if (x + ch->_label_width >= W - 10) {
            x = 10;
            ++rows;
        }
        x += ch->_label_width + 10;
    }
    x = 10;
    int j = rows;
    for (const Channel* ch : by_index) {
        const double lw = ch->_label_width;
        const bool shown = gui.enable_channel_labels && ch->active && ch->index <= 16;
        if (shown && x + lw >= W - 10) {
            x = 10;
            --j;
        }
        const double y0 = shown ? g.b + 10 + 50 * j : -100;
        const double a = 340 + 40 * ch->index;
        tris(quads, vx(lp + x, y0 + 40, 212, a), vx(lp + x, y0, 212, a + 40), vx(lp + x + lw, y0, 212 + lw, a + 40),
             vx(lp + x + lw, y0 + 40, 212 + lw, a));
        if (shown) x += lw + 10;
    }
    // The status notice, centred on the plot; off screen while there is none.
    const atlas::Slot ns = atlas::status_notice;
    const double nx = _notice == Notice::none ? -1000 : _round_dpr(g.wc - ns.w / 2.0);
    const double ny = _round_dpr(g.hc + ns.h / 2.0);
    tris(quads, vx(nx, ny, ns.x, ns.y), vx(nx, ny - ns.h, ns.x, ns.y + ns.h),
         vx(nx + ns.w, ny - ns.h, ns.x + ns.w, ns.y + ns.h), vx(nx + ns.w, ny, ns.x + ns.w, ns.y));
    _write_vbo(vbo::CHANNELS, quads);

    Vertices cursor_lines;
    const auto cc = gui.light_mode ? kCursorLight : kCursorDark;
    for (int i = 0; i <= std::max(gui.cursors.stage, 1); ++i) {
        const auto& [t, v] = gui.cursors.points[static_cast<std::size_t>(i)];
        if (!t || !v) continue;
        auto [cx, cy] = real_to_xy(*t, *v);
        cx = std::clamp(cx, lp, rp);
        cy = std::clamp(cy, g.b, tp);
        cursor_lines.insert(cursor_lines.end(), {vc(cx, g.b, cc), vc(cx, tp, cc), vc(lp, cy, cc), vc(rp, cy, cc)});
    }
    if (!cursor_lines.empty()) _write_vbo(vbo::CURSORS, cursor_lines);
}

}  // namespace zn::gui
