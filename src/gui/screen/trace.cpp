/*
 * Writes the vector-mode lines into the shared vertex buffer and draws them from there. Each
 * channel has three ranges: its live line, its minimum and its maximum. Instrument channels are
 * filled by pre_update, four per pass, from the update record or the full trace; pseudo channels
 * are re-sampled onto a fixed grid over the view. The buffer keeps its contents between frames, so
 * a chunk need only replace its own points. paintGL then draws the live lines and, for channels
 * holding extremes, writes and draws the envelopes.
 */
#include "gui/screen/trace.h"

#include "app/channel_source.h"
#include "core/numeric.h"
#include "gui/global_state.h"
#include "gui/screen/screen.h"
#include "gui/screen/vector_state.h"

#include <cmath>

namespace zn::gui {

namespace {

// The x of a vertex is its point number, not a time; paintGL passes the number of points as
// n_trace. Three values from first_point 100 get x = 100, 101 and 102.
Vertices line(std::size_t first_point, const std::vector<double>& values, const std::array<float, 3>& c) {
    Vertices out(values.size());
    for (std::size_t j = 0; j < values.size(); ++j)
        out[j] = {static_cast<float>(first_point + j), static_cast<float>(values[j]), c[0], c[1], c[2]};
    return out;
}

std::array<float, 3> rgb(const ChannelFrame& ch) { return color(QString::fromStdString(ch.color)); }

// The shift is zero when nothing is focused or a pseudo channel is, so a pseudo channel's own
// shift is not counted twice.
double focused_shift(const FrameSnapshot& f) {
    const ChannelFrame* c = f.focused_channel();
    return c && !c->pseudo ? c->s.shift : 0;
}

}  // namespace

std::vector<double> Trace::view_grid(const FrameSnapshot& f) {
    const double c = f.hpos * 1e9, d = f.hdiv_s * 1e9;
    std::vector<double> grid(PSEUDO_GRID);
    // Both ends of the view are included, so 769 points make 768 steps, 64 to a division, and
    // point 384 is the centre.
    for (int k = 0; k < PSEUDO_GRID; ++k)
        grid[static_cast<std::size_t>(k)] = c - 6 * d + 12 * d * k / (PSEUDO_GRID - 1);
    return grid;
}

void Trace::pre_update(const std::optional<backend::UpdateRecord>& record, int pass) {
    // Uniform calls act on the bound program, so this has to come before glUniform4f.
    _screen.program(Prog::trace).bind();
    const FrameSnapshot& f = _screen.frame();
    if (!record || !f.sized()) return;
    const Bounds& g = f.g;
    // The plot's edges as fractions of the widget: a left edge at 100 of 1000 pixels is sent as
    // 0.1.
    _screen.glUniform4f(_screen.uniforms.trace.bounds, static_cast<float>(g.l / g.w), static_cast<float>(g.r / g.w),
                        static_cast<float>(g.t / g.h), static_cast<float>(g.b / g.h));
    // Rows 0-3 of the record in pass 0, rows 4-7 in pass 1.
    clear_upper_vector_state();
    // The record and the snapshot may differ in channel count, so both limits are checked.
    for (int row = 0; row < 4 && 4 * pass + row < record->channels; ++row) {
        const int i = 4 * pass + row;
        if (i >= static_cast<int>(f.channels.size())) break;
        const ChannelFrame& ch = f.channels[static_cast<std::size_t>(i)];
        if (ch.pseudo) continue;
        const bool hold = ch.s.minmax_hold;
        const auto c = rgb(ch);
        // These cases rewrite the whole line from point 0. _render_flag holds the previous call's
        // hold setting, so the line is also rewritten once in full after hold is switched off,
        // before chunks resume.
        if (gui.deembedding.processor(i) || hold || _render_flag[static_cast<std::size_t>(i)]) {
            std::vector<double> values = gui.trace(i);
            // Lines are stored without the probe attenuation; paintGL divides scale and offset by
            // it to match.
            for (double& v : values) v /= ch.s.attenuation;
            _screen._write_raw(vbo::trace(i, 0), line(0, values, c));
        } else {
            std::vector<double> values(static_cast<std::size_t>(record->m));
            for (int j = 0; j < record->m; ++j) values[static_cast<std::size_t>(j)] = record->trace_at(i, j);
            // Only points from start to start + m - 1 are replaced; the rest of the line stays
            // from earlier updates.
            _screen._write_raw(vbo::trace(i, 0) + record->start,
                               line(static_cast<std::size_t>(record->start), values, c));
        }
        _render_flag[static_cast<std::size_t>(i)] = hold;
    }
}

void Trace::_update_pseudo_trace(const ChannelFrame& channel) {
    const FrameSnapshot& f = _screen.frame();
    const ChannelData data = channel_data(*channel.model);
    const double shift_ns = 1e9 * (focused_shift(f) + channel.s.shift);
    const std::vector<double> grid = view_grid(f);
    // NaN marks grid points without data, and all of them stay so when no sample falls inside the
    // view.
    std::vector<double> values(PSEUDO_GRID, NAN);
    std::vector<double> t_sel, v_sel;
    double earliest = INFINITY, latest = -INFINITY;
    for (std::size_t k = 0; k < data.times.size() && k < data.values.size(); ++k) {
        const double t = data.times[k] - shift_ns;
        // The range is taken over all samples, not just those in view, so a line whose data goes
        // on past the view is not cut short.
        earliest = std::min(earliest, t);
        latest = std::max(latest, t);
        if (t >= grid.front() && t <= grid.back()) {
            t_sel.push_back(t);
            v_sel.push_back(data.values[k]);
        }
    }
    if (!t_sel.empty()) {
        for (int k = 0; k < PSEUDO_GRID; ++k) {
            const double t = grid[static_cast<std::size_t>(k)];
            // Data from 2 to 8 ns in a view from -6 to 6 ns gives NaN before 2 ns and interpolated
            // values from there on.
            values[static_cast<std::size_t>(k)] = (t < earliest || t > latest) ? NAN : interp(t, t_sel, v_sel);
        }
    }
    _screen._write_raw(vbo::trace(channel.index, 0), line(0, values, rgb(channel)));
}

void Trace::update_math_traces() {
    for (const ChannelFrame& c : _screen.frame().channels)
        if (c.pseudo && c.model->math && c.s.vector) _update_pseudo_trace(c);
}

void Trace::update_pseudo_traces() {
    for (const ChannelFrame& c : _screen.frame().channels)
        if (c.pseudo && c.s.vector) _update_pseudo_trace(c);
}

void Trace::stat_update(const ChannelFrame& ch, Envelope which) {
    const std::optional<MinMaxState>& held = ch.model->max_cache;
    // With no held extremes the buffer is left as it was.
    if (!held) return;
    const bool is_min = which == Envelope::min;
    const std::vector<double>& cached = is_min ? held->min : held->max;
    const auto& rgb = ch.s.minmax_rgb;
    const std::array<float, 3> c{rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f};
    std::vector<double> values;
    if (ch.pseudo) {
        const std::vector<double> grid = view_grid(_screen.frame());
        const double shift_ns = 1e9 * ch.s.shift;
        values.resize(grid.size());
        // The held times carry no shift, so it is added to the view time for the lookup, the
        // reverse of subtracting it from the samples.
        for (std::size_t k = 0; k < grid.size(); ++k) values[k] = interp(grid[k] + shift_ns, held->times, cached);
    } else {
        values = cached;
        for (double& v : values) v /= ch.s.attenuation;
    }
    _screen._write_raw(vbo::trace(ch.index, is_min ? 1 : 2), line(0, values, c));
}

void Trace::draw_region(int first, int n) {
    // GL_LINES joins vertices in pairs, so two calls make a connected line: with n = 5 the first
    // draws 0-1 and 2-3, the second 1-2 and 3-4. With fewer than two points both counts are zero.
    _screen.draw(GL_LINES, first, 2 * (n / 2));
    _screen.draw(GL_LINES, first + 1, 2 * ((n - 1) / 2));
}

void Trace::paintGL() {
    clear_upper_vector_state();
    const FrameSnapshot& f = _screen.frame();
    _screen.program(Prog::trace).bind();
    for (const ChannelFrame* ch : f.ordered()) {
        if (!ch->visible() || !ch->s.vector) continue;
        const double a = ch->s.attenuation;
        _screen.glUniform1f(_screen.uniforms.trace.vdiv, static_cast<float>(ch->s.scale / a));
        _screen.glUniform1f(_screen.uniforms.trace.vpos, static_cast<float>(ch->s.offset / a));
        const int n = ch->pseudo ? PSEUDO_GRID : f.T;
        _screen.glUniform1f(_screen.uniforms.trace.n_trace, static_cast<float>(n));
        draw_region(vbo::trace(ch->index, 0), n);
        const std::optional<MinMaxState>& held = ch->model->max_cache;
        if (ch->s.minmax_hold && held) {
            const int m = ch->pseudo ? PSEUDO_GRID : static_cast<int>(held->min.size());
            // Each envelope is written just before it is drawn, and after the live line, so it
            // lies over it.
            stat_update(*ch, Envelope::min);
            draw_region(vbo::trace(ch->index, 1), m);
            stat_update(*ch, Envelope::max);
            draw_region(vbo::trace(ch->index, 2), m);
        }
    }
}

}  // namespace zn::gui
