#pragma once
// The display's textures, shader programs and uniform locations by type:
// each program's uniforms are looked up once, when it is linked, into a
// struct of its own, so a repaint never looks anything up by name.

#include <QOpenGLShaderProgram>

#include <array>
#include <cstddef>

namespace zn::gui {

enum class Tex {
    density0,        // instrument channels 1-4
    density1,        // instrument channels 5-8
    density_pseudo,  // up to four pseudo channels in density mode
    hist,
    meas,
    trace_noise,
    ui,
};
inline constexpr std::size_t TEX_COUNT = 7;

// cdf colours the densities that density computes.
enum class Prog { cdf, axis, ui, trace, trace_noise, hist, meas, density };
inline constexpr std::size_t PROG_COUNT = 8;

// The three passes of the density renderer, each with its own texture.
enum class DensityPass { instrument0, instrument1, pseudo };
inline constexpr Tex density_texture(DensityPass pass) {
    return pass == DensityPass::instrument0 ? Tex::density0
                                            : (pass == DensityPass::instrument1 ? Tex::density1 : Tex::density_pseudo);
}

struct CdfUniforms {
    int scale = -1, visible = -1, light_mode = -1, color_grading = -1, by_column = -1;
    std::array<int, 4> col{-1, -1, -1, -1};
    void look_up(QOpenGLShaderProgram& p);
};

struct DensityUniforms {
    int low = -1, high = -1, visible = -1;
    void look_up(QOpenGLShaderProgram& p);
};

struct TraceUniforms {
    int bounds = -1, n_trace = -1, vdiv = -1, vpos = -1;
    void look_up(QOpenGLShaderProgram& p);
};

// Index 0 for channels 1-4, 1 for channels 5-8 (the eight-channel program).
struct TraceNoiseUniforms {
    int light_mode = -1;
    std::array<int, 2> visible{-1, -1}, low{-1, -1}, high{-1, -1};
    void look_up(QOpenGLShaderProgram& p);
};

struct HistUniforms {
    int light_mode = -1;
    std::array<int, 3> visible{-1, -1, -1};  // channels 0-3, 4-7, 8-11
    void look_up(QOpenGLShaderProgram& p);
};

struct MeasUniforms {
    int light_mode = -1, visible = -1, low = -1, high = -1, t_bounds = -1, resolution = -1, ch_start_idx = -1;
    std::array<int, 4> box{-1, -1, -1, -1}, markers{-1, -1, -1, -1}, col{-1, -1, -1, -1};
    void look_up(QOpenGLShaderProgram& p);
};

struct Uniforms {
    CdfUniforms cdf;
    DensityUniforms density;
    TraceUniforms trace;
    TraceNoiseUniforms trace_noise;
    HistUniforms hist;
    MeasUniforms meas;
};

}  // namespace zn::gui
