#include "gui/screen/screen.h"

#include "core/log.h"
#include "core/numeric.h"
#include "gui/channel/advanced_settings.h"
#include "gui/channel/channel.h"
#include "gui/channel/header.h"
#include "gui/channel/scale.h"
#include "gui/channel/settings.h"
#include "gui/components/unit_input.h"
#include "gui/global_state.h"
#include "gui/screen/atlas_layout.h"
#include "gui/screen/axis.h"
#include "gui/screen/cdf.h"
#include "gui/screen/histogram.h"
#include "gui/screen/measurements.h"
#include "gui/screen/mouse_handler.h"
#include "gui/cursors/cursors.h"
#include "gui/screen/trace.h"
#include "gui/screen/trace_noise.h"
#include "gui/sidebar.h"
#include "gui/sidebar_content.h"
#include "gui/topbar.h"
#include "gui/trigger/options.h"
#include "gui/trigger/trigger.h"
#include "gui/util.h"

#include <QApplication>
#include <QEvent>
#include <QMouseEvent>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPainter>
#include <QScreen>

#include <time.h>

#include <algorithm>
#include <cmath>

namespace zn::gui {

namespace {

constexpr std::array<float, 3> kGridLight{0.8f, 0.8f, 0.8f}, kGridDark{0.3f, 0.3f, 0.3f};
constexpr std::array<float, 3> kSweep{0.6f, 0.6f, 0.7f};
constexpr std::array<float, 3> kCursorLight{0.0f, 0.0f, 0.1f}, kCursorDark{0.8f, 0.8f, 0.9f};

Vertex vx(double x, double y, double a = 0, double b = 0, double c = 0) {
    return {static_cast<float>(x), static_cast<float>(y), static_cast<float>(a), static_cast<float>(b),
            static_cast<float>(c)};
}
Vertex vc(double x, double y, const std::array<float, 3>& c) { return {static_cast<float>(x), static_cast<float>(y), c[0], c[1], c[2]}; }

// Composites a colour through a coverage image: colour x c + below x (1 - c).
void paste(QImage& atlas, const QImage& coverage, int left, int top, const QColor& color) {
    const float rgba[4] = {static_cast<float>(color.red()), static_cast<float>(color.green()),
                           static_cast<float>(color.blue()), static_cast<float>(color.alpha())};
    for (int y = 0; y < coverage.height(); ++y) {
        const int ay = top + y;
        if (ay < 0 || ay >= atlas.height()) continue;
        const uchar* src = coverage.constScanLine(y);
        uchar* dst = atlas.scanLine(ay);
        for (int x = 0; x < coverage.width(); ++x) {
            const int ax = left + x;
            if (ax < 0 || ax >= atlas.width() || src[x] == 0) continue;
            const float c = src[x] / 255.0f;
            for (int k = 0; k < 4; ++k)
                dst[4 * ax + k] = static_cast<uchar>(std::lround(rgba[k] * c + dst[4 * ax + k] * (1 - c)));
        }
    }
}

void fill_polygon(QImage& atlas, const QPolygonF& polygon, const QColor& color) {
    QPainter p(&atlas);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(color);
    p.drawPolygon(polygon);
}

int ni(double v) { return static_cast<int>(round_half_even_ll(v)); }

// A column of labels rendered at one common size: the usual one, or smaller
// so the widest fits `room` logical pixels.
std::vector<QImage> fitted_labels(const QStringList& texts, double room, double S) {
    std::vector<QImage> images;
    int widest = 0;
    for (const QString& t : texts) {
        images.push_back(render_text(t, S, atlas::LABEL_PX));
        widest = std::max(widest, images.back().width());
    }
    if (widest <= room * S) return images;
    // Half-pixel sizes keep the text cache small.
    const double px = std::max(atlas::MIN_LABEL_PX, std::floor(2 * atlas::LABEL_PX * room * S / widest) / 2);
    images.clear();
    for (const QString& t : texts) images.push_back(render_text(t, S, px));
    return images;
}

}  // namespace

QStringList Screen::notice_lines(Notice notice) const {
    switch (notice) {
        case Notice::none: return {};
        case Notice::sampler_ended: return {"Acquisition stopped: sampler process ended"};
        case Notice::sampler_stalled: return {"Acquisition stalled:", "sampler process not responding"};
        case Notice::nothing_to_measure: {
            const double earliest = gui.api ? gui.api->cache.get(backend::cell::EARLIEST_DELAY) * 1e-9 : 11e-9;
            const double holdoff = gui.api ? gui.api->cache.get(backend::cell::TRIGGER_HOLDOFF) : 5e-8;
            return {"No point of this time axis can be measured:",
                    "usable delays lie between " + gui._format_time(earliest) + " and " + gui._format_time(holdoff - 25e-9)};
        }
    }
    return {};
}

Screen::Notice Screen::current_notice() const {
    if (!gui.api || !gui.api->cache) return Notice::none;
    switch (gui.api->health()) {
        case backend::SamplerHealth::ended: return Notice::sampler_ended;
        case backend::SamplerHealth::stalled: return Notice::sampler_stalled;
        default: break;
    }
    if (!gui.api->is_stopped() && gui.api->T() > 0 && !gui.api->axis_measurable()) return Notice::nothing_to_measure;
    return Notice::none;
}

Screen::Screen(QWidget* parent) : QOpenGLWidget(parent) {
    setObjectName("Screen");
    dpr = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0;
    ui_tex_size = QSize(ni(512 * dpr), ni(1024 * dpr));
    setMinimumSize(300, 300);
    setMouseTracking(true);
    setAttribute(Qt::WA_AcceptTouchEvents);
    installEventFilter(this);
    axis = std::make_unique<Axis>(*this);
    cdf = std::make_unique<CDF>(*this);
    trace = std::make_unique<Trace>(*this);
    trace_noise = std::make_unique<TraceNoise>(*this);
    hist = std::make_unique<Histogram>(*this);
    meas = std::make_unique<Measurements>(*this);
    mouse_handler = std::make_unique<MouseHandler>(*this);
    connect(&render_clock, &QTimer::timeout, this, [this] { update(); });
    render_clock.start(33);
    _last_render.start();
    gui.screen = this;
}

Screen::~Screen() {
    release_gl();
    // The context outlives this part of the object; it must not call back.
    if (context()) disconnect(context(), nullptr, this, nullptr);
}

void Screen::release_gl() {
    // GL objects go while their context is current.
    if (!context()) return;
    makeCurrent();
    for (auto& t : _textures) t.reset();
    for (auto& p : _programs) p.reset();
    _vbo.destroy();
    _vao.destroy();
    doneCurrent();
}

void Screen::_generate_texture(Tex t, int w, int h, QOpenGLTexture::Filter filter) {
    auto tex = std::make_unique<QOpenGLTexture>(QOpenGLTexture::Target2D);
    tex->setSize(w, h);
    tex->setFormat(QOpenGLTexture::RGBA8_UNorm);
    tex->allocateStorage(QOpenGLTexture::RGBA, QOpenGLTexture::UInt8);
    tex->setWrapMode(QOpenGLTexture::ClampToEdge);
    tex->setBorderColor(0, 0, 0, 0);
    tex->setMinMagFilters(filter, filter);
    const std::vector<unsigned char> zeros(static_cast<std::size_t>(w) * h * 4, 0);
    tex->setData(QOpenGLTexture::RGBA, QOpenGLTexture::UInt8, zeros.data());
    _textures[static_cast<std::size_t>(t)] = std::move(tex);
}

void Screen::initializeGL() {
    initializeOpenGLFunctions();
    // A new context (the widget moved to another window): start over.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        release_gl();
        _initialized = false;
    });
    _vao.create();
    _vao.bind();
    _vbo.create();
    _vbo.bind();
    const std::vector<float> zeros(static_cast<std::size_t>(VBO_SIZE) * VBO_WIDTH, 0.0f);
    _vbo.allocate(zeros.data(), static_cast<int>(zeros.size() * sizeof(float)));
    const int channels_tex_h = 1 + 4 * backend::VT_QUERIES;
    for (Tex t : {Tex::density0, Tex::density1, Tex::density_pseudo})
        _generate_texture(t, backend::H_RESOLUTION, channels_tex_h, QOpenGLTexture::Nearest);
    _generate_texture(Tex::hist, 256, N_CH, QOpenGLTexture::Nearest);
    _generate_texture(Tex::meas, 512, N_CH, QOpenGLTexture::Nearest);
    _generate_texture(Tex::trace_noise, backend::H_RESOLUTION, 8, QOpenGLTexture::Linear);
    _generate_texture(Tex::ui, ui_tex_size.width(), ui_tex_size.height(), QOpenGLTexture::Nearest);
    _update_ui_texture();
}

