/*
 * Keeps the fitted trace and its noise in a texture with one row per channel and one column per
 * point, and draws all instrument channels from it with a single quad. pre_update sets the
 * blending, the per-channel uniforms in groups of four and the new texels; paintGL then only
 * issues the draw.
 */
#include "gui/screen/trace_noise.h"

#include "gui/global_state.h"
#include "gui/screen/screen.h"
#include "gui/screen/vector_state.h"

#include <vector>

namespace zn::gui {

// Returns the very reference it was given, so the result lives no longer than the caller's record.
// Without a record the state is still bound, but uniforms and texels keep their values.
const std::optional<backend::UpdateRecord>& TraceNoise::pre_update(const std::optional<backend::UpdateRecord>& record,
                                                                   int pass) {
    _screen.glEnable(GL_BLEND);
    // Colour blends; the framebuffer stays opaque, as the window composites it.
    _screen.glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    _screen.texture(Tex::trace_noise).bind();
    _screen.program(Prog::trace_noise).bind();
    const FrameSnapshot& f = _screen.frame();
    if (!record) return record;
    const auto& channels = f.channels;
    // Slots with no channel, or with a pseudo channel, stay at zero and so count as not visible.
    // In pass 1, slot 2 is channel 6.
    float visible[4] = {0, 0, 0, 0}, low[4] = {0, 0, 0, 0}, high[4] = {0, 0, 0, 0};
    for (int k = 0; k < 4; ++k) {
        const int i = 4 * pass + k;
        if (i >= static_cast<int>(channels.size()) || channels[static_cast<std::size_t>(i)].pseudo) continue;
        const ChannelFrame& ch = channels[static_cast<std::size_t>(i)];
        visible[k] = ch.visible() && ch.s.vector ? 1.0f : 0.0f;
        if (i < record->channels) {
            low[k] = static_cast<float>(record->bounds(i, 0) / ch.s.attenuation);
            high[k] = static_cast<float>(record->bounds(i, 1) / ch.s.attenuation);
        }
    }
    const TraceNoiseUniforms& u = _screen.uniforms.trace_noise;
    const auto p = static_cast<std::size_t>(pass);
    _screen.glUniform1f(u.light_mode, f.light ? 1.0f : 0.0f);
    _screen.glUniform4fv(u.visible[p], 1, visible);
    _screen.glUniform4fv(u.low[p], 1, low);
    _screen.glUniform4fv(u.high[p], 1, high);

    clear_upper_vector_state();
    // Hidden channels are written too, so their rows are up to date when they are shown again.
    for (int row = 0; row < 4 && 4 * pass + row < record->channels; ++row) {
        const int i = 4 * pass + row;
        if (i >= static_cast<int>(channels.size())) break;
        const ChannelFrame& ch = channels[static_cast<std::size_t>(i)];
        std::vector<unsigned char> bytes;
        int first = record->start;
        // A de-embedded trace is replaced whole from column 0, with zero noise, instead of by
        // chunk.
        if (gui.deembedding.processor(i)) {
            const std::vector<double> values = gui.trace(i);
            first = 0;
            for (double v : values) {
                const auto b = encode_trace_noise(v / ch.s.attenuation, 0);
                bytes.insert(bytes.end(), b.begin(), b.end());
            }
        } else {
            for (int j = 0; j < record->m; ++j) {
                const auto b = encode_trace_noise(record->trace_at(i, j), record->noise_at(i, j));
                bytes.insert(bytes.end(), b.begin(), b.end());
            }
        }
        // Four bytes make one RGBA texel. A chunk of 50 points starting at 200 fills columns 200
        // to 249 of row i; an empty one uploads nothing.
        const int n = static_cast<int>(bytes.size() / 4);
        if (n > 0)
            _screen.texture(Tex::trace_noise)
                .setData(first, i, 0, n, 1, 1, QOpenGLTexture::RGBA, QOpenGLTexture::UInt8, bytes.data());
    }
    return record;
}

void TraceNoise::paintGL() {
    bool any = false;
    // One visible instrument channel in vector mode is enough to need the quad. Pseudo channels do
    // not count, as they are drawn only as lines.
    for (const ChannelFrame& c : _screen.frame().channels) any |= !c.pseudo && c.visible() && c.s.vector;
    if (any) _screen.draw(GL_TRIANGLES, vbo::DENSITY_QUAD, 6);
}

}  // namespace zn::gui
