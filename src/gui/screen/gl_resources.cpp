/*
 * Turns the uniform names of the linked shader programs into integer locations.
 * Screen::_initializeGL runs each look_up after all programs have linked, and the renderers pass
 * the stored members straight to glUniform calls. A name that the linked program lacks gives -1,
 * which GL ignores in glUniform calls, so a shader may leave out some of these names.
 */
#include "gui/screen/gl_resources.h"

namespace zn::gui {

void CdfUniforms::look_up(QOpenGLShaderProgram& p) {
    scale = p.uniformLocation("scale");
    visible = p.uniformLocation("visible");
    light_mode = p.uniformLocation("light_mode");
    color_grading = p.uniformLocation("color_grading");
    by_column = p.uniformLocation("by_column");
    // The shader names count from 1 and the array from 0, so k = 0 finds "ch1_col" and k = 3 finds
    // "ch4_col".
    for (int k = 0; k < 4; ++k) col[static_cast<std::size_t>(k)] = p.uniformLocation(QString("ch%1_col").arg(k + 1));
}

void DensityUniforms::look_up(QOpenGLShaderProgram& p) {
    low = p.uniformLocation("low");
    high = p.uniformLocation("high");
    visible = p.uniformLocation("visible");
}

void TraceUniforms::look_up(QOpenGLShaderProgram& p) {
    bounds = p.uniformLocation("bounds");
    n_trace = p.uniformLocation("n_trace");
    vdiv = p.uniformLocation("vdiv");
    vpos = p.uniformLocation("vpos");
}

void TraceNoiseUniforms::look_up(QOpenGLShaderProgram& p) {
    light_mode = p.uniformLocation("tn_light_mode");
    // The names ending in 1 belong to channels 5-8; in a program that does not declare them index
    // 1 becomes -1.
    visible = {p.uniformLocation("tn_visible"), p.uniformLocation("tn_visible1")};
    low = {p.uniformLocation("tn_low"), p.uniformLocation("tn_low1")};
    high = {p.uniformLocation("tn_high"), p.uniformLocation("tn_high1")};
}

void HistUniforms::look_up(QOpenGLShaderProgram& p) {
    light_mode = p.uniformLocation("light_mode_hist");
    visible = {p.uniformLocation("visible_hist"), p.uniformLocation("visible_hist2"),
               p.uniformLocation("visible_hist3")};
}

void MeasUniforms::look_up(QOpenGLShaderProgram& p) {
    light_mode = p.uniformLocation("light_mode_meas");
    visible = p.uniformLocation("visible_meas");
    low = p.uniformLocation("low_meas");
    high = p.uniformLocation("high_meas");
    t_bounds = p.uniformLocation("t_bounds_meas");
    resolution = p.uniformLocation("resolution_meas");
    ch_start_idx = p.uniformLocation("ch_start_idx");
    for (int j = 0; j < 4; ++j) {
        const auto k = static_cast<std::size_t>(j);
        // Boxes and markers are numbered from 0 but colours from 1: slot j = 0 reads box_0_meas,
        // markers_0_meas and ch1_col_meas.
        box[k] = p.uniformLocation(QString("box_%1_meas").arg(j));
        markers[k] = p.uniformLocation(QString("markers_%1_meas").arg(j));
        col[k] = p.uniformLocation(QString("ch%1_col_meas").arg(j + 1));
    }
}

}  // namespace zn::gui
