/*
 * Draws signal densities in two steps: pre_update packs the queries of up to four channels into an
 * RGBA texture, one channel per colour component, and paintGL computes densities from it into a
 * float target, then colours them. Two passes serve instrument channels and one serves pseudo
 * channels. paintGL works on the pass pre_update chose last, so the calls go in pairs, and pass 0
 * comes before pass 1, which reuses its record. Densities are kept between frames, and only new
 * columns are recomputed while the View stays the same.
 */
#include "gui/screen/cdf.h"

#include "app/channel_source.h"
#include "core/numeric.h"
#include "gui/global_state.h"
#include "gui/screen/screen.h"
#include "gui/screen/vector_state.h"

#include <algorithm>
#include <cmath>

namespace zn::gui {

namespace {

// Texels are stored row by row, four bytes each, and slot picks the byte. With width 100, x 3, row
// 2 and slot 1 the index is (200 + 3) * 4 + 1 = 813. Nothing is checked here: the caller keeps all
// three inside the buffer.
void put(std::vector<unsigned char>& texels, int width, int x, int row, int slot, unsigned char value) {
    texels[(static_cast<std::size_t>(row) * width + x) * 4 + static_cast<std::size_t>(slot)] = value;
}

// High and low bytes of a value in [0, 255] (integer part, then the
// fraction's integer part in 255ths); NaN counts as 0.
inline std::pair<unsigned char, unsigned char> split(double a) {
    // NaN fails the a > 0 test and so becomes 0. For example 127.5 gives 127 and, from 0.5 * 255,
    // another 127.
    a = a > 0 ? (a < 255 ? a : 255) : 0;
    const int hi = static_cast<int>(a);  // truncation: a is not negative
    const int lo = static_cast<int>((a - hi) * 255);
    return {static_cast<unsigned char>(hi), static_cast<unsigned char>(lo > 255 ? 255 : lo)};
}

}  // namespace

// Writes one column of one slot: the count in row 0, then four runs of B rows holding the cdf's
// high and low bytes and the voltage's high and low bytes. With B = 10, query 3 lands in rows 4,
// 14, 24 and 34. Rows past the count are not touched.
void encode_density(std::vector<unsigned char>& texels, int width, int x, int slot, int n, const double* v,
                    const double* cdf, int B) {
    // Limited by B as well, since a larger count would run into the next run's rows.
    n = std::clamp(n, 0, std::min(B, backend::VT_QUERIES));
    put(texels, width, x, 0, slot, static_cast<unsigned char>(std::min(n, 255)));
    for (int q = 0; q < n; ++q) {
        const auto [fh, fl] = split(255 * cdf[q]);
        // Maps -1.55 to 1.6375 onto 0 to 255 and clamps anything outside; 0.45 becomes 2.0 * 80 =
        // 160. Whatever decodes the texture has to undo the same offset and factor.
        const auto [vh, vl] = split((v[q] + 1.55) * 80);
        put(texels, width, x, 1 + q, slot, fh);
        put(texels, width, x, 1 + B + q, slot, fl);
        put(texels, width, x, 1 + 2 * B + q, slot, vh);
        put(texels, width, x, 1 + 3 * B + q, slot, vl);
    }
}

// Finds the pixel columns, end excluded, that can show texture columns first to end - 1, so that a
// partial update redraws no more than it must.
std::pair<int, int> pixel_span(int first, int end, int length, double x0, double x1, int width) {
    // A single column has no spacing to divide by, and an empty range has no place, so both give
    // the full width.
    if (length < 2 || end <= first) return {0, width};
    // Pixel centre x shows column floor(0.5 + (x - x0) / (x1 - x0) * (length - 1)).
    const double per = (x1 - x0) / (length - 1);
    // Solves the formula above for x at the range's two edges; the rounding below adds a margin.
    // With length 11, x0 = 0, x1 = 100, width 100 and columns 2 to 3, lo is 14.5 and hi is 34.5,
    // giving pixels 13 to 37.
    const double lo = x0 + (first - 0.5) * per - 0.5, hi = x0 + (end - 0.5) * per - 0.5;
    return {std::clamp(static_cast<int>(std::floor(lo)) - 1, 0, width),
            std::clamp(static_cast<int>(std::ceil(hi)) + 2, 0, width)};
}

CDF::CDF(Screen& screen) : _screen(screen) {}
CDF::~CDF() = default;

// Instrument channels have fixed slots, so index 5 is slot 1 of the second pass even when its
// neighbours are hidden. Pseudo channels are packed in frame order instead. A null pointer marks
// an empty slot, and the others point into the screen's current frame.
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

// Channels without a density take up no slot; from the fifth that has one onwards they are left
// out.
std::vector<const ChannelFrame*> CDF::pseudo_slots() const {
    std::vector<const ChannelFrame*> out;
    for (const ChannelFrame& c : _screen.frame().channels)
        if (c.pseudo && c.density() && out.size() < 4) out.push_back(&c);
    return out;
}

// Fills what the shaders need per slot, as floats because they go out as uniforms. An empty slot
// gets zeros, so no colour or visibility of a former channel remains. _any_visible covers just the
// pass chosen now.
void CDF::choose(Pass& p, const std::array<const ChannelFrame*, 4>& chosen) {
    _any_visible = false;
    for (std::size_t k = 0; k < 4; ++k) {
        const ChannelFrame* c = chosen[k];
        p.visible[k] = c && c->density() ? 1.0f : 0.0f;
        _any_visible |= p.visible[k] > 0;
        p.grading[k] = c && c->s.color_grading ? 1.0f : 0.0f;
        p.colors[k] = c ? color(QString::fromStdString(c->color)) : std::array<float, 3>{0, 0, 0};
    }
}

void CDF::upload(Tex texture, int start, int width, int B, const std::vector<unsigned char>& texels) {
    _last_upload_columns = width;
    if (width <= 0) return;
    QOpenGLTexture& tex = _screen.texture(texture);
    tex.bind();
    const std::size_t row_bytes = static_cast<std::size_t>(width) * 4;
    // Row 0, then each run of B rows to where that run starts in the texture;
    // rows beyond a point's count carry no meaning and are left as they are.
    tex.setData(start, 0, 0, width, 1, 1, QOpenGLTexture::RGBA, QOpenGLTexture::UInt8, texels.data());
    if (B == 0) return;
    // The buffer packs its runs B rows apart, while the texture keeps them VT_QUERIES apart. With
    // B = 10, run 2 is read from buffer row 21 and written to texture row 1 + 2 * VT_QUERIES.
    for (int run = 0; run < 4; ++run)
        tex.setData(start, 1 + run * backend::VT_QUERIES, 0, width, B, 1, QOpenGLTexture::RGBA, QOpenGLTexture::UInt8,
                    texels.data() + (1 + static_cast<std::size_t>(run) * B) * row_bytes);
}

// Uploads the m columns of a record for four of its channels, and notes each column's voltage
// extent for density_rows to use later.
void CDF::upload_record(Tex texture, int pass, const backend::UpdateRecord& record) {
    const int m = record.m;
    // Indexed k * m + j. Slots beyond the record's channels keep a count of 0.
    std::vector<int> counts(static_cast<std::size_t>(4 * m), 0);
    int B = 0;  // the largest count: rows beyond it need no upload
    for (int k = 0; k < 4; ++k) {
        const int c = 4 * pass + k;
        if (c >= record.channels) continue;
        for (int j = 0; j < m; ++j) {
            const int n =
                static_cast<int>(std::clamp<long long>(round_half_even_ll(record.n(c, j)), 0, backend::VT_QUERIES));
            counts[static_cast<std::size_t>(k * m + j)] = n;
            B = std::max(B, n);
        }
    }
    Pass& p = _passes[static_cast<std::size_t>(pass)];
    // Stops at H_RESOLUTION, so a record reaching past the last column cannot write beyond the
    // extents.
    for (int j = 0; j < m && record.start + j < backend::H_RESOLUTION; ++j) {
        auto& column = p.extent[static_cast<std::size_t>(record.start + j)];
        for (int k = 0; k < 4; ++k) {
            const int c = 4 * pass + k, n = counts[static_cast<std::size_t>(k * m + j)];
            // Fewer than two queries draw nothing: an empty extent.
            column[static_cast<std::size_t>(k)] = c < record.channels && n >= 2
                ? std::pair{static_cast<float>(record.v(c, j)[0]), static_cast<float>(record.v(c, j)[n - 1])}
                : std::pair{INFINITY, -INFINITY};
        }
    }
    // One count row plus four runs of B rows: m = 20 and B = 10 need 20 * 41 * 4 = 3280 bytes.
    std::vector<unsigned char> texels(static_cast<std::size_t>(m) * (1 + 4 * B) * 4, 0);
    // Sixteen columns at a time, so the rows being written stay in cache.
    for (int j0 = 0; j0 < m; j0 += 16) {
        for (int k = 0; k < 4; ++k) {
            const int c = 4 * pass + k;
            if (c >= record.channels) continue;
            for (int j = j0; j < std::min(j0 + 16, m); ++j)
                encode_density(texels, m, j, k, counts[static_cast<std::size_t>(k * m + j)], record.v(c, j),
                               record.cdf(c, j), B);
        }
    }
    upload(texture, record.start, m, B, texels);
}

// Unlike upload_record, this rebuilds the whole texture, and only when one of the chosen records
// has been replaced or no densities are kept.
void CDF::upload_pseudo(Tex texture, Pass& p, const std::array<const ChannelFrame*, 4>& chosen) {
    const int T = _screen.frame().T;
    std::vector<const void*> records(4, nullptr);
    for (std::size_t k = 0; k < 4; ++k) {
        const ChannelFrame* ch = chosen[k];
        if (!ch) continue;
        ChannelModel& model = *ch->model;
        try {
            // Refreshes when there is no record or its flag is not set. A failure drops the
            // record, so this slot stays empty while the other three are still drawn.
            if (!model.multival || !model.multival->flag.value_or(false)) refresh_record(model, true);
        } catch (const std::exception&) {
            model.multival.reset();
        }
        if (!model.multival) continue;  // no data: the slot stays empty
        // Only the address serves as the record's identity: that of its own storage if it has one,
        // otherwise that of its voltages.
        records[k] = model.multival->storage ? static_cast<const void*>(model.multival->storage.get())
                                             : static_cast<const void*>(model.multival->v);
        // Scale and window are set before the early return below, so changing them needs no
        // upload; a moved window reaches recompute through the View.
        const double a = ch->s.attenuation;
        // Intensity is an exponent in hundredths: 0 leaves the scale as it is, 100 makes it ten
        // times as large, -100 a tenth.
        p.scale[k] = static_cast<float>(model.multival->scale * std::pow(10.0, ch->s.intensity / 100.0));
        // The window the sidebar shows, as sent to the display cells.
        const auto [lo, hi] = ch->model->bounds();
        // Takes the window back to the record's own units: with an attenuation of 10, -5 to 5
        // becomes -0.5 to 0.5.
        p.low[k] = static_cast<float>(lo / a);
        p.high[k] = static_cast<float>(hi / a);
    }
    // The records are rebuilt only when the axis or a shift changes: the same
    // ones need no new upload and their densities stay.
    if (records == p.pseudo_records && p.kept) return;
    p.pseudo_records = records;
    std::vector<unsigned char> texels(static_cast<std::size_t>(T) * DENSITY_ROWS * 4, 0);
    for (std::size_t k = 0; k < 4; ++k) {
        if (!records[k]) continue;
        const MultivalRecord& r = *chosen[k]->model->multival;
        // Columns past the record's end keep the count 0 the buffer was filled with.
        for (int t = 0; t < T && static_cast<std::size_t>(t) < r.N; ++t)
            encode_density(texels, T, t, static_cast<int>(k),
                           static_cast<int>(round_half_even_ll(r.n[static_cast<std::size_t>(t)])),
                           r.v_row(static_cast<std::size_t>(t)), r.cdf_row(static_cast<std::size_t>(t)));
    }
    upload(texture, 0, T, backend::VT_QUERIES, texels);
    p.dirty.all = true;
}

// Prepares one pass for the paintGL call that follows. Returns the record the pass draws from: the
// frame's new one for pass 0, the latest known for pass 1, and none for pseudo channels.
std::optional<backend::UpdateRecord> CDF::pre_update(DensityPass density_pass) {
    // 0 and 1: instrument channels 1-4 and 5-8; 2: pseudo channels.
    const int pass = static_cast<int>(density_pass);
    _current = density_pass;
    Pass& p = _passes[static_cast<std::size_t>(pass)];
    const Tex texture = density_texture(density_pass);
    const auto chosen = slots_of(density_pass);
    _last_upload_columns = 0;
    // Forgets the columns marked by the previous call, so paintGL must have dealt with them by
    // now.
    p.dirty = {};
    choose(p, chosen);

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

    clear_upper_vector_state();
    // Pass 1 draws the most recent record, but its texture changes only
    // when that record is new.
    const bool fresh = pass == 0 || _fresh;
    if (pass == 0) _fresh = record.has_value();
    if (pass < 2 && record && fresh) {
        upload_record(texture, pass, *record);
        // The end is excluded: start 100 with m = 16 marks columns 100 to 115.
        p.dirty = {record->start, record->start + record->m, false};
    }
    // Runs without a new record too, since attenuation and intensity come from the current frame
    // and may have changed since the data arrived.
    if (pass < 2 && _last_data) {
        for (std::size_t k = 0; k < 4; ++k) {
            const int c = 4 * pass + static_cast<int>(k);
            const ChannelFrame* ch = chosen[k];
            if (!ch || c >= _last_data->channels) continue;
            const double a = ch->s.attenuation;
            p.scale[k] = static_cast<float>(_last_data->scale[static_cast<std::size_t>(c)] *
                                            std::pow(10.0, ch->s.intensity / 100.0));
            p.low[k] = static_cast<float>(_last_data->bounds(c, 0) / a);
            p.high[k] = static_cast<float>(_last_data->bounds(c, 1) / a);
        }
    }
    if (pass == 2) upload_pseudo(texture, p, chosen);
    return record;
}

// Dropping the kept view makes the next paint compute everything again. It also defeats the
// same-records shortcut in upload_pseudo, so pseudo channels are uploaded afresh.
void CDF::invalidate() {
    for (Pass& p : _passes) p.kept.reset();
}

// The framebuffer objects belong to the OpenGL context, so call this while that context is
// current. With the pseudo record addresses cleared, the next frame uploads them again.
void CDF::release_gl() {
    for (Pass& p : _passes) {
        p.target.reset();
        p.kept.reset();
        p.pseudo_records.clear();
    }
}

// Brings the pass's float target up to date, in full or for the dirty columns only, then puts back
// the viewport and the screen's framebuffer for the drawing that follows.
void CDF::recompute(Pass& p, DensityPass pass, const View& view) {
    const bool all = !p.kept || !(*p.kept == view) || p.dirty.all;
    _last_recomputed_pixels = 0;
    if (!all && p.dirty.end <= p.dirty.first) return;  // nothing new: the kept densities stand
    const QSize size(view.target_width(), view.height);
    if (!p.target || p.target->size() != size) {
        QOpenGLFramebufferObjectFormat format;
        format.setAttachment(QOpenGLFramebufferObject::NoAttachment);
        format.setInternalTextureFormat(GL_RGBA32F);  // the densities exactly as computed
        p.target = std::make_unique<QOpenGLFramebufferObject>(size, format);
    }
    const FrameSnapshot& f = _screen.frame();
    // In by_column mode target columns are texture columns, so the dirty range applies directly.
    // Otherwise it is converted to the pixels that show it.
    std::pair<int, int> span{0, size.width()};  // target columns
    if (!all && view.by_column) {
        span = {std::clamp(p.dirty.first, 0, size.width()), std::clamp(p.dirty.end, 0, size.width())};
    } else if (!all) {
        const auto [x0, x1] = plot_columns(f, view);
        span = pixel_span(p.dirty.first, p.dirty.end, view.length, x0, x1, view.width);
    }
    // Rows: only where a shown slot's new columns have queries; elsewhere
    // the shader finds no density either, and the clear says so.
    std::pair<int, int> rows{0, view.height};
    // density_rows expects texture columns, so a pixel span is first converted back.
    if (!all) rows = density_rows(p, f, view, view.by_column ? span : shown_columns(f, view, span));
    _last_recomputed_pixels = span.second - span.first;
    std::array<GLint, 4> viewport{};
    // Saved because the target may differ in size from the screen; restored at the end.
    _screen.glGetIntegerv(GL_VIEWPORT, viewport.data());
    p.target->bind();
    _screen.glViewport(0, 0, size.width(), size.height());
    // The target must receive the exact values, not a mix with what it held before.
    _screen.glDisable(GL_BLEND);
    _screen.glEnable(GL_SCISSOR_TEST);
    // The clear covers the full height of the span, because old densities may lie outside the rows
    // the new data needs.
    _screen.glScissor(span.first, 0, span.second - span.first, view.height);
    _screen.glClearColor(-1, -1, -1, -1);  // no density
    _screen.glClear(GL_COLOR_BUFFER_BIT);
    // Now only the needed rows are drawn. OpenGL rejects a negative height, hence the max.
    _screen.glScissor(span.first, rows.first, span.second - span.first, std::max(rows.second - rows.first, 0));
    _screen.texture(density_texture(pass)).bind();
    _screen.program(Prog::density).bind();
    const DensityUniforms& u = _screen.uniforms.density;
    _screen.glUniform4fv(u.low, 1, p.low.data());
    _screen.glUniform4fv(u.high, 1, p.high.data());
    _screen.glUniform4fv(u.visible, 1, p.visible.data());
    _screen.draw(GL_TRIANGLES, view.by_column ? vbo::DENSITY_COLUMNS : vbo::DENSITY_QUAD, 6);
    _screen.glDisable(GL_SCISSOR_TEST);
    // The screen's default framebuffer need not be object 0, so it is asked for by name.
    _screen.glBindFramebuffer(GL_FRAMEBUFFER, _screen.defaultFramebufferObject());
    _screen.glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    // Stored last, once the target really holds the densities for this view.
    p.kept = view;
}

// Scales the plot's left and right edges from frame units to pixels: l = 85 in a frame 1000 wide
// becomes 170 at a width of 2000.
std::pair<double, double> CDF::plot_columns(const FrameSnapshot& f, const View& view) {
    return {f.g.l / f.w * view.width, f.g.r / f.w * view.width};
}

std::pair<int, int> CDF::shown_columns(const FrameSnapshot& f, const View& view, std::pair<int, int> span) {
    // Every texture column the pixel columns show, one more each side.
    const auto [x0, x1] = plot_columns(f, view);
    // The inverse of the mapping in pixel_span. Continuing its example, pixels 13 to 37 give
    // columns 1 and 4, widened to the range 0 to 6, which still contains the columns 2 and 3 it
    // began with.
    auto column_at = [&](double x) {
        return static_cast<int>(std::floor(0.5 + (x - x0) / (x1 - x0) * (view.length - 1)));
    };
    return {std::clamp(column_at(span.first + 0.5) - 1, 0, view.length),
            std::clamp(column_at(span.second - 0.5) + 2, 0, view.length)};
}

// Returns the target rows, end excluded, that the visible slots can touch in the given columns,
// taken from the extents upload_record stored.
std::pair<int, int> CDF::density_rows(const Pass& p, const FrameSnapshot& f, const View& view,
                                      std::pair<int, int> columns) {
    // The plot's rows run from g.b to g.t over the slot's window low..high;
    // four rows of margin cover the shader's voltages, exact to a byte.
    const double y0 = f.g.b / f.h * view.height, y1 = f.g.t / f.h * view.height;
    const int c0 = std::clamp(columns.first, 0, backend::H_RESOLUTION);
    const int c1 = std::clamp(columns.second, c0, backend::H_RESOLUTION);
    double lo = INFINITY, hi = -INFINITY;
    for (std::size_t k = 0; k < 4; ++k) {
        // A window of zero height would divide by zero below.
        if (p.visible[k] < 0.5f || !(p.high[k] != p.low[k])) continue;
        // Starting from reversed infinities, columns with an empty extent change nothing, and a
        // slot without queries fails the v_lo <= v_hi test.
        float v_lo = INFINITY, v_hi = -INFINITY;
        for (int c = c0; c < c1; ++c) {
            v_lo = std::min(v_lo, p.extent[static_cast<std::size_t>(c)][k].first);
            v_hi = std::max(v_hi, p.extent[static_cast<std::size_t>(c)][k].second);
        }
        if (!(v_lo <= v_hi)) continue;
        for (double v : {static_cast<double>(v_lo), static_cast<double>(v_hi)}) {
            // With y0 = 100, y1 = 900 and a window of -1 to 1, v = 0.5 falls on 100 + 0.75 * 800 =
            // 700. Both ends go through min and max, so a reversed window works as well.
            const double y = y0 + (v - p.low[k]) / (p.high[k] - p.low[k]) * (y1 - y0);
            lo = std::min(lo, y);
            hi = std::max(hi, y);
        }
    }
    // No slot has queries here: the empty range leaves just the clear to take effect.
    if (!(lo <= hi)) return {0, 0};
    return {std::clamp(static_cast<int>(std::floor(lo)) - 4, 0, view.height),
            std::clamp(static_cast<int>(std::ceil(hi)) + 4, 0, view.height)};
}

// Draws the kept densities onto the screen. Colours, grading, scale and light mode enter only
// here, so changing them costs no recomputation.
void CDF::colour(const Pass& p) {
    _screen.glEnable(GL_BLEND);
    _screen.glBindTexture(GL_TEXTURE_2D, p.target->texture());
    _screen.program(Prog::cdf).bind();
    const CdfUniforms& u = _screen.uniforms.cdf;
    for (std::size_t k = 0; k < 4; ++k) _screen.glUniform3f(u.col[k], p.colors[k][0], p.colors[k][1], p.colors[k][2]);
    _screen.glUniform1f(u.light_mode, _screen.frame().light ? 1.0f : 0.0f);
    _screen.glUniform4fv(u.visible, 1, p.visible.data());
    _screen.glUniform4fv(u.color_grading, 1, p.grading.data());
    _screen.glUniform4fv(u.scale, 1, p.scale.data());
    // Tells the shader whether the target holds one column per texture column or one per pixel.
    _screen.glUniform1i(u.by_column, p.kept && p.kept->by_column ? 1 : 0);
    _screen.draw(GL_TRIANGLES, vbo::DENSITY_QUAD, 6);
}

void CDF::paintGL() {
    Pass& p = _passes[static_cast<std::size_t>(_current)];
    // Nothing shown: skip both passes, but new columns are then missing
    // from what is kept.
    if (!_any_visible) {
        if (p.dirty.all || p.dirty.end > p.dirty.first) p.kept.reset();
        return;
    }
    const FrameSnapshot& f = _screen.frame();
    View view;
    // Device pixels: a width of 800 at a ratio of 1.5 gives 1200.
    view.width = static_cast<int>(round_half_even_ll(f.w * _screen.devicePixelRatioF()));
    view.height = static_cast<int>(round_half_even_ll(f.h * _screen.devicePixelRatioF()));
    view.length = f.T;
    // Window and visibility belong to the view because the density shader uses them; a change in
    // one of them makes the kept densities stale.
    view.low = p.low;
    view.high = p.high;
    view.visible = p.visible;
    if (view.width <= 0 || view.height <= 0) return;
    const auto [x0, x1] = plot_columns(f, view);
    // Picks the narrower target: 500 columns on an 800-pixel plot are computed once per column,
    // 1000 columns once per pixel.
    view.by_column = view.length >= 1 && view.length <= x1 - x0;
    // Has to precede colour(), which reads the target and the kept view.
    recompute(p, _current, view);
    colour(p);
}

}  // namespace zn::gui
