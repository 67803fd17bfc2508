#pragma once
// The display's shared geometry: where the 12 x 12 division graticule lies,
// how widget points map to a channel's time and voltage, the vertex layout of
// the one shared vertex buffer, and shader loading.

#include <QOpenGLShader>
#include "gui/app_names.h"

#include <array>
#include <memory>
#include <utility>
#include <vector>

namespace zn::app {
class ChannelModel;
}  // namespace zn::app

namespace zn::gui {

inline constexpr int VBO_SIZE = 524288;
inline constexpr int VBO_WIDTH = 5;
inline constexpr int TR_VBO_SKIP = 4096;

// First vertex of each region of the shared vertex buffer.
namespace vbo {
inline constexpr int SWEEP = 0;
inline constexpr int DENSITY_QUAD = 2;
inline constexpr int HIST_QUAD = 8;
inline constexpr int MEAS_QUAD = 14;
inline constexpr int DENSITY_COLUMNS = 20;  // the plot's rows over a whole target of one texel per column
inline constexpr int GRID = 64;
inline constexpr int CURSORS = 128;
inline constexpr int LABELS = 256;
inline constexpr int CHANNELS = 512;
inline constexpr int MASKS = 1024;  // up to 3072 vertices, before the first trace
inline constexpr int MASKS_END = TR_VBO_SKIP;
inline int trace(int channel, int kind) { return TR_VBO_SKIP * (3 * channel + 1 + kind); }  // kind 0 main, 1 min, 2 max
}  // namespace vbo

struct Bounds {
    double w, h, dw, dh, wc, hc, l, r, t, b;
};

// The graticule of a widget of w x h logical pixels.
Bounds get_bounds(double w, double h);

// A vertex: position (x, y) and three more values (colour, or texture coordinates).
using Vertex = std::array<float, VBO_WIDTH>;
using Vertices = std::vector<Vertex>;

// The two triangles a, b, c and a, c, d of a quad.
void tris(Vertices& out, const Vertex& a, const Vertex& b, const Vertex& c, const Vertex& d);

// "#rrggbb" as red, green, blue in 0..1.
std::array<float, 3> color(const QString& hex);

// Compiles "gl/" + name as a vertex shader when the name ends in "vert",
// otherwise as a fragment shader. Throws on a missing file or a compile error.
std::unique_ptr<QOpenGLShader> load_shader(const QString& name);

// Widget point <-> (seconds, displayed volts) of a channel (the focused one by default).
std::pair<double, double> xy_to_real(double x, double y, const ChannelModel* channel = nullptr);
std::pair<double, double> real_to_xy(double time, double voltage, const ChannelModel* channel = nullptr);

// The trace-noise texture bytes of one point (trace and noise in volts).
std::array<unsigned char, 4> encode_trace_noise(double trace, double noise);

}  // namespace zn::gui
