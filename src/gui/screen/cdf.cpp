#include "gui/screen/cdf.h"

#include "core/numeric.h"
#include "gui/channel_source.h"
#include "gui/global_state.h"
#include "gui/screen/screen.h"

#include <cmath>

namespace zn::gui {

namespace {

void put(std::vector<unsigned char>& texels, int width, int x, int row, int slot, unsigned char value) {
    texels[(static_cast<std::size_t>(row) * width + x) * 4 + static_cast<std::size_t>(slot)] = value;
}

// High and low bytes of a value in [0, 255] (integer part, then the
// fraction's integer part in 255ths); NaN counts as 0.
inline std::pair<unsigned char, unsigned char> split(double a) {
    a = a > 0 ? (a < 255 ? a : 255) : 0;
    const int hi = static_cast<int>(a);  // truncation: a is not negative
    const int lo = static_cast<int>((a - hi) * 255);
    return {static_cast<unsigned char>(hi), static_cast<unsigned char>(lo > 255 ? 255 : lo)};
}

}  // namespace

void encode_density(std::vector<unsigned char>& texels, int width, int x, int slot, int n, const double* v,
                    const double* cdf, int B) {
    n = std::clamp(n, 0, std::min(B, backend::VT_QUERIES));
    put(texels, width, x, 0, slot, static_cast<unsigned char>(std::min(n, 255)));
    for (int q = 0; q < n; ++q) {
        const auto [fh, fl] = split(255 * cdf[q]);
        const auto [vh, vl] = split((v[q] + 1.55) * 80);
        put(texels, width, x, 1 + q, slot, fh);
        put(texels, width, x, 1 + B + q, slot, fl);
        put(texels, width, x, 1 + 2 * B + q, slot, vh);
        put(texels, width, x, 1 + 3 * B + q, slot, vl);
    }
}

std::array<const ChannelFrame*, 4> CDF::slots_of(DensityPass pass) const {
    std::array<const ChannelFrame*, 4> chosen{};
    const auto& channels = _screen.frame().channels;
    if (pass != DensityPass::pseudo) {
        const int first = pass == DensityPass::instrument0 ? 0 : 4;
        for (int k = 0; k < 4; ++k) {
            const std::size_t i = static_cast<std::size_t>(first + k);
            if (i < channels.size() && !channels[i].pseudo) chosen[static_cast<std::size_t>(k)] = &channels[i];
        }
    } else {
        const auto pseudo = pseudo_slots();
        for (std::size_t k = 0; k < pseudo.size(); ++k) chosen[k] = pseudo[k];
    }
    return chosen;
}

std::vector<const ChannelFrame*> CDF::pseudo_slots() const {
    std::vector<const ChannelFrame*> out;
    for (const ChannelFrame& c : _screen.frame().channels)
        if (c.pseudo && c.density() && out.size() < 4) out.push_back(&c);
    return out;
}

void CDF::set_common_uniforms(const std::array<const ChannelFrame*, 4>& chosen) {
    float visible[4]{}, grading[4]{};
    _any_visible = false;
    for (std::size_t k = 0; k < 4; ++k) {
        const ChannelFrame* c = chosen[k];
        visible[k] = c && c->density() ? 1.0f : 0.0f;
        _any_visible |= visible[k] > 0;
        grading[k] = c && c->s.color_grading ? 1.0f : 0.0f;
        const auto rgb = c ? color(QString::fromStdString(c->color)) : std::array<float, 3>{0, 0, 0};
        _screen.glUniform3f(_screen.uniforms.cdf.col[k], rgb[0], rgb[1], rgb[2]);
    }
    const CdfUniforms& u = _screen.uniforms.cdf;
    _screen.glUniform1f(u.light_mode, _screen.frame().light ? 1.0f : 0.0f);
    _screen.glUniform4fv(u.visible, 1, visible);
    _screen.glUniform4fv(u.color_grading, 1, grading);
}

void CDF::upload(Tex texture, int start, int width, int B, const std::vector<unsigned char>& texels) {
    _last_upload_columns = width;
    if (width <= 0) return;
    QOpenGLTexture& tex = _screen.texture(texture);
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    // Row 0, then each run of B rows to where that run starts in the texture;
    // rows beyond a point's count carry no meaning and are left as they are.
    tex.setData(start, 0, 0, width, 1, 1, QOpenGLTexture::RGBA, QOpenGLTexture::UInt8, texels.data());
    if (B == 0) return;
    for (int run = 0; run < 4; ++run)
        tex.setData(start, 1 + run * backend::VT_QUERIES, 0, width, B, 1, QOpenGLTexture::RGBA, QOpenGLTexture::UInt8,
                    texels.data() + (1 + static_cast<std::size_t>(run) * B) * row_bytes);
}

std::optional<backend::UpdateRecord> CDF::pre_update(DensityPass density_pass) {
    // 0 and 1: instrument channels 1-4 and 5-8; 2: pseudo channels.
    const int pass = static_cast<int>(density_pass);
    const Tex texture = density_texture(density_pass);
    const auto chosen = slots_of(density_pass);
    _last_upload_columns = 0;
    _screen.glEnable(GL_BLEND);
    _screen.texture(texture).bind();
    _screen.program(Prog::cdf).bind();
    set_common_uniforms(chosen);

    std::optional<backend::UpdateRecord> record;
    if (pass == 0) {
        record = _screen.frame().update;
        if (record) {
            // A record from column 0 starts a new sweep: labels may have changed.
            if (record->start == 0) _screen.request_ui_update();
            _last_data = record;
        }
    } else if (pass == 1) {
        record = _last_data;
    }

    float scale[4] = {1, 1, 1, 1}, low[4]{}, high[4]{};
    bool have_scale = false;
    // Pass 1 draws the most recent record, but its texture changes only
    // when that record is new.
    const bool fresh = pass == 0 || _fresh;
    if (pass == 0) _fresh = record.has_value();
    if (pass < 2 && record && fresh) {
        const int m = record->m;
        std::vector<int> counts(static_cast<std::size_t>(4 * m), 0);
        int B = 0;  // the largest count: rows beyond it need no upload
        for (int k = 0; k < 4; ++k) {
            const int c = 4 * pass + k;
            if (c >= record->channels) continue;
            for (int j = 0; j < m; ++j) {
                const int n = static_cast<int>(
                    std::clamp<long long>(round_half_even_ll(record->n(c, j)), 0, backend::VT_QUERIES));
                counts[static_cast<std::size_t>(k * m + j)] = n;
                B = std::max(B, n);
            }
        }
        std::vector<unsigned char> texels(static_cast<std::size_t>(m) * (1 + 4 * B) * 4, 0);
        // Sixteen columns at a time, so the rows being written stay in cache.
        for (int j0 = 0; j0 < m; j0 += 16) {
            for (int k = 0; k < 4; ++k) {
                const int c = 4 * pass + k;
                if (c >= record->channels) continue;
                for (int j = j0; j < std::min(j0 + 16, m); ++j)
                    encode_density(texels, m, j, k, counts[static_cast<std::size_t>(k * m + j)], record->v(c, j),
                                   record->cdf(c, j), B);
            }
        }
        upload(texture, record->start, m, B, texels);
    }
    if (pass < 2 && _last_data) {
        have_scale = true;
        for (int k = 0; k < 4; ++k) {
            const int c = 4 * pass + k;
            const ChannelFrame* ch = chosen[static_cast<std::size_t>(k)];
            if (!ch || c >= _last_data->channels) continue;
            const double a = ch->s.attenuation;
            scale[k] = static_cast<float>(_last_data->scale[static_cast<std::size_t>(c)] *
                                          std::pow(10.0, ch->s.intensity / 100.0));
            low[k] = static_cast<float>(_last_data->bounds(c, 0) / a);
            high[k] = static_cast<float>(_last_data->bounds(c, 1) / a);
        }
    }
    if (pass == 2) {
        const int T = _screen.frame().T;
        std::vector<unsigned char> texels(static_cast<std::size_t>(T) * DENSITY_ROWS * 4, 0);
        have_scale = true;
        for (int k = 0; k < 4; ++k) {
            const ChannelFrame* ch = chosen[static_cast<std::size_t>(k)];
            if (!ch) continue;
            ChannelModel& model = *ch->model;
            try {
                if (!model.multival || !model.multival->flag.value_or(false)) refresh_record(model, true);
            } catch (const std::exception&) {
                model.multival.reset();
            }
            if (!model.multival) continue;  // no data: the slot stays empty this repaint
            const MultivalRecord& r = *model.multival;
            for (int t = 0; t < T && static_cast<std::size_t>(t) < r.N; ++t)
                encode_density(texels, T, t, k, static_cast<int>(round_half_even_ll(r.n[static_cast<std::size_t>(t)])),
                               r.v_row(static_cast<std::size_t>(t)), r.cdf_row(static_cast<std::size_t>(t)));
            const double a = ch->s.attenuation;
            scale[k] = static_cast<float>(r.scale * std::pow(10.0, ch->s.intensity / 100.0));
            // The window the sidebar shows, as sent to the display cells.
            const auto [lo, hi] = ch->model->bounds();
            low[k] = static_cast<float>(lo / a);
            high[k] = static_cast<float>(hi / a);
        }
        upload(texture, 0, T, backend::VT_QUERIES, texels);
    }
    if (have_scale) {
        const CdfUniforms& u = _screen.uniforms.cdf;
        _screen.glUniform4fv(u.scale, 1, scale);
        _screen.glUniform4fv(u.low, 1, low);
        _screen.glUniform4fv(u.high, 1, high);
    }
    return record;
}

void CDF::paintGL() {
    // A full-area pass of the fragment program: skipped when it would draw nothing.
    if (_any_visible) _screen.draw(GL_TRIANGLES, vbo::DENSITY_QUAD, 6);
}

}  // namespace zn::gui
