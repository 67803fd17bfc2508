// The display's geometry: the static quads and graticule of a size, and the
// per-frame markers, tags, label blocks, notice and cursor lines.
#include "gui/screen/screen.h"

#include "core/numeric.h"
#include "gui/screen/atlas_layout.h"

#include <algorithm>

namespace zn::gui {

namespace {

constexpr std::array<float, 3> kGridLight{0.8f, 0.8f, 0.8f}, kGridDark{0.3f, 0.3f, 0.3f};
constexpr std::array<float, 3> kSweep{0.6f, 0.6f, 0.7f};
constexpr std::array<float, 3> kCursorLight{0.0f, 0.0f, 0.1f}, kCursorDark{0.8f, 0.8f, 0.9f};

// A vertex is a position plus three free floats. Quads put texture coordinates in the first two,
// while vc fills the same three with a colour.
Vertex vx(double x, double y, double a = 0, double b = 0, double c = 0) {
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(a), static_cast<float>(b),
            static_cast<float>(c)};
}
// A segment cut to the rectangle [l, r] x [b, t] (Liang-Barsky); false
// when none of it is inside.
bool clip(double& x0, double& y0, double& x1, double& y1, double l, double r, double b, double t) {
    // The part kept runs from u0 to u1 along the segment, with 0 the start and 1 the end. Each
    // pair (p, q) is one edge and demands u * p <= q. With x from -5 to 15 cut to [0, 10], the
    // left edge raises u0 to 5/20 = 0.25 and the right edge lowers u1 to 15/20 = 0.75, giving x
    // from 0 to 10.
    double u0 = 0, u1 = 1;
    const double dx = x1 - x0, dy = y1 - y0;
    for (const auto& [p, q] :
         {std::pair{-dx, x0 - l}, std::pair{dx, r - x0}, std::pair{-dy, y0 - b}, std::pair{dy, t - y0}}) {
        // Parallel to this edge: the segment is wholly outside it or not limited by it, and
        // dividing by p must be avoided.
        if (p == 0) {
            if (q < 0) return false;
            continue;
        }
        const double u = q / p;
        if (p < 0)
            u0 = std::max(u0, u);
        else
            u1 = std::min(u1, u);
        if (u0 > u1) return false;
    }
    // Both ends are worked out from the original x0 and y0, so the new start waits in ax, ay until
    // the end is stored.
    const double ax = x0 + u0 * dx, ay = y0 + u0 * dy;
    x1 = x0 + u1 * dx;
    y1 = y0 + u1 * dy;
    x0 = ax;
    y0 = ay;
    return true;
}

constexpr std::array<float, 3> kMaskLight{0.25f, 0.25f, 0.3f}, kMaskDark{0.75f, 0.75f, 0.8f},
    kMaskHit{0.95f, 0.15f, 0.15f};

// Declared ahead because mask_lines needs it before its definition.
Vertex vc(double x, double y, const std::array<float, 3>& c);

// The mask tests' polygons, and the hit spans in red, inside the plot.
Vertices mask_lines(const FrameSnapshot& f, double l, double r, double b, double t) {
    Vertices out;
    const auto segment = [&](const ChannelFrame* ch, double t0, double v0, double t1, double v1,
                             const std::array<float, 3>& c) {
        // Segments that would overrun the masks' range of the shared buffer are dropped, so the
        // last overlays lose lines first.
        if (static_cast<int>(out.size()) + 2 > vbo::MASKS_END - vbo::MASKS) return;
        // Mask times are in nanoseconds and real_to_xy is given seconds. The bindings are copies,
        // which clip may then shorten in place.
        auto [x0, y0] = f.real_to_xy(t0 * 1e-9, v0, ch);
        auto [x1, y1] = f.real_to_xy(t1 * 1e-9, v1, ch);
        if (clip(x0, y0, x1, y1, l, r, b, t)) out.insert(out.end(), {vc(x0, y0, c), vc(x1, y1, c)});
    };
    for (const FrameSnapshot::EyeMaskOverlay& m : f.eye_masks) {
        const ChannelFrame* ch = f.channel(m.channel);
        // An overlay is skipped when its channel is not in the snapshot or is hidden.
        if (!ch || !ch->visible()) continue;
        for (const auto& e : m.edges) segment(ch, e[0], e[1], e[2], e[3], f.light ? kMaskLight : kMaskDark);
        // A hit is one time and two voltages, so it becomes a vertical line.
        for (const auto& h : m.hits) segment(ch, h[0], h[1], h[0], h[2], kMaskHit);
    }
    return out;
}

Vertex vc(double x, double y, const std::array<float, 3>& c) {
    return {static_cast<float>(x), static_cast<float>(y), c[0], c[1], c[2]};
}

}  // namespace

