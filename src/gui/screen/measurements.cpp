/*
 * Draws the measurement overlays, a region box, two markers and a crossing-time histogram per
 * channel, for four consecutive channels at a time. pre_update turns the frame's overlays into
 * uniforms for the group beginning at start_idx and, on request, rebuilds the histogram texture.
 * paintGL then draws one quad for that group, so each group needs its own pre_update directly
 * before its paintGL.
 */
#include "gui/screen/measurements.h"

#include "core/numeric.h"
#include "gui/global_state.h"
#include "gui/screen/screen.h"
#include "gui/screen/vector_state.h"

#include <algorithm>

namespace zn::gui {

namespace {
constexpr int N_HIST_MEAS = 512;
// Fills the coordinates of an absent marker; zero would not do, since it is a valid time and
// voltage.
constexpr float kNoMarker = -9e9f;
}  // namespace

void screen::Measurements::pre_update(bool update_texture, int start_idx) {
    _screen.glEnable(GL_BLEND);
    _screen.texture(Tex::meas).bind();
    _screen.program(Prog::meas).bind();
    const MeasUniforms& u = _screen.uniforms.meas;
    const FrameSnapshot& f = _screen.frame();
    const Bounds& g = f.g;
    const std::vector<double> ts = gui.api ? gui.api->ts.value_or(std::vector<double>{}) : std::vector<double>{};
    // The smallest and largest time points give the span for both the t_bounds uniform and the
    // histogram samples. Without time points both ends are 0.
    const double first = ts.empty() ? 0 : *std::min_element(ts.begin(), ts.end());
    const double last = ts.empty() ? 0 : *std::max_element(ts.begin(), ts.end());
    float visible[4]{}, low[4]{}, high[4]{};
    // Boxes default to zeros and markers to kNoMarker, so a slot without a measurement overwrites
    // whatever the uniforms held from an earlier call.
    _last_boxes.assign(16, 0);
    _last_markers.assign(16, kNoMarker);
    _any_shown = false;
    for (int j = 0; j < 4; ++j) {
        const int i = start_idx + j;
        const ChannelFrame* ch = f.channel(i);
        if (ch && ch->visible()) {
            visible[j] = 1;
            const auto [lo, hi] = ch->model->bounds();
            low[j] = static_cast<float>(lo);
            high[j] = static_cast<float>(hi);
        }
        const auto rgb = ch ? color(QString::fromStdString(ch->color)) : std::array<float, 3>{0, 0, 0};
        _screen.glUniform3f(u.col[static_cast<std::size_t>(j)], rgb[0], rgb[1], rgb[2]);
        const auto overlay = f.overlays.find(i);
        const MeasurementAux* m = overlay == f.overlays.end() ? nullptr : &overlay->second;
        // An overlay counts just when its channel is visible too; one such slot is enough to make
        // paintGL draw.
        _any_shown |= m != nullptr && visible[j] > 0;
        float* box = _last_boxes.data() + 4 * j;
        float* markers = _last_markers.data() + 4 * j;
        // A box is packed as two times, then two voltages. A measurement bounded in time alone
        // sends 0 for both voltages.
        if (m && m->t_bounds) {
            const auto v = m->v_bounds.value_or(std::array<double, 2>{0, 0});
            box[0] = static_cast<float>((*m->t_bounds)[0]);
            box[1] = static_cast<float>((*m->t_bounds)[1]);
            box[2] = static_cast<float>(v[0]);
            box[3] = static_cast<float>(v[1]);
        }
        const ChannelFrame* mch = m ? f.channel(i) : nullptr;  // the active entry measures its own channel
        if (m && m->p1 && mch && mch->visible()) {
            // Markers are packed as time and voltage of p1, then of p2. A measurement with a
            // single point keeps p2 at kNoMarker.
            const auto p2 = m->p2.value_or(std::array<double, 2>{kNoMarker, kNoMarker});
            markers[0] = static_cast<float>((*m->p1)[0]);
            markers[1] = static_cast<float>((*m->p1)[1]);
            markers[2] = static_cast<float>(p2[0]);
            markers[3] = static_cast<float>(p2[1]);
        }
        _screen.glUniform4fv(u.box[static_cast<std::size_t>(j)], 1, box);
        _screen.glUniform4fv(u.markers[static_cast<std::size_t>(j)], 1, markers);
    }
    _screen.glUniform1f(u.light_mode, f.light ? 1.0f : 0.0f);
    _screen.glUniform4fv(u.visible, 1, visible);
    _screen.glUniform4fv(u.low, 1, low);
    _screen.glUniform4fv(u.high, 1, high);
    _screen.glUniform2f(u.resolution, static_cast<float>(g.r - g.l), static_cast<float>(g.b - g.t));
    _screen.glUniform2f(u.t_bounds, static_cast<float>(first), static_cast<float>(last));
    _screen.glUniform1f(u.ch_start_idx, static_cast<float>(start_idx));
    if (!update_texture) return;
    clear_upper_vector_state();
    _rows.assign(static_cast<std::size_t>(N_HIST_MEAS) * N_CH, 0);
    {
        // Goes through all the frame's channels, not just the four of this group, so the texture's
        // content does not depend on start_idx.
        for (const ChannelFrame& channel : f.channels) {
            const ChannelFrame* ch = &channel;
            const auto overlay = f.overlays.find(ch->index);
            if (overlay == f.overlays.end() || !overlay->second.hist) continue;
            const auto& [times, probs] = *overlay->second.hist;
            if (times.empty()) continue;
            std::vector<double> values(N_HIST_MEAS, 0.0);
            const double t0 = times.front(), t1 = times.back();
            for (int k = 0; k < N_HIST_MEAS; ++k) {
                // Dividing by N_HIST_MEAS - 1 puts sample 0 at first and sample 511 at last.
                const double t = first + (last - first) * k / (N_HIST_MEAS - 1);
                // Samples outside the histogram's own times are zero, so its end values are not
                // stretched across the rest of the view.
                values[static_cast<std::size_t>(k)] = (t < t0 || t > t1) ? 0.0 : interp(t, times, probs);
            }
            // The floor keeps the division below from being by zero, and leaves very low
            // histograms short: a highest value of 0.0005 reaches half height, byte 127.
            double peak = 0.001;
            for (double v : values) peak = std::max(peak, v);
            for (int k = 0; k < N_HIST_MEAS; ++k)
                _rows[static_cast<std::size_t>(ch->index) * N_HIST_MEAS + static_cast<std::size_t>(k)] =
                    static_cast<unsigned char>(255.9 *
                                               std::clamp(values[static_cast<std::size_t>(k)] / peak, 0.0, 1.0));
        }
    }
    std::vector<unsigned char> texels(_rows.size() * 4, 0);
    // The upload takes four bytes per texel, and the value goes into red alone.
    for (std::size_t k = 0; k < _rows.size(); ++k) texels[4 * k] = _rows[k];
    _screen.texture(Tex::meas).setData(QOpenGLTexture::RGBA, QOpenGLTexture::UInt8, texels.data());
}

void screen::Measurements::paintGL() {
    // Uses the flag from the latest pre_update, so a group with nothing to show costs no draw
    // call.
    if (_any_shown) _screen.draw(GL_TRIANGLES, vbo::MEAS_QUAD, 6);
}

}  // namespace zn::gui
