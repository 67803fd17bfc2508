/*
 * Repaints the plot on demand and passes input to the mouse handler. Model subscriptions mark what
 * changed; a timer turns those marks, new data or a changed notice into update(), and paintGL()
 * then takes a snapshot, calls gui.step_frame() for new data and draws layer by layer. Setup has
 * two stages: initializeGL() makes the vertex buffer, and a later paintGL() makes textures and
 * programs through _initializeGL(). The layers share that buffer, and a layer's pre_update() has
 * to run before the matching paintGL().
 */
#include "gui/screen/screen.h"

#include "core/cpu_time.h"

#include "core/log.h"
#include "core/numeric.h"
#include "gui/global_state.h"
#include "gui/screen/atlas_layout.h"
#include "gui/screen/axis.h"
#include "gui/screen/cdf.h"
#include "gui/screen/histogram.h"
#include "gui/screen/measurements.h"
#include "gui/screen/mouse_handler.h"
#include "gui/screen/trace.h"
#include "gui/screen/trace_noise.h"
#include "gui/screen/vector_state.h"

#include <QApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QTimer>
#include <QTouchEvent>
#include <QWheelEvent>

#include <time.h>

#include <algorithm>
#include <tuple>

// The display's host: its GL objects and context, the render loop and the
// routing of input. Geometry and the text atlas have files of their own.
namespace zn::gui {

Screen::Screen(QWidget* parent) : QOpenGLWidget(parent) {
    setObjectName("Screen");
    dpr = QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0;
    ui_tex_size = QSize(round_half_even_int(atlas::WIDTH * dpr), round_half_even_int(atlas::HEIGHT * dpr));
    setMinimumSize(300, 300);
    setMouseTracking(true);
    setAttribute(Qt::WA_AcceptTouchEvents);
    installEventFilter(this);
    axis = std::make_unique<Axis>(*this);
    cdf = std::make_unique<CDF>(*this);
    trace = std::make_unique<Trace>(*this);
    trace_noise = std::make_unique<TraceNoise>(*this);
    hist = std::make_unique<Histogram>(*this);
    meas = std::make_unique<screen::Measurements>(*this);
    mouse_handler = std::make_unique<MouseHandler>(*this);
    // Any change of what the labels and markers show rebuilds the atlas.
    _subscriptions = {
        gui.channels.on_settings([this](ChannelModel&, const ChannelSettings*) { model_changed(); }),
        gui.channels.on_structure([this] { model_changed(); }),
        gui.channels.on_focus([this] { model_changed(); }),
    };
    _trigger_handle = gui.trigger.subscribe([this](const TriggerState&) { model_changed(); });
    _timebase_handle = gui.timebase.subscribe([this](const TimebaseState&) { model_changed(); });
    // The theme, the options and the distance units; the overlays when a
    // measurement came, went or was evaluated to other markers or regions.
    _display_handle = gui.display.subscribe([this](const DisplayOptionsState&) { model_changed(); });
    _units_handle = gui._time_transform.subscribe([this](const std::optional<TimeTransform>&) { model_changed(); });
    // Rebuilt as the analyses change (every tick at most), not every frame.
    _eye_masks = eye_mask_overlays();
    // A report can update without altering what is drawn, so the finished overlays are compared
    // before the atlas is rebuilt.
    _eyes_handle = gui.eyes.updated.subscribe([this](long) {
        std::vector<FrameSnapshot::EyeMaskOverlay> now = eye_mask_overlays();
        if (now == _eye_masks) return;
        _eye_masks = std::move(now);
        model_changed();
    });
    _cursor_handle = gui.cursors.subscribe([this](const CursorState&) { mark_changed(); });
    // Only a change in the flattened overlay state asks for a repaint; a new value with the same
    // markers does not.
    _measurements_handle = gui.measurements.subscribe([this](MeasurementList::Change, const MeasurementList::Entry&) {
        std::vector<double> now = overlay_state();
        if (now == _overlay) return;
        _overlay = std::move(now);
        mark_changed();
    });
    connect(&render_clock, &QTimer::timeout, this, [this] {
        if (_forced_repaint || needs_repaint()) update();
    });
    render_clock.start(33);
    _last_render.start();
}

// The callbacks capture this, so the subscriptions end before any member goes.
Screen::~Screen() {
    for (int handle : _subscriptions) gui.channels.unsubscribe(handle);
    gui.trigger.unsubscribe(_trigger_handle);
    gui.timebase.unsubscribe(_timebase_handle);
    gui.display.unsubscribe(_display_handle);
    gui._time_transform.unsubscribe(_units_handle);
    gui.eyes.updated.unsubscribe(_eyes_handle);
    gui.cursors.unsubscribe(_cursor_handle);
    gui.measurements.unsubscribe(_measurements_handle);
    release_gl();
    // The context outlives this part of the object; it must not call back.
    if (context()) disconnect(context(), nullptr, this, nullptr);
}

// Collects what one frame or one hit test needs. Before the first resize there is no geometry, and
// the hit test answers none. The channel entries point at the live models without owning them, so
// a snapshot must not be used after a channel is removed.
FrameSnapshot Screen::snapshot() const {
    FrameSnapshot f;
    if (resolution) {
        f.w = resolution->first;
        f.h = resolution->second;
        f.g = get_bounds(f.w, f.h);
    }
    f.dpr = dpr;
    f.light = gui.light_mode();
    f.hpos = gui.timebase.state().hpos;
    // hdiv is in picoseconds; the frame works in seconds.
    f.hdiv_s = gui.timebase.state().hdiv * 1e-12;
    f.trigger = gui.trigger.state();
    f.cursors = gui.cursors.state();
    f.focused = gui.focused_channel();
    f.show_hist = gui.enable_hist();
    f.show_channel_labels = gui.enable_channel_labels();
    f.time_units = gui._time_transform.state();
    for (const auto& c : gui.channels.all())
        if (const MeasurementState* m = gui.measurements.active(c->index)) f.overlays.emplace(c->index, m->aux);
    f.eye_masks = _eye_masks;
    if (gui.api) {
        f.instrument_channels = gui.api->CHANNELS;
        f.T = gui.api->T();
        f.sweep_index = gui.api->idx;
    }
    f.channels.reserve(gui.channels.all().size());
    for (const auto& m : gui.channels.all())
        f.channels.push_back({m.get(), m->index, m->pseudo, m->state(), channel_color(m->index, f.light), m->name(),
                              m->display_label()});
    return f;
}

// Mask points are fractions of an interval and of the amplitude: x becomes first.time + (k + x) *
// ui and y becomes zero + y * amplitude. Channels that are hidden or lack figures or a mask are
// left out, and without a time axis the list is empty.
std::vector<FrameSnapshot::EyeMaskOverlay> Screen::eye_mask_overlays() {
    std::vector<FrameSnapshot::EyeMaskOverlay> out;
    if (!gui.api || !gui.api->ts || gui.api->ts->empty()) return out;
    const std::vector<double>& axis = *gui.api->ts;
    for (const auto& [channel, report] : gui.eyes.reports()) {
        const ChannelModel* model = gui.channels.get(channel);
        if (!model || !model->state().visible || !report.figures || !report.settings.mask) continue;
        const eye::EyeFigures& f = *report.figures;
        const eye::Mask& mask = *report.settings.mask;
        FrameSnapshot::EyeMaskOverlay o;
        o.channel = channel;
        // The mask repeated over every interval the axis spans.
        const double first = std::floor((axis.front() - f.first.time) / f.ui),
                     last = std::ceil((axis.back() - f.first.time) / f.ui);
        // With first.time 0.25, ui 1 and an axis from 0 to 2.5, k runs from -1 to 3, so intervals
        // cut by either end are covered. At most 64 copies are made, which bounds the edges for a
        // long axis.
        for (double k = first; k <= last && k - first < 64; ++k)
            for (const eye::Polygon& p : mask.polygons)
                for (std::size_t i = 0; i < p.size(); ++i) {
                    const eye::Point& a = p[i];
                    // The modulo joins the last point to the first and closes the polygon.
                    const eye::Point& b = p[(i + 1) % p.size()];
                    o.edges.push_back({f.first.time + (k + a[0]) * f.ui, f.zero + a[1] * f.amplitude,
                                       f.first.time + (k + b[0]) * f.ui, f.zero + b[1] * f.amplitude});
                }
        if (report.hits)
            for (std::size_t i : report.hits->hit_points) {
                if (i >= axis.size()) continue;
                // u counts intervals from first.time. Less its floor it is the phase, from 0 up to
                // but not including 1, also for earlier times: -0.25 gives 0.75. The polygon's
                // section at that phase gives the hit's two heights.
                const double u = (axis[i] - f.first.time) / f.ui;
                for (const eye::Polygon& p : mask.polygons)
                    if (const auto s = eye::cross_section(p, u - std::floor(u)))
                        o.hits.push_back({axis[i], f.zero + (*s)[0] * f.amplitude, f.zero + (*s)[1] * f.amplitude});
            }
        out.push_back(std::move(o));
    }
    return out;
}

// Flattens the highlighted measurements into numbers that can be compared with ==. The flag before
// each pair tells a missing pair from one with values, and the histogram enters only by its
// length, -1 when there is none.
std::vector<double> Screen::overlay_state() const {
    std::vector<double> overlay;
    for (const auto& c : gui.channels.all()) {
        const MeasurementState* m = gui.measurements.active(c->index);
        if (!m) continue;
        overlay.push_back(c->index);
        for (const auto& pair : {m->aux.t_bounds, m->aux.v_bounds, m->aux.p1, m->aux.p2}) {
            overlay.push_back(pair.has_value());
            if (pair) overlay.insert(overlay.end(), pair->begin(), pair->end());
        }
        overlay.push_back(m->aux.hist ? static_cast<double>(m->aux.hist->first.size()) : -1);
    }
    return overlay;
}

void Screen::set_forced_repaint(bool on) {
    _forced_repaint = on;
    // An interval of 0 fires as soon as the event loop has no other events waiting, so repaints
    // follow one another without a pause.
    render_clock.setInterval(on ? 0 : 33);
}

// Asked on the timer's ticks. _settle keeps a few repaints coming after the last change, and the
// notice is polled by comparing it with the one last drawn.
bool Screen::needs_repaint() {
    if (_changed || _update_ui_req || _update_axis_req || _settle > 0) return true;
    if (gui.api && gui.api->has_update()) return true;
    return current_notice() != _notice;
}

void Screen::begin_frame() {
    clear_upper_vector_state();
    // Taken before step_frame(), whose update record is then added to it. The sweep index is read
    // again below because the one in the snapshot dates from before the step.
    _snap = snapshot();
    FrameData data = gui.step_frame();
    _snap.update = std::move(data.update);
    _math_changed = data.math;
    if (gui.api && gui.api->cache) _snap.sweep_index = gui.api->idx;  // the sweep line at the newest column
    ++counters.frames;
    if (_snap.update) {
        ++counters.frames_with_data;
        counters.columns += _snap.update->m;
    }
}

void Screen::release_gl() {
    // GL objects go while their context is current.
    if (!context()) return;
    makeCurrent();
    cdf->release_gl();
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
    // New texture storage has undefined content; the zeros make every texel transparent black
    // until the first real upload.
    const std::vector<unsigned char> zeros(static_cast<std::size_t>(w) * h * 4, 0);
    tex->setData(QOpenGLTexture::RGBA, QOpenGLTexture::UInt8, zeros.data());
    _textures[static_cast<std::size_t>(t)] = std::move(tex);
}

void Screen::initializeGL() {
    initializeOpenGLFunctions();
    // A new context (the widget moved to another window): start over.
    connect(context(), &QOpenGLContext::aboutToBeDestroyed, this, [this] {
        // The next paintGL() then finds _initialized false and builds textures and programs again
        // in the new context.
        release_gl();
        _initialized = false;
    });
    _vao.create();
    _vao.bind();
    _vbo.create();
    _vbo.bind();
    // The buffer gets its full size once; later writes replace ranges of it and cannot enlarge it.
    const std::vector<float> zeros(static_cast<std::size_t>(VBO_SIZE) * VBO_WIDTH, 0.0f);
    _vbo.allocate(zeros.data(), static_cast<int>(zeros.size() * sizeof(float)));
    _snap = snapshot();
}

// The flag has to be set before the base class handler runs, since that calls paintGL(). A
// paintGL() entered without it starts the setup at once.
void Screen::paintEvent(QPaintEvent* event) {
    if (!_initialized && !_starting_notice_shown) _show_starting_notice = true;
    QOpenGLWidget::paintEvent(event);
}

void Screen::_paint_starting_notice() {
    // The window's first frame shows at once, panels and all: the display's
    // textures (some 40 MB to clear) and programs follow on the next turn.
    _show_starting_notice = false;
    // Stays set for the widget's life: after a change of context the display is set up again
    // without the notice.
    _starting_notice_shown = true;
    log_line("[WINDOW] Display starting");
    const bool light = _snap.light;
    QPainter p(this);
    p.fillRect(rect(), light ? QColor(242, 242, 255) : QColor(13, 13, 15));
    p.setPen(light ? QColor(0x40, 0x40, 0x50) : QColor(0xb0, 0xb0, 0xc0));
    p.drawText(rect(), Qt::AlignCenter, "Starting the display\u2026");
    p.end();
    // The zero delay queues the repaint until control is back in the event loop; that repaint does
    // the slow setup.
    QTimer::singleShot(0, this, qOverload<>(&QWidget::update));
}

bool Screen::_initializeGL() {
    const GLuint fbo = defaultFramebufferObject();
    log_line("Framebuffer: " + std::to_string(fbo));
    // Without a framebuffer paintGL() gives up this repaint and tries the setup again at the next.
    if (fbo == 0) return false;
    const int channels_tex_h = 1 + 4 * backend::VT_QUERIES;
    for (Tex t : {Tex::density0, Tex::density1, Tex::density_pseudo})
        _generate_texture(t, backend::H_RESOLUTION, channels_tex_h, QOpenGLTexture::Nearest);
    _generate_texture(Tex::hist, 256, N_CH, QOpenGLTexture::Nearest);
    _generate_texture(Tex::meas, 512, N_CH, QOpenGLTexture::Nearest);
    _generate_texture(Tex::trace_noise, backend::H_RESOLUTION, 8, QOpenGLTexture::Linear);
    _generate_texture(Tex::ui, ui_tex_size.width(), ui_tex_size.height(), QOpenGLTexture::Nearest);
    _update_ui_texture();
    // Picks the noise shader once, at setup: more than four channels need the eight-channel one.
    // Without an instrument the other is used.
    const bool eight = gui.api && gui.api->CHANNELS > 4;
    const std::vector<std::tuple<Prog, QString, QString>> programs = {
        {Prog::cdf, "vertex.vert", "cdf.frag"},
        {Prog::axis, "vertex.vert", "axis.frag"},
        {Prog::ui, "vertex.vert", "ui.frag"},
        {Prog::trace, "trace.vert", "trace.frag"},
        {Prog::trace_noise, "vertex.vert", eight ? "trace_noise8.frag" : "trace_noise.frag"},
        {Prog::hist, "vertex.vert", "hist.frag"},
        {Prog::meas, "vertex.vert", "meas.frag"},
        {Prog::density, "vertex.vert", "cdf_density.frag"},
    };
    for (const auto& [key, vert, frag] : programs) {
        auto p = std::make_unique<QOpenGLShaderProgram>();
        // vs and fs have to live until link(), since addShader() does not take ownership; the
        // linked program no longer needs them.
        const auto vs = load_shader(vert);
        const auto fs = load_shader(frag);
        p->addShader(vs.get());
        p->addShader(fs.get());
        if (!p->link())
            throw std::runtime_error("program " + frag.toStdString() + " does not link: " + p->log().toStdString());
        _programs[static_cast<std::size_t>(key)] = std::move(p);
    }
    // The vertex array records the attribute layout together with the buffer bound at that moment,
    // so both are bound first. Each vertex takes VBO_WIDTH floats: two for the position, then
    // three more from the third float on.
    _vao.bind();
    _vbo.bind();
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, VBO_WIDTH * sizeof(float), nullptr);
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 3, GL_FLOAT, GL_FALSE, VBO_WIDTH * sizeof(float),
                          reinterpret_cast<void*>(2 * sizeof(float)));

    uniforms.cdf.look_up(program(Prog::cdf));
    uniforms.density.look_up(program(Prog::density));
    uniforms.trace.look_up(program(Prog::trace));
    uniforms.trace_noise.look_up(program(Prog::trace_noise));
    uniforms.hist.look_up(program(Prog::hist));
    uniforms.meas.look_up(program(Prog::meas));
    _initialized = true;
    return true;
}