bool Screen::_initializeGL() {
    const GLuint fbo = defaultFramebufferObject();
    log_line("Framebuffer: " + std::to_string(fbo));
    if (fbo == 0) return false;
    const bool eight = gui.api && gui.api->CHANNELS > 4;
    const std::vector<std::tuple<Prog, QString, QString>> programs = {
        {Prog::cdf, "vertex.vert", "cdf.frag"},
        {Prog::axis, "vertex.vert", "axis.frag"},
        {Prog::ui, "vertex.vert", "ui.frag"},
        {Prog::trace, "trace.vert", "trace.frag"},
        {Prog::trace_noise, "vertex.vert", eight ? "trace_noise8.frag" : "trace_noise.frag"},
        {Prog::hist, "vertex.vert", "hist.frag"},
        {Prog::meas, "vertex.vert", "meas.frag"},
    };
    for (const auto& [key, vert, frag] : programs) {
        auto p = std::make_unique<QOpenGLShaderProgram>();
        const auto vs = load_shader(vert);
        const auto fs = load_shader(frag);
        p->addShader(vs.get());
        p->addShader(fs.get());
        if (!p->link()) throw std::runtime_error("program " + frag.toStdString() + " does not link: " + p->log().toStdString());
        _programs[static_cast<std::size_t>(key)] = std::move(p);
    }
    _vao.bind();
    _vbo.bind();
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, VBO_WIDTH * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, VBO_WIDTH * sizeof(float), reinterpret_cast<void*>(2 * sizeof(float)));

    uniforms.cdf.look_up(program(Prog::cdf));
    uniforms.trace.look_up(program(Prog::trace));
    uniforms.trace_noise.look_up(program(Prog::trace_noise));
    uniforms.hist.look_up(program(Prog::hist));
    uniforms.meas.look_up(program(Prog::meas));
    _initialized = true;
    return true;
}

