#version 330 core
// A trace vertex is (point number, unattenuated volts, colour); it is placed
// in the plot area like the display places the channel's values.
layout(location = 0) in vec2 point;
layout(location = 1) in vec3 color;
uniform vec4 bounds;   // l / w, r / w, t / h, b / h
uniform float n_trace; // points in the line
uniform float vdiv;    // volts per division, unattenuated
uniform float vpos;    // offset, unattenuated
out vec3 v_color;
out float v_missing;
out float v_yfrac;

void main() {
    float j = point.x;
    float value = point.y;
    // A point without data (NaN) keeps a harmless position; the segments
    // touching it are discarded in the fragment stage.
    bool missing = isnan(value) || isinf(value);
    float x = bounds.x + (bounds.y - bounds.x) * j / max(n_trace - 1.0, 1.0);
    float y = missing ? 0.5 : (bounds.z + bounds.w) * 0.5 + (value + vpos) / (12.0 * vdiv) * (bounds.z - bounds.w);
    v_missing = missing ? 1.0 : 0.0;
    v_yfrac = y;
    v_color = color;
    gl_Position = vec4(2.0 * x - 1.0, 2.0 * y - 1.0, 0.0, 1.0);
}
