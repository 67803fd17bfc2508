#include "gui/screen/trace.h"

#include "core/numeric.h"
#include "gui/channel/advanced_settings.h"
#include "gui/channel/channel.h"
#include "gui/channel/color.h"
#include "gui/channel/scale.h"
#include "gui/channel/settings.h"
#include "gui/components/unit_input.h"
#include "gui/global_state.h"
#include "gui/screen/screen.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"

#include <QCheckBox>

#include <cmath>

namespace zn::gui {

namespace {

Vertices line(std::size_t first_point, const std::vector<double>& values, const std::array<float, 3>& c) {
    Vertices out(values.size());
    for (std::size_t j = 0; j < values.size(); ++j)
        out[j] = {static_cast<float>(first_point + j), static_cast<float>(values[j]), c[0], c[1], c[2]};
    return out;
}

double focused_shift() {
    if (!gui.sidebar) return 0;
    const Channel* f = gui.sidebar->content->active_channel();
    return f && !f->pseudo ? f->advanced_settings->shift->value() : 0;
}

}  // namespace

std::vector<double> Trace::view_grid() {
    const double c = gui.hpos.value_or(0) * 1e9, d = gui.hdiv.value_or(100) * 1e-3;
    std::vector<double> grid(PSEUDO_GRID);
    for (int k = 0; k < PSEUDO_GRID; ++k)
        grid[static_cast<std::size_t>(k)] = c - 6 * d + 12 * d * k / (PSEUDO_GRID - 1);
    return grid;
}

void Trace::pre_update(const std::optional<backend::UpdateRecord>& record, int pass) {
    _screen.program(Prog::trace).bind();
    if (!record || !gui.sidebar || !_screen.resolution) return;
    const Bounds g = get_bounds(_screen.resolution->first, _screen.resolution->second);
    _screen.glUniform4f(_screen.uniforms.trace.bounds, static_cast<float>(g.l / g.w), static_cast<float>(g.r / g.w),
                        static_cast<float>(g.t / g.h), static_cast<float>(g.b / g.h));
    const auto& channels = gui.sidebar->content->channels;
    // Rows 0-3 of the record in pass 0, rows 4-7 in pass 1.
    for (int row = 0; row < 4 && 4 * pass + row < record->channels; ++row) {
        const int i = 4 * pass + row;
        if (i >= static_cast<int>(channels.size())) break;
        Channel& ch = *channels[static_cast<std::size_t>(i)];
        if (ch.pseudo) continue;
        const bool hold = ch.advanced_settings->minmax_hold->isChecked();
        const auto c = color(ch.color);
        if (gui._post_processor[static_cast<std::size_t>(i)] || hold || _render_flag[static_cast<std::size_t>(i)]) {
            std::vector<double> values = gui.trace(i);
            for (double& v : values) v /= ch.attenuation();
            _screen._write_raw(vbo::trace(i, 0), line(0, values, c));
        } else {
            std::vector<double> values(static_cast<std::size_t>(record->m));
            for (int j = 0; j < record->m; ++j) values[static_cast<std::size_t>(j)] = record->trace_at(i, j);
            _screen._write_raw(vbo::trace(i, 0) + record->start,
                               line(static_cast<std::size_t>(record->start), values, c));
        }
        _render_flag[static_cast<std::size_t>(i)] = hold;
    }
}

void Trace::_update_pseudo_trace(Channel& channel) {
    const ChannelData data = channel.data();
    const double shift_ns = 1e9 * (focused_shift() + channel.advanced_settings->shift->value());
    const std::vector<double> grid = view_grid();
    std::vector<double> values(PSEUDO_GRID, NAN);
    std::vector<double> t_sel, v_sel;
    double earliest = INFINITY, latest = -INFINITY;
    for (std::size_t k = 0; k < data.times.size() && k < data.values.size(); ++k) {
        const double t = data.times[k] - shift_ns;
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
            values[static_cast<std::size_t>(k)] = (t < earliest || t > latest) ? NAN : interp(t, t_sel, v_sel);
        }
    }
    _screen._write_raw(vbo::trace(channel.index, 0), line(0, values, color(channel.color)));
}

void Trace::update_pseudo_traces() {
    if (!gui.sidebar) return;
    for (Channel* c : gui.sidebar->content->channels)
        if (c->pseudo && c->vector()) _update_pseudo_trace(*c);
}

void Trace::stat_update(Channel& ch, Envelope which) {
    if (!ch._max_cache) return;
    const bool is_min = which == Envelope::min;
    const std::vector<double>& cached = is_min ? ch._max_cache->min : ch._max_cache->max;
    const auto& rgb = ch.advanced_settings->minmax_color->rgb;
    const std::array<float, 3> c{rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f};
    std::vector<double> values;
    if (ch.pseudo) {
        const std::vector<double> grid = view_grid();
        const double shift_ns = 1e9 * ch.advanced_settings->shift->value();
        values.resize(grid.size());
        for (std::size_t k = 0; k < grid.size(); ++k)
            values[k] = interp(grid[k] + shift_ns, ch._max_cache->times, cached);
    } else {
        values = cached;
        for (double& v : values) v /= ch.attenuation();
    }
    _screen._write_raw(vbo::trace(ch.index, is_min ? 1 : 2), line(0, values, c));
}

void Trace::draw_region(int first, int n) {
    _screen.draw(GL_LINES, first, 2 * (n / 2));
    _screen.draw(GL_LINES, first + 1, 2 * ((n - 1) / 2));
}

void Trace::paintGL() {
    if (!gui.sidebar) return;
    _screen.program(Prog::trace).bind();
    const int len = gui.api ? gui.api->T() : 0;
    for (Channel* ch : gui.sidebar->content->ordered_channels()) {
        ch->_update_max_cache();
        if (!ch->active || !ch->vector()) continue;
        const double a = ch->attenuation();
        _screen.glUniform1f(_screen.uniforms.trace.vdiv, static_cast<float>(ch->settings->scale->value() / a));
        _screen.glUniform1f(_screen.uniforms.trace.vpos, static_cast<float>(ch->settings->offset->value() / a));
        const int n = ch->pseudo ? PSEUDO_GRID : len;
        _screen.glUniform1f(_screen.uniforms.trace.n_trace, static_cast<float>(n));
        draw_region(vbo::trace(ch->index, 0), n);
        if (ch->advanced_settings->minmax_hold->isChecked() && ch->_max_cache) {
            const int m = ch->pseudo ? PSEUDO_GRID : static_cast<int>(ch->_max_cache->min.size());
            stat_update(*ch, Envelope::min);
            draw_region(vbo::trace(ch->index, 1), m);
            stat_update(*ch, Envelope::max);
            draw_region(vbo::trace(ch->index, 2), m);
        }
    }
}

}  // namespace zn::gui