namespace {
double thread_ms() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return t.tv_sec * 1e3 + t.tv_nsec * 1e-6;
}
}  // namespace

void Screen::draw(GLenum mode, int first, int count) {
    if (count <= 0) return;
    const double t0 = thread_ms();
    glDrawArrays(mode, first, count);
    _draw_ms += thread_ms() - t0;
}

double Screen::_round_dpr(double v) const { return round_half_even(v * dpr) / dpr; }

void Screen::_write_vbo(int index, const Vertices& vertices) {
    if (!resolution || vertices.empty()) return;
    const auto [w, h] = *resolution;
    Vertices clip = vertices;
    for (Vertex& v : clip) {
        v[0] = static_cast<float>(2 * v[0] / w - 1);
        v[1] = static_cast<float>(2 * v[1] / h - 1);
    }
    _write_raw(index, clip);
}

void Screen::_write_raw(int index, const Vertices& vertices) {
    if (vertices.empty() || index < 0) return;
    const int n = std::min<int>(static_cast<int>(vertices.size()), VBO_SIZE - index);
    if (n <= 0) return;
    _vbo.bind();
    _vbo.write(index * VBO_WIDTH * static_cast<int>(sizeof(float)), vertices.data(),
               n * VBO_WIDTH * static_cast<int>(sizeof(float)));
}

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
    double level = 0, holdoff = 5e-8;
    if (gui.topbar) {
        level = gui.topbar->trigger->options->level->value();
        holdoff = gui.topbar->trigger->options->holdoff->value();
    }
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
    tris(quads, vx(nx, ny, ns.x, ns.y), vx(nx, ny - ns.h, ns.x, ns.y + ns.h), vx(nx + ns.w, ny - ns.h, ns.x + ns.w, ns.y + ns.h),
         vx(nx + ns.w, ny, ns.x + ns.w, ns.y));
    _write_vbo(vbo::CHANNELS, quads);

    Vertices cursor_lines;
    const auto cc = gui.light_mode ? kCursorLight : kCursorDark;
    for (int i = 0; i <= std::max(_cursor, 1); ++i) {
        const auto& [t, v] = _cursors[static_cast<std::size_t>(i)];
        if (!t || !v) continue;
        auto [cx, cy] = real_to_xy(*t, *v);
        cx = std::clamp(cx, lp, rp);
        cy = std::clamp(cy, g.b, tp);
        cursor_lines.insert(cursor_lines.end(), {vc(cx, g.b, cc), vc(cx, tp, cc), vc(lp, cy, cc), vc(rp, cy, cc)});
    }
    if (!cursor_lines.empty()) _write_vbo(vbo::CURSORS, cursor_lines);
}

