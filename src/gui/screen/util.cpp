/*
 * Computes the graticule, converts points between widget and channel units, and prepares vertices,
 * colours, shaders and noise bytes for drawing. The two conversions take a new snapshot of the
 * display at each call, so they throw until the display exists.
 */
#include "gui/screen/util.h"

#include "core/log.h"
#include "core/lru_cache.h"
#include "core/numeric.h"
#include "gui/global_state.h"
#include "gui/screen/screen.h"

#include <QFile>

#include <cmath>
#include <stdexcept>

namespace zn::gui {

namespace {

struct SizeHash {
    std::size_t operator()(const std::pair<double, double>& s) const {
        // The factor 31 makes the hash depend on order, so that w x h and h x w normally differ.
        return std::hash<double>{}(s.first) * 31 + std::hash<double>{}(s.second);
    }
};

// The display's current frame, with `channel` (or the focused one) to convert for.
std::pair<FrameSnapshot, const ChannelFrame*> frame_of(const ChannelModel* channel) {
    if (!gui.screen) throw std::logic_error("the display has no size yet");
    FrameSnapshot f = gui.screen->snapshot();
    const ChannelFrame* c = channel ? f.channel(channel->index) : nullptr;
    if (channel && !c) throw std::logic_error("no such channel");
    // c points into f's channels, so f is moved: a copy would hold them elsewhere and leave c
    // dangling.
    return {std::move(f), c};
}

}  // namespace

Bounds get_bounds(double w, double h) {
    // Memo table of a pure function; the display asks at every repaint.
    static LruCache<std::pair<double, double>, Bounds, SizeHash> cache(256);
    return cache.get_or_make({w, h}, [&] {
        Bounds g{};
        g.w = w;
        g.h = h;
        // For 1330 x 1040, dw is 100 and dh is 80; the centre (685, 540) gives l = 85, r = 1285, b
        // = 60 and t = 1020. So y grows upwards here.
        g.dw = (w - 2 * 65) / 12;
        g.dh = (h - 2 * 40) / 12;
        g.wc = w / 2 + 20;
        g.hc = h / 2 + 20;
        g.l = round_half_even(g.wc - 6 * g.dw);
        g.r = round_half_even(g.wc + 6 * g.dw);
        g.b = round_half_even(g.hc - 6 * g.dh);
        g.t = round_half_even(g.hc + 6 * g.dh);
        return g;
    });
}

void tris(Vertices& out, const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d) {
    out.insert(out.end(), {a, b, c, a, c, d});
}

std::array<float, 3> color(const QString& hex) {
    // For "#ff8000", part(1) reads "80", which is 128 / 255 or about 0.502. Digits that do not
    // parse give 0.
    auto part = [&](int i) { return static_cast<float>(hex.mid(1 + 2 * i, 2).toInt(nullptr, 16)) / 255.0f; };
    return {part(0), part(1), part(2)};
}

std::unique_ptr<QOpenGLShader> load_shader(const QString& name) {
    log_line("Loading shader: " + name.toStdString());
    QFile file("gl/" + name);
    if (!file.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read shader gl/" + name.toStdString());
    const QByteArray source = file.readAll().trimmed();
    auto shader =
        std::make_unique<QOpenGLShader>(name.endsWith("vert") ? QOpenGLShader::Vertex : QOpenGLShader::Fragment);
    if (!shader->compileSourceCode(source))
        throw std::runtime_error("shader " + name.toStdString() + " does not compile: " + shader->log().toStdString());
    return shader;
}

std::pair<double, double> xy_to_real(double x, double y, const ChannelModel* channel) {
    const auto [f, c] = frame_of(channel);
    return f.xy_to_real(x, y, c);
}

std::pair<double, double> real_to_xy(double time, double voltage, const ChannelModel* channel) {
    const auto [f, c] = frame_of(channel);
    return f.real_to_xy(time, voltage, c);
}

std::array<unsigned char, 4> encode_trace_noise(double trace, double noise) {
    // A point without a value becomes four zero bytes, as NaN cannot be converted to a byte.
    if (std::isnan(trace) || std::isnan(noise)) return {0, 0, 0, 0};
    auto byte = [](double v) { return static_cast<unsigned char>(std::clamp(v, 0.0, 255.0)); };
    // Each quantity takes a whole byte and a fraction byte. A trace of 0.255 gives 135.5, stored
    // as 135 and 127; noise of 0.001 gives about 81.84, stored as 81 and 215.
    const double a = (trace + 1.1) * 100;
    const double c = noise > 0 ? std::max(11 + std::log(noise), 0.0) * 20 : 0.0;
    return {byte(std::trunc(a)), byte(std::trunc((a - std::trunc(a)) * 255)), byte(std::trunc(c)),
            byte(std::trunc((c - std::trunc(c)) * 255))};
}

}  // namespace zn::gui