// Adds the call's CPU time to _draw_ms, which paintGL() resets at its start and publishes as
// last_draw_ms.
void Screen::draw(GLenum mode, int first, int count) {
    if (count <= 0) return;
    const double t0 = thread_cpu_ms();
    glDrawArrays(mode, first, count);
    _draw_ms += thread_cpu_ms() - t0;
}

// Moves a logical coordinate to the nearest device pixel: at dpr 1.5, 10.5 becomes 15.75, then 16,
// then 10.67.
double Screen::_round_dpr(double v) const { return round_half_even(v * dpr) / dpr; }

void Screen::_write_vbo(int index, const Vertices& vertices) {
    if (!resolution || vertices.empty()) return;
    const auto [w, h] = *resolution;
    // Works on a copy. Pixels 0 to w map to -1 to 1, so with w = 800 a position of 600 becomes
    // 0.5; the other components pass unchanged.
    Vertices clip = vertices;
    for (Vertex& v : clip) {
        v[0] = static_cast<float>(2 * v[0] / w - 1);
        v[1] = static_cast<float>(2 * v[1] / h - 1);
    }
    _write_raw(index, clip);
}

// index counts vertices, not floats. A run past the end of the buffer is cut there, so its last
// vertices are dropped and nothing is written beyond the buffer.
void Screen::_write_raw(int index, const Vertices& vertices) {
    if (vertices.empty() || index < 0) return;
    const int n = std::min<int>(static_cast<int>(vertices.size()), VBO_SIZE - index);
    if (n <= 0) return;
    _vbo.bind();
    _vbo.write(index * VBO_WIDTH * static_cast<int>(sizeof(float)), vertices.data(),
               n * VBO_WIDTH * static_cast<int>(sizeof(float)));
}