QColor Screen::label_color() const { return gui.light_mode ? QColor(10, 10, 20) : QColor(240, 240, 240); }

void Screen::_update_ui_texture() {
    const double S = dpr;
    _atlas = QImage(ui_tex_size, QImage::Format_RGBA8888);
    _atlas.fill(Qt::transparent);
    const Channel* focused = gui.sidebar ? gui.sidebar->content->active_channel() : nullptr;
    const double hs = gui.hdiv.value_or(100) * 1e-12, hp = gui.hpos.value_or(0);
    const QColor letter = gui.light_mode ? QColor(255, 255, 255) : QColor(0, 0, 0);

    if (focused) {
        const double shift = focused->pseudo ? 0 : focused->advanced_settings->shift->value();
        const QColor fc(focused->color);
        QStringList times, volts;
        const double s = focused->settings->scale->value(), o = focused->settings->offset->value();
        for (int i = 0; i <= 12; ++i) {
            times << gui._format_time(hp + (i - 6) * hs + shift);
            double value = -o - (i - 6) * s;
            if (std::abs(value) < 1e-5) value = 0;
            volts << format_value_q(value) + "V";
        }
        const auto time_images = fitted_labels(times, atlas::time_label(0).w - 4, S);
        _time_label_w = 0;
        for (int i = 0; i <= 12; ++i) {
            const QImage& text = time_images[static_cast<std::size_t>(i)];
            const atlas::Slot slot = atlas::time_label(i);
            _time_label_w = std::max(_time_label_w, text.width() / S);
            paste(_atlas, text, ni((slot.x + slot.w / 2.0) * S - text.width() / 2.0), ni(slot.y * S),
                  shift == 0 ? label_color() : fc);
        }
        const double room = std::min<double>(atlas::volt_label(0).w, atlas::VOLT_LABEL_ROOM);
        const auto volt_images = fitted_labels(volts, room, S);
        for (int i = 0; i <= 12; ++i) {
            const QImage& text = volt_images[static_cast<std::size_t>(i)];
            const atlas::Slot slot = atlas::volt_label(i);
            paste(_atlas, text, ni((slot.x + slot.w) * S - text.width()), ni((slot.y + slot.h / 2.0) * S - text.height() / 2.0), fc);
        }
        // The time labels' spacing depends on their widths.
        _update_axis_req = true;
    }
    if (gui.sidebar) {
        for (const Channel* ch : gui.sidebar->content->channels) {
            const double y = (2 * ch->index + 3) * 12 * S, x = 128 * S;
            fill_polygon(_atlas,
                         QPolygonF({{x + S, y + 8 * S}, {x + 12 * S, y + 8 * S}, {x + 20 * S, y}, {x + 12 * S, y - 8 * S},
                                    {x + S, y - 8 * S}}),
                         QColor(ch->color));
            const QImage name = render_text(ch->name(), S);
            paste(_atlas, name, ni(x + 4 * S), ni(y - name.height() / 2.0 - S), letter);
        }
        if (!gui.sidebar->content->channels.empty()) {
            const double x = 160 * S, y = 12 * S;
            fill_polygon(_atlas,
                         QPolygonF({{x - S, y + 8 * S}, {x - 12 * S, y + 8 * S}, {x - 20 * S, y}, {x - 12 * S, y - 8 * S},
                                    {x - S, y - 8 * S}}),
                         QColor(gui.sidebar->content->channels.front()->color));
            const QImage t = render_text("T", S);
            paste(_atlas, t, ni(x - 4 * S - t.width()), ni(y - t.height() / 2.0 - S), letter);
        }
    }
    for (int i = 0; i < 2; ++i) {
        const double x = 172 * S, top = 32 * i * S;
        fill_polygon(_atlas,
                     QPolygonF({{x + 8 * S, top + S}, {x + 8 * S, top + 12 * S}, {x, top + 22 * S}, {x - 8 * S, top + 12 * S},
                                {x - 8 * S, top + S}}),
                     label_color());
        const QImage t = render_text(i == 0 ? "T" : "H", S);
        paste(_atlas, t, ni(x - t.width() / 2.0 + 0.5 * S), ni(top + S), letter);
    }
    const double holdoff = gui.topbar ? gui.topbar->trigger->options->holdoff->value() : 5e-8;
    if (hp + 5.5 * hs > holdoff - 2.5e-8) {
        const atlas::Slot slot = atlas::holdoff_notice;
        const QImage notice = render_text("Increase trigger holdoff to extend timebase.", S);
        paste(_atlas, notice, ni((slot.x + slot.w) * S - notice.width()), ni((slot.y + slot.h / 2.0) * S - notice.height() / 2.0),
              gui.light_mode ? QColor(0x20, 0x20, 0x30, 0xff) : QColor(0xff, 0xff, 0xff, 0xff));
    }
    const QStringList status = notice_lines(_notice);
    const atlas::Slot ns = atlas::status_notice;
    const auto status_images = fitted_labels(status, ns.w - 8, S);
    if (!status.isEmpty()) {
        // A backing in the plot's own colour keeps the text readable over traces.
        QPainter p(&_atlas);
        p.setPen(QPen(QColor(0xff, 0x00, 0x30), S));
        p.setBrush(gui.light_mode ? QColor(242, 242, 255, 235) : QColor(13, 13, 15, 235));
        p.drawRect(QRectF((ns.x + 0.5) * S, (ns.y + 0.5) * S, (ns.w - 1) * S, (ns.h - 1) * S));
    }
    for (int k = 0; k < static_cast<int>(status_images.size()) && k < 2; ++k) {
        const QImage& text = status_images[static_cast<std::size_t>(k)];
        const double top = status_images.size() == 1 ? ns.y + (ns.h - text.height() / S) / 2 : ns.y + 4 + 20 * k;
        paste(_atlas, text, ni((ns.x + ns.w / 2.0) * S - text.width() / 2.0), ni(top * S), QColor(0xff, 0x00, 0x30));
    }
    if (gui.sidebar) {
        for (Channel* ch : gui.sidebar->content->channels) {
            const double top = (340 + 40 * ch->index) * S;
            QString label = ch->header->custom_label();
            if (label.isEmpty()) label = (ch->index < 8 ? "CH" : "REF ") + ch->name();
            const double s = ch->settings->scale->value();
            const QString scale = s < 1 ? QString::fromStdString(fixed_text(1000 * s, 0)) + " mV/div"
                                        : QString::fromStdString(fixed_text(s, 2)) + " V/div";
            const QImage a = render_text(label, S, 18, "Bold");
            const QImage b = render_text(scale, S, 16, "Regular");
            // Blocks are 300 pixels wide at most: clip what would run into the next row.
            QImage a_clip = a.copy(0, 0, std::min(a.width(), ni(300 * S)), a.height());
            QImage b_clip = b.copy(0, 0, std::min(b.width(), ni(300 * S)), b.height());
            paste(_atlas, a_clip, ni(212 * S), ni(top + S), QColor(ch->color));
            paste(_atlas, b_clip, ni(212 * S), ni(top + 40 * S - b.height()), QColor(ch->color));
            ch->_label_width = std::min(ni(std::max(a.width(), b.width()) / S), 300);
        }
    }
    if (_textures[static_cast<std::size_t>(Tex::ui)])
        texture(Tex::ui).setData(QOpenGLTexture::RGBA, QOpenGLTexture::UInt8, _atlas.constBits());
}

