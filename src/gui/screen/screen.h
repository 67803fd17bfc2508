#pragma once
// The waveform display: an OpenGL 3.3 core widget repainting every 33 ms. It
// owns the shared vertex buffer, the textures and the shader programs, draws
// graticule, labels and markers from one atlas texture, and runs the renderer
// elements in a fixed order.

#include "backend/api.h"
#include "gui/global_state.h"
#include "gui/screen/frame_snapshot.h"
#include "gui/screen/gl_resources.h"
#include "gui/screen/util.h"

#include <QElapsedTimer>
#include <QImage>
#include <QOpenGLBuffer>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLShaderProgram>
#include <QOpenGLTexture>
#include <QOpenGLVertexArrayObject>
#include <QOpenGLWidget>
#include <QTimer>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <tuple>
#include <utility>
#include <vector>

namespace zn::gui {

class Axis;
class CDF;
class Histogram;
class MouseHandler;
namespace screen {
class Measurements;
}
class Trace;
class TraceNoise;

class Screen : public QOpenGLWidget, public QOpenGLFunctions_3_3_Core {
    Q_OBJECT
public:
    // Every mask test's overlay as the eye analyses stand now.
    static std::vector<FrameSnapshot::EyeMaskOverlay> eye_mask_overlays();
    explicit Screen(QWidget* parent = nullptr);
    ~Screen() override;

    // Asks for the UI atlas to be rebuilt at the next repaint.
    void request_ui_update() { _update_ui_req = true; }
    // Something the display shows changed: repaint at the next tick.
    void mark_changed() { _changed = true; }
    // Whether the next tick must repaint: new data, a change of a model, the
    // view or the sampler's state, input, or repaints still settling after
    // one of those. Nothing moving, nothing drawn.
    bool needs_repaint();

    // For benchmarks: repaint at every turn of the event loop, new data or
    // not, instead of every 33 ms when something changed.
    void set_forced_repaint(bool on);
    // What the display has drawn since it was made; `paint_ms`, when set,
    // takes the GUI thread's CPU time of every repaint.
    struct Counters {
        long long frames = 0;
        long long frames_with_data = 0;
        long long columns = 0;
        std::vector<double>* paint_ms = nullptr;
    };
    Counters counters;

    // The state a repaint starting now would draw (without its update record).
    FrameSnapshot snapshot() const;
    // The snapshot of the repaint in progress, or of the last one.
    const FrameSnapshot& frame() const { return _snap; }
    // Takes the snapshot a repaint draws from, with the columns measured
    // since the last one (what every renderer then reads).
    void begin_frame();

    std::optional<std::pair<double, double>> resolution;
    double dpr;
    QSize ui_tex_size;
    QTimer render_clock;
    bool _initialized = false;
    std::array<std::unique_ptr<QOpenGLTexture>, TEX_COUNT> _textures;
    std::array<std::unique_ptr<QOpenGLShaderProgram>, PROG_COUNT> _programs;
    Uniforms uniforms;  // looked up once per program
    std::optional<int> _len_ts;
    std::optional<bool> _last_light;  // the theme of the last repaint
    bool _update_ui_req = false;
    bool _update_axis_req = false;
    long long _frame = 0;
    QImage _atlas;  // the UI atlas as last built, RGBA

    std::unique_ptr<Axis> axis;
    std::unique_ptr<CDF> cdf;
    std::unique_ptr<Trace> trace;
    std::unique_ptr<TraceNoise> trace_noise;
    std::unique_ptr<Histogram> hist;
    std::unique_ptr<screen::Measurements> meas;
    std::unique_ptr<MouseHandler> mouse_handler;

    // Vertices in widget pixels, stored in clip space from vertex `index`.
    void _write_vbo(int index, const Vertices& vertices);
    // Vertices stored as they are (trace vertices).
    void _write_raw(int index, const Vertices& vertices);
    double _round_dpr(double v) const;
    QOpenGLShaderProgram& program(Prog p) { return *_programs[static_cast<std::size_t>(p)]; }
    QOpenGLTexture& texture(Tex t) { return *_textures[static_cast<std::size_t>(t)]; }