std::map<int, Vertices> Screen::static_geometry(double w, double h, int L, double dpr, double time_label_w,
                                                bool light) {
    const Bounds g = get_bounds(w, h);
    // Rounds to whole device pixels. At dpr 1.5, 10.5 becomes 15.75, then 16, and comes back as
    // 10.67 logical pixels.
    auto snap = [dpr](double v) { return round_half_even(v * dpr) / dpr; };
    std::map<int, Vertices> out;
    // From the centre of texture column 0 to the centre of column L - 1, as the texture is
    // H_RESOLUTION wide but only L columns are in use.
    const double u0 = 0.5 / backend::H_RESOLUTION, u1 = (L - 0.5) / backend::H_RESOLUTION;
    tris(out[vbo::DENSITY_QUAD], vx(g.l, g.b, u0, 0), vx(g.l, g.t, u0, 1), vx(g.r, g.t, u1, 1), vx(g.r, g.b, u1, 0));
    // Drawn into a target of L texels across: texel x shows texture column x.
    const double u_end = static_cast<double>(L) / backend::H_RESOLUTION;
    // Here u runs from 0 to L / H_RESOLUTION without the half-texel inset: the centre of texel x,
    // (x + 0.5) / L of the way across, lands on (x + 0.5) / H_RESOLUTION, the centre of column x.
    tris(out[vbo::DENSITY_COLUMNS], vx(0, g.b, 0, 0), vx(0, g.t, 0, 1), vx(w, g.t, u_end, 1), vx(w, g.b, u_end, 0));
    tris(out[vbo::HIST_QUAD], vx(g.r + 16, g.b, 0, 0), vx(g.r + 16, g.t, 0, 1), vx(w, g.t, 1, 1), vx(w, g.b, 1, 0));
    tris(out[vbo::MEAS_QUAD], vx(g.l, g.b, 0, 0), vx(g.l, g.t, 0, 1), vx(g.r, g.t, 1, 1), vx(g.r, g.b, 1, 0));
    const auto grid = light ? kGridLight : kGridDark;
    Vertices& lines = out[vbo::GRID];
    // Thirteen lines each way bound twelve divisions. Each reaches 6 pixels past the left or
    // bottom edge as a tick.
    for (int i = -6; i <= 6; ++i) {
        const double x = snap(g.wc + i * g.dw), y = snap(g.hc + i * g.dh);
        lines.insert(lines.end(), {vc(g.l - 6, y, grid), vc(g.r, y, grid), vc(x, g.t, grid), vc(x, g.b - 6, grid)});
    }
    Vertices& labels = out[vbo::LABELS];
    // Show every k-th time label, the fewest skipped that keeps the widest
    // label clear of its neighbours.
    int stride = 12;
    // With a 60 pixel label and divisions of 25, 62 exceeds 25 and 50 but fits in 75, so every
    // third label shows. If even 6 divisions are too narrow, the stride of 12 leaves only the
    // centre label.
    for (int k : {1, 2, 3, 4, 6}) {
        if (time_label_w + 2 <= k * g.dw) {
            stride = k;
            break;
        }
    }
    for (int i = 0; i <= 12; ++i) {
        double x = snap(g.wc + (i - 6) * g.dw);
        // Skipped labels are parked off screen rather than left out, so the vertex count and order
        // do not depend on the stride.
        if ((i - 6) % stride != 0) x = -1000;
        const atlas::Slot ts = atlas::time_label(i);
        const double half = ts.w / 2.0;
        // Widget y grows upwards here but atlas rows grow downwards, so the upper corners take
        // ts.y and the lower ones ts.y + ts.h.
        tris(labels, vx(x - half, g.b - 12, ts.x, ts.y), vx(x - half, g.b - 12 - ts.h, ts.x, ts.y + ts.h),
             vx(x + half, g.b - 12 - ts.h, ts.x + ts.w, ts.y + ts.h), vx(x + half, g.b - 12, ts.x + ts.w, ts.y));
        // Voltage label 0 is at the top, six divisions above the centre, while time label 0 is at
        // the left.
        const double y = snap(g.hc - (i - 6) * g.dh), lp = snap(g.l);
        const atlas::Slot vs = atlas::volt_label(i);
        const double right = lp - 12, left = right - vs.w, half_h = vs.h / 2.0;
        tris(labels, vx(left, y + half_h, vs.x, vs.y), vx(left, y - half_h, vs.x, vs.y + vs.h),
             vx(right, y - half_h, vs.x + vs.w, vs.y + vs.h), vx(right, y + half_h, vs.x + vs.w, vs.y));
    }
    return out;
}

