#version 330 core
// Overlay of four channels' highlighted measurements over the plot area: the
// region box (outline and a faint fill), the two marker points, and the time
// histogram as bars rising from the bottom edge.
uniform sampler2D tex;  // 512 time bins x 34 channels, value in R
uniform float light_mode_meas;
uniform vec4 visible_meas;
uniform vec4 low_meas;
uniform vec4 high_meas;
uniform vec2 t_bounds_meas;    // first and last time of the axis, ns
uniform vec2 resolution_meas;  // plot width, minus plot height (pixels)
uniform vec4 box_0_meas;
uniform vec4 box_1_meas;
uniform vec4 box_2_meas;
uniform vec4 box_3_meas;
uniform vec4 markers_0_meas;
uniform vec4 markers_1_meas;
uniform vec4 markers_2_meas;
uniform vec4 markers_3_meas;
uniform vec3 ch1_col_meas;
uniform vec3 ch2_col_meas;
uniform vec3 ch3_col_meas;
uniform vec3 ch4_col_meas;
uniform float ch_start_idx;
in vec3 v_attr;  // u, v: 0..1 over the plot area
out vec4 frag_color;

vec4 over(vec3 c, float a, vec4 under) {
    float out_a = a + under.a * (1.0 - a);
    return vec4(out_a > 0.0 ? (c * a + under.rgb * under.a * (1.0 - a)) / out_a : vec3(0.0), out_a);
}

void main() {
    vec4 boxes[4] = vec4[4](box_0_meas, box_1_meas, box_2_meas, box_3_meas);
    vec4 markers[4] = vec4[4](markers_0_meas, markers_1_meas, markers_2_meas, markers_3_meas);
    vec3 colors[4] = vec3[4](ch1_col_meas, ch2_col_meas, ch3_col_meas, ch4_col_meas);
    float w = resolution_meas.x, h = -resolution_meas.y;
    vec2 px = vec2(v_attr.x * w, v_attr.y * h);
    float span = max(t_bounds_meas.y - t_bounds_meas.x, 1e-9);
    vec4 acc = vec4(0.0);
    for (int j = 0; j < 4; ++j) {
        if (visible_meas[j] < 0.5) continue;
        vec3 c = colors[j];
        float vspan = max(high_meas[j] - low_meas[j], 1e-9);
        // Time histogram: bars up to a fifth of the height.
        float value = texelFetch(tex, ivec2(int(v_attr.x * 511.0 + 0.5), int(ch_start_idx) + j), 0).r;
        if (value > 0.0 && v_attr.y < 0.2 * value) acc = over(c, 0.35, acc);
        // Region box.
        vec4 b = boxes[j];
        if (b.x != b.y) {
            vec2 p0 = vec2((b.x - t_bounds_meas.x) / span * w, (b.z - low_meas[j]) / vspan * h);
            vec2 p1 = vec2((b.y - t_bounds_meas.x) / span * w, (b.w - low_meas[j]) / vspan * h);
            vec2 lo = min(p0, p1), hi = max(p0, p1);
            bool inside = all(greaterThanEqual(px, lo)) && all(lessThanEqual(px, hi));
            bool edge = inside && (px.x - lo.x < 1.5 || hi.x - px.x < 1.5 || px.y - lo.y < 1.5 || hi.y - px.y < 1.5);
            if (edge) acc = over(c, 0.9, acc);
            else if (inside) acc = over(c, 0.08, acc);
        }
        // Marker points: small rings.
        vec4 m = markers[j];
        for (int k = 0; k < 2; ++k) {
            vec2 tv = k == 0 ? m.xy : m.zw;
            if (tv.x < -1e9) continue;
            vec2 p = vec2((tv.x - t_bounds_meas.x) / span * w, (tv.y - low_meas[j]) / vspan * h);
            float d = distance(px, p);
            if (d < 5.0 && d > 2.5) acc = over(light_mode_meas > 0.5 ? c * 0.7 : c, 1.0, acc);
        }
    }
    if (acc.a <= 0.0) discard;
    frag_color = acc;
}