    // Static geometry (quads, graticule, axis-label quads) for the current size.
    void _update_axis_vbo();
    // Sweep line, markers, tags, notice, label blocks and cursor lines.
    void _update_dynamic_vbo();
    // The same in widget pixels, by first vertex: a pure function of the
    // snapshot, the notice and the label blocks' widths.
    static std::map<int, Vertices> dynamic_geometry(const FrameSnapshot& f, bool notice,
                                                    const std::array<int, N_CH>& label_widths);
    // Rebuilds and uploads the UI atlas.
    void _update_ui_texture();
    enum class Notice;
    // The text atlas of a snapshot, painted where atlas_layout says, with
    // what the geometry needs to know of it.
    struct Atlas {
        QImage image;
        std::array<int, N_CH> label_widths{};  // each channel's label block, logical pixels
        double time_label_w = 0;               // the widest time label, logical pixels
    };
    static Atlas paint_atlas(const FrameSnapshot& f, Notice notice, QSize size, double dpr);
    bool _initializeGL();
    // Until the display is ready, the first exposed frame says it is starting.
    void _paint_starting_notice();
    bool _show_starting_notice = false;
    bool _starting_notice_shown = false;

    // The static geometry of a size, in widget pixels, by first vertex;
    // time_label_w is the widest time label (logical pixels).
    static std::map<int, Vertices> static_geometry(double w, double h, int len_ts, double dpr, double time_label_w = 60,
                                                   bool light = false);

    // Why nothing (new) is drawn, told in the middle of the plot.
    enum class Notice { none, sampler_ended, sampler_stalled, nothing_to_measure };
    Notice current_notice() const;
    static QStringList notice_lines(Notice notice, const std::optional<TimeTransform>& units = std::nullopt);
    Notice _notice = Notice::none;
    double _time_label_w = 60;              // widest time label of the atlas, logical pixels
    std::array<int, N_CH> _label_widths{};  // each channel's label block, logical pixels
    // Draws vertices of the shared buffer; the time it takes counts as the
    // driver's (a software driver rasterises inside the call).
    void draw(GLenum mode, int first, int count);
    // CPU time of the last repaint on this thread, and the part of it spent
    // inside draw calls, in milliseconds.
    double last_paint_ms = 0;
    double last_draw_ms = 0;

protected:
    void initializeGL() override;
    void paintGL() override;
    void paintEvent(QPaintEvent* event) override;
    void resizeGL(int w, int h) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void _generate_texture(Tex t, int w, int h, QOpenGLTexture::Filter filter);
    void release_gl();
    void unsubscribe_models();
    void model_changed() {
        request_ui_update();
        mark_changed();
    }

    FrameSnapshot _snap;
    bool _math_changed = false;  // the frame's step evaluated math channels
    bool _forced_repaint = false;
    bool _changed = true;
    int _settle = 0;  // repaints still due after a change (the histogram follows every third)
    // The active measurements' markers and regions, as last seen.
    std::vector<double> overlay_state() const;
    std::vector<double> _overlay;
    std::vector<int> _subscriptions;  // on the channel list
    int _trigger_handle = -1, _timebase_handle = -1, _display_handle = -1, _units_handle = -1, _cursor_handle = -1,
        _measurements_handle = -1, _eyes_handle = -1;
    // The mask overlay's vertices in the shared buffer, as last written.
    int _mask_vertices = 0;
    // The mask tests' overlays as the analyses last stood.
    std::vector<FrameSnapshot::EyeMaskOverlay> _eye_masks;
    QOpenGLVertexArrayObject _vao;
    QOpenGLBuffer _vbo{QOpenGLBuffer::VertexBuffer};
    QElapsedTimer _last_render;
    double _draw_ms = 0;
};

}  // namespace zn::gui