void Screen::resizeGL(int w, int h) {
    // Kept in logical pixels, the unit of pointer input; the viewport needs device pixels, 1000
    // for 800 at a ratio of 1.25.
    resolution = std::pair<double, double>(w, h);
    mark_changed();
    glViewport(0, 0, round_half_even_int(w * devicePixelRatioF()), round_half_even_int(h * devicePixelRatioF()));
    _update_axis_vbo();
}

void Screen::paintGL() {
    if (!_initialized && _show_starting_notice) return _paint_starting_notice();
    if (!_initialized && !_initializeGL()) return;
    // This thread's CPU time: the repaint's own work, not the driver's
    // rasteriser threads.
    const double cpu0 = thread_cpu_ms();
    _draw_ms = 0;
    const double elapsed = _last_render.nsecsElapsed() * 1e-9;
    _last_render.restart();
    log_raw(fixed_text(elapsed > 0 ? 1 / elapsed : 0, 2) + " FPS\r");

    begin_frame();
    if (_math_changed) trace->update_math_traces();
    if (_last_light != _snap.light) {
        // The graticule's and the labels' colours follow the theme.
        _last_light = _snap.light;
        _update_axis_req = true;
        request_ui_update();
    }
    const Notice notice = current_notice();
    if (notice != _notice) {
        _notice = notice;
        request_ui_update();
    }
    _vao.bind();
    _vbo.bind();
    const int len = _snap.T;
    // The axis vertices are rewritten only on request or when T changed; the first frame has no
    // _len_ts yet and so writes them too.
    if (_update_axis_req || !_len_ts || *_len_ts != len) {
        _len_ts = len;
        _update_axis_vbo();
        _update_axis_req = false;
    }
    const auto bg = _snap.light ? std::array<float, 3>{0.95f, 0.95f, 1.0f} : std::array<float, 3>{0.05f, 0.05f, 0.06f};
    glClearColor(bg[0], bg[1], bg[2], 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_BLEND);
    // Colours blend by source alpha, but the target's alpha keeps the 1.0 from the clear, so the
    // widget stays opaque.
    glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);

    axis->paintGL();
    // The order has to hold within each density pass: pre_update() prepares it,
    // _update_dynamic_vbo() writes vertices, paintGL() draws. The returned record goes on to the
    // noise and trace layers below.
    const auto first = cdf->pre_update(DensityPass::instrument0);
    _update_dynamic_vbo();
    cdf->paintGL();
    std::optional<backend::UpdateRecord> second;
    const bool eight = _snap.eight();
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
    // Done before the labels are drawn below, so this repaint already shows the new atlas.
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
    if (_snap.show_hist) {
        // The histogram is due on frames 0, 3, 6 and the measurement texture on 1, 4, 7, so the
        // two rebuilds never share a repaint.
        hist->pre_update(_frame % 3 == 0);
        hist->paintGL();
    }
    meas->pre_update(_frame % 3 == 1, 0);
    meas->paintGL();
    if (eight) {
        // The passes from slot 4 and slot 8 get false: the texture update is asked for at most
        // once per repaint, in the first pass.
        meas->pre_update(false, 4);
        meas->paintGL();
    }
    if (static_cast<int>(_snap.channels.size()) > _snap.instrument_channels) {
        meas->pre_update(false, 8);
        meas->paintGL();
    }
    if (_mask_vertices > 0) {
        program(Prog::axis).bind();
        draw(GL_LINES, vbo::MASKS, _mask_vertices);
    }
    if (_snap.cursors.shown) {
        program(Prog::axis).bind();
        // Two vertices make a line: two lines at stage 0, four at later stages.
        draw(GL_LINES, vbo::CURSORS, _snap.cursors.stage == 0 ? 4 : 8);
    }
    texture(Tex::ui).bind();
    program(Prog::ui).bind();
    // 156 vertices are 26 quads of two triangles.
    draw(GL_TRIANGLES, vbo::LABELS, 156);
    const int n = static_cast<int>(_snap.channels.size());
    // Two quads per channel and five more: four channels give 6 * 13 = 78 vertices.
    draw(GL_TRIANGLES, vbo::CHANNELS, 6 * (2 * n + 5));
    ++_frame;
    // After new data or a change, three more repaints let the histogram
    // (rebuilt every third) catch up; then the display rests.
    _settle = _snap.update || _changed ? 3 : std::max(_settle - 1, 0);
    // Cleared after _settle has read it; done earlier, a change without new data would lose its
    // three extra repaints.
    _changed = false;
    last_paint_ms = thread_cpu_ms() - cpu0;
    last_draw_ms = _draw_ms;
    if (counters.paint_ms) counters.paint_ms->push_back(last_paint_ms);
}