void Screen::resizeGL(int w, int h) {
    resolution = std::pair<double, double>(w, h);
    glViewport(0, 0, ni(w * devicePixelRatioF()), ni(h * devicePixelRatioF()));
    _update_axis_vbo();
}

void Screen::paintGL() {
    if (!_initialized && !_initializeGL()) return;
    // This thread's CPU time: the repaint's own work, not the driver's
    // rasteriser threads.
    const double cpu0 = thread_ms();
    _draw_ms = 0;
    const double elapsed = _last_render.nsecsElapsed() * 1e-9;
    _last_render.restart();
    log_raw(fixed_text(elapsed > 0 ? 1 / elapsed : 0, 2) + " FPS\r");

    const Notice notice = current_notice();
    if (notice != _notice) {
        _notice = notice;
        request_ui_update();
    }
    _vao.bind();
    _vbo.bind();
    const int len = gui.api ? gui.api->T() : 0;
    if (_update_axis_req || !_len_ts || *_len_ts != len) {
        _len_ts = len;
        _update_axis_vbo();
        _update_axis_req = false;
    }
    const auto bg = gui.light_mode ? std::array<float, 3>{0.95f, 0.95f, 1.0f} : std::array<float, 3>{0.05f, 0.05f, 0.06f};
    glClearColor(bg[0], bg[1], bg[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);

    axis->paintGL();
    const auto first = cdf->pre_update(DensityPass::instrument0);
    _update_dynamic_vbo();
    cdf->paintGL();
    std::optional<backend::UpdateRecord> second;
    const bool eight = gui.api && gui.api->CHANNELS > 4;
    if (eight) {
        second = cdf->pre_update(DensityPass::instrument1);
        _update_dynamic_vbo();
        cdf->paintGL();
    }
    if (cdf->has_pseudo()) {
        cdf->pre_update(DensityPass::pseudo);
        _update_dynamic_vbo();
        cdf->paintGL();
    }
    if (_update_ui_req) {
        trace->update_pseudo_traces();
        _update_ui_texture();
        _update_ui_req = false;
    }
    trace_noise->pre_update(first, 0);
    if (eight) trace_noise->pre_update(second, 1);
    trace_noise->paintGL();
    trace->pre_update(first, 0);
    trace->paintGL();
    if (eight) {
        trace->pre_update(second, 1);
        trace->paintGL();
    }
    if (gui.enable_hist) {
        hist->pre_update(_frame % 3 == 0);
        hist->paintGL();
    }
    meas->pre_update(_frame % 3 == 1, 0);
    meas->paintGL();
    if (eight) {
        meas->pre_update(false, 4);
        meas->paintGL();
    }
    if (gui.sidebar && static_cast<int>(gui.sidebar->content->channels.size()) > (gui.api ? gui.api->CHANNELS : 4)) {
        meas->pre_update(false, 8);
        meas->paintGL();
    }
    if (gui.topbar && gui.topbar->cursors->shown()) {
        program(Prog::axis).bind();
        draw(GL_LINES, vbo::CURSORS, _cursor == 0 ? 4 : 8);
    }
    texture(Tex::ui).bind();
    program(Prog::ui).bind();
    draw(GL_TRIANGLES, vbo::LABELS, 156);
    const int n = gui.sidebar ? static_cast<int>(gui.sidebar->content->channels.size()) : 0;
    draw(GL_TRIANGLES, vbo::CHANNELS, 6 * (2 * n + 5));
    ++_frame;
    last_paint_ms = thread_ms() - cpu0;
    last_draw_ms = _draw_ms;
}

bool Screen::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            mouse_handler->handle_touch(static_cast<QTouchEvent*>(event));
            return true;
        default:
            return QOpenGLWidget::eventFilter(watched, event);
    }
}

// Pointer positions go to the handler with y growing upwards.
void Screen::wheelEvent(QWheelEvent* event) {
    mouse_handler->handle_wheel(event->position().x(), height() - event->position().y(), event->angleDelta().y());
}

void Screen::mousePressEvent(QMouseEvent* event) {
    mouse_handler->handle_press(event->position().x(), height() - event->position().y(), event->buttons());
}

void Screen::mouseMoveEvent(QMouseEvent* event) {
    mouse_handler->handle_move(event->position().x(), height() - event->position().y(), event->buttons());
}

void Screen::mouseReleaseEvent(QMouseEvent*) { mouse_handler->release(); }

void Screen::leaveEvent(QEvent*) {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

}  // namespace zn::gui
