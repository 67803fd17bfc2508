/*
 * Builds a row of voltage histogram bytes per channel, uploads the rows as one texture and draws
 * them on a quad. pre_update binds the texture and program and sets the uniforms at every call,
 * but rebuilds the rows through bins_of just when asked to. paintGL relies on the state pre_update
 * has set, so it has to come after it.
 */
#include "gui/screen/histogram.h"

#include "app/channel_source.h"
#include "core/histogram.h"
#include "core/numeric.h"
#include "gui/global_state.h"
#include "gui/screen/screen.h"
#include "gui/screen/vector_state.h"

namespace zn::gui {

// Both branches bin between the model's own bounds, so each row covers its channel's voltage
// range. An empty result leaves the channel's row at zero.
std::vector<double> Histogram::bins_of(const ChannelFrame& ch) const {
    const auto [lo, hi] = ch.model->bounds();
    if (ch.s.vector) {
        const std::vector<double> trace = gui.trace(ch.index, true);
        std::vector<double> halved;
        for (std::size_t i : halved_indices(trace.size())) halved.push_back(trace[i]);
        return vector_histogram(halved, lo, hi);
    }
    const double a = ch.s.attenuation;
    const std::vector<double> edges = bin_edges(lo, hi);
    std::vector<double> summed, v(backend::VT_QUERIES);
    std::optional<MultivalRecord> record;
    try {
        record = channel_record(*ch.model);
    } catch (const std::exception&) {
        return {};  // a pseudo channel without multi-valued data contributes nothing
    }
    for (std::size_t t : halved_indices(record->N)) {
        // The count is stored as a floating-point value; clamping it keeps the writes below inside
        // v, which holds VT_QUERIES entries.
        const long long n = std::clamp<long long>(round_half_even_ll(record->n[t]), 0, backend::VT_QUERIES);
        if (n <= 0) continue;
        const double* vr = record->v_row(t);
        for (long long q = 0; q < n; ++q) v[static_cast<std::size_t>(q)] = vr[q] * a;
        // v is reused between time points, so just its first n entries belong to this one.
        add_cdf_at_edges({v.data(), static_cast<std::size_t>(n)}, {record->cdf_row(t), static_cast<std::size_t>(n)},
                         edges, summed);
    }
    return summed.empty() ? std::vector<double>{} : bins_from_edges(summed);
}

void Histogram::pre_update(bool update_texture) {
    const FrameSnapshot& f = _screen.frame();
    _screen.glEnable(GL_BLEND);
    _screen.texture(Tex::hist).bind();
    _screen.program(Prog::hist).bind();
    float visible[12]{};
    // Twelve flags go out as three vec4s: index 5 becomes component 1 of the second.
    for (const ChannelFrame& c : f.channels)
        if (c.visible() && c.index < 12) visible[c.index] = 1;
    const HistUniforms& u = _screen.uniforms.hist;
    _screen.glUniform1f(u.light_mode, f.light ? 1.0f : 0.0f);
    for (std::size_t k = 0; k < 3; ++k) _screen.glUniform4fv(u.visible[k], 1, visible + 4 * k);
    if (!update_texture) return;
    clear_upper_vector_state();
    _rows.assign(static_cast<std::size_t>(N_HIST) * N_CH, 0);
    for (const ChannelFrame& c : f.channels) {
        const std::vector<double> bins = bins_of(c);
        if (bins.empty()) continue;
        const auto bytes = histogram_bytes(bins);
        // Rows lie at the channel's index, not its place in the list: with 256 bins, index 2
        // starts at byte 512.
        std::copy(bytes.begin(), bytes.end(), _rows.begin() + static_cast<long>(c.index) * N_HIST);
    }
    std::vector<unsigned char> texels(_rows.size() * 4, 0);
    for (std::size_t k = 0; k < _rows.size(); ++k) texels[4 * k] = _rows[k];
    _screen.texture(Tex::hist).setData(QOpenGLTexture::RGBA, QOpenGLTexture::UInt8, texels.data());
}

void Histogram::paintGL() { _screen.draw(GL_TRIANGLES, vbo::HIST_QUAD, 6); }

}  // namespace zn::gui