void Screen::_update_axis_vbo() {
    // Without a size there is nothing to lay out. The result also depends on _len_ts, dpr,
    // _time_label_w and the theme, so a change of any of these needs another call.
    if (!resolution) return;
    for (const auto& [index, vertices] :
         static_geometry(resolution->first, resolution->second, _len_ts.value_or(0), dpr, _time_label_w, _snap.light))
        _write_vbo(index, vertices);
}

void Screen::_update_dynamic_vbo() {
    if (!resolution) return;
    // The map has no MASKS entry when there are no mask lines, so the count must start from zero
    // or the previous frame's vertices would still be counted.
    _mask_vertices = 0;
    for (const auto& [index, vertices] : dynamic_geometry(_snap, _notice != Notice::none, _label_widths)) {
        _write_vbo(index, vertices);
        if (index == vbo::MASKS) _mask_vertices = static_cast<int>(vertices.size());
    }
}

std::map<int, Vertices> Screen::dynamic_geometry(const FrameSnapshot& f, bool notice,
                                                 const std::array<int, N_CH>& label_widths) {
    std::map<int, Vertices> out;
    if (!f.sized()) return out;
    const Bounds& g = f.g;
    const double hs = f.hdiv_s, hp = f.hpos;
    const double lp = f.snap(g.l), rp = f.snap(g.r), tp = f.snap(g.t);

    const double len = f.T;
    // The sweep line stands at the sweep index's share of the plot width: index 250 of 1000 is a
    // quarter across. An empty trace puts it at the left edge.
    const double sweep_x = len > 0 ? g.l + (g.r - g.l) * f.sweep_index / len : g.l;
    out[vbo::SWEEP] = {vc(sweep_x, g.b, kSweep), vc(sweep_x, g.t, kSweep)};

    Vertices& quads = out[vbo::CHANNELS];
    for (const ChannelFrame* ch : f.ordered()) {
        const double s = ch->s.scale, o = ch->s.offset;
        // An offset of 1 at a scale of 0.5 per division puts the marker two divisions above the
        // centre. Clamping keeps the marker of an offset beyond the plot at its edge.
        double y = std::clamp<double>(round_half_even(g.hc + o / s * g.dh), g.b, g.t);
        // Must follow the clamp, which would otherwise pull the parked marker back to the bottom
        // edge.
        if (!ch->visible()) y = -100;
        y = f.snap(y);
        const atlas::Slot m = atlas::channel_marker(ch->index);
        tris(quads, vx(lp, y + 12, m.x, m.y), vx(lp, y - 12, m.x, m.y + m.h), vx(lp + 32, y - 12, m.x + m.w, m.y + m.h),
             vx(lp + 32, y + 12, m.x + m.w, m.y));
    }
    const double level = f.trigger.level, holdoff = f.trigger.holdoff;
    if (!f.channels.empty()) {
        const ChannelFrame& ch1 = f.channels.front();
        const double s = ch1.s.scale, o = ch1.s.offset;
        // The level is measured from the first channel's zero line, so the marker moves with that
        // channel's offset and scale.
        const double y = f.snap(std::clamp<double>(round_half_even(g.hc + (o + level) / s * g.dh), g.b, g.t));
        const atlas::Slot m = atlas::trigger_marker;
        tris(quads, vx(rp - 32, y + 12, m.x, m.y), vx(rp - 32, y - 12, m.x, m.y + m.h),
             vx(rp, y - 12, m.x + m.w, m.y + m.h), vx(rp, y + 12, m.x + m.w, m.y));
    }
    for (int tag = 0; tag < 2; ++tag) {
        const double when = tag == 0 ? 0.0 : holdoff;
        // Time hpos is at the centre. With hpos 0 and 1 us per division, a holdoff of 2 us puts
        // the second tag two divisions to the right. Tags within 20 pixels of a side are parked
        // off screen.
        double x = f.snap(g.wc + (when - hp) / hs * g.dw);
        if (x <= lp + 20 || x >= rp - 20) x = -999;
        const atlas::Slot t = atlas::tag(tag);
        tris(quads, vx(x + 12, tp, t.x + t.w, t.y), vx(x - 12, tp, t.x, t.y), vx(x - 12, tp - 32, t.x, t.y + t.h),
             vx(x + 12, tp - 32, t.x + t.w, t.y + t.h));
    }
    const atlas::Slot hn = atlas::holdoff_notice;
    tris(quads, vx(rp - 322, tp - 30, hn.x, hn.y), vx(rp - 322, tp - 50, hn.x, hn.y + hn.h),
         vx(rp - 22, tp - 50, hn.x + hn.w, hn.y + hn.h), vx(rp - 22, tp - 30, hn.x + hn.w, hn.y));

    // Blocks are laid out by channel index, whatever the snapshot's order. Sorting pointers leaves
    // the snapshot untouched.
    std::vector<const ChannelFrame*> by_index;
    for (const ChannelFrame& c : f.channels) by_index.push_back(&c);
    std::sort(by_index.begin(), by_index.end(), [](const auto* a, const auto* b) { return a->index < b->index; });
    auto width = [&](const ChannelFrame* ch) { return label_widths[static_cast<std::size_t>(ch->index)]; };
    const double W = rp - lp;
    double x = 10;
    // This pass only counts line wraps, because rows fill from the top down while y is measured
    // from the bottom. With W = 500 and three blocks 200 wide, the third would end at 630, past
    // 490, so rows becomes 1: the first two go in row 1 and the third in row 0.
    int rows = 0;
    for (const ChannelFrame* ch : by_index) {
        if (!(ch->visible() && ch->index <= 16)) continue;
        if (x + width(ch) >= W - 10) {
            x = 10;
            ++rows;
        }
        x += width(ch) + 10;
    }
    x = 10;
    int j = rows;
    for (const ChannelFrame* ch : by_index) {
        const double lw = width(ch);
        const bool shown = f.show_channel_labels && ch->visible() && ch->index <= 16;
        // Must wrap exactly where the counting pass did, or j would not end at 0, the bottom row.
        if (shown && x + lw >= W - 10) {
            x = 10;
            --j;
        }
        const double y0 = shown ? g.b + 10 + 50 * j : -100;
        const atlas::Slot b = atlas::label_block(ch->index);
        // Only the first lw pixels of the slot are shown, so the quad is as wide as the label
        // itself.
        tris(quads, vx(lp + x, y0 + 40, b.x, b.y), vx(lp + x, y0, b.x, b.y + b.h),
             vx(lp + x + lw, y0, b.x + lw, b.y + b.h), vx(lp + x + lw, y0 + 40, b.x + lw, b.y));
        if (shown) x += lw + 10;
    }
    // The status notice, centred on the plot; off screen while there is none.
    const atlas::Slot ns = atlas::status_notice;
    const double nx = notice ? f.snap(g.wc - ns.w / 2.0) : -1000;
    const double ny = f.snap(g.hc + ns.h / 2.0);
    tris(quads, vx(nx, ny, ns.x, ns.y), vx(nx, ny - ns.h, ns.x, ns.y + ns.h),
         vx(nx + ns.w, ny - ns.h, ns.x + ns.w, ns.y + ns.h), vx(nx + ns.w, ny, ns.x + ns.w, ns.y));

    Vertices cursor_lines;
    const auto cc = f.light ? kCursorLight : kCursorDark;
    if (f.focused_channel()) {
        // Points 0 and 1 are always looked at, later ones as far as the stage. A point lacking its
        // time or voltage draws nothing, and one outside the plot has its lines held at the edge.
        for (int i = 0; i <= std::max(f.cursors.stage, 1); ++i) {
            const auto& [t, v] = f.cursors.points[static_cast<std::size_t>(i)];
            if (!t || !v) continue;
            auto [cx, cy] = f.real_to_xy(*t, *v);
            cx = std::clamp(cx, lp, rp);
            cy = std::clamp(cy, g.b, tp);
            cursor_lines.insert(cursor_lines.end(), {vc(cx, g.b, cc), vc(cx, tp, cc), vc(lp, cy, cc), vc(rp, cy, cc)});
        }
    }
    // Cursor and mask entries exist only when they have vertices, so a missing key means that
    // nothing is to be drawn, not that the buffer was cleared.
    if (!cursor_lines.empty()) out[vbo::CURSORS] = std::move(cursor_lines);
    if (Vertices masks = mask_lines(f, lp, rp, g.b, tp); !masks.empty()) out[vbo::MASKS] = std::move(masks);
    return out;
}

}  // namespace zn::gui