// Returning true ends the delivery, so touches go no further than the mouse handler, whatever it
// returns.
bool Screen::eventFilter(QObject* watched, QEvent* event) {
    switch (event->type()) {
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
            mark_changed();
            mouse_handler->handle_touch(static_cast<QTouchEvent*>(event));
            return true;
        default:
            return QOpenGLWidget::eventFilter(watched, event);
    }
}

// Pointer positions go to the handler with y growing upwards.
void Screen::wheelEvent(QWheelEvent* event) {
    mark_changed();
    mouse_handler->handle_wheel(event->position().x(), height() - event->position().y(), event->angleDelta().y());
}

void Screen::mousePressEvent(QMouseEvent* event) {
    mark_changed();
    mouse_handler->handle_press(event->position().x(), height() - event->position().y(), event->buttons());
}

void Screen::mouseMoveEvent(QMouseEvent* event) {
    mark_changed();  // the cursor that follows the pointer
    mouse_handler->handle_move(event->position().x(), height() - event->position().y(), event->buttons());
}

void Screen::mouseReleaseEvent(QMouseEvent*) {
    mark_changed();
    // With the cached hit gone, the next move tests for hits again and updates the pointer shape.
    mouse_handler->release();
}

void Screen::leaveEvent(QEvent*) {
    while (QApplication::overrideCursor()) QApplication::restoreOverrideCursor();
}

}  // namespace zn::gui
