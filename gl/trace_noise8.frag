#version 330 core
// Noise bands: around each visible vector trace a translucent band in the
// channel's colour whose half-width follows the measured noise. The texture
// holds per time column and channel the encoded trace value and noise.
uniform sampler2D tex;
uniform float tn_light_mode;
uniform vec4 tn_visible;
uniform vec4 tn_low;
uniform vec4 tn_high;
uniform vec4 tn_visible1;
uniform vec4 tn_low1;
uniform vec4 tn_high1;
in vec3 v_attr;  // u: time column, v: 0 at the bottom, 1 at the top
out vec4 frag_color;

const float BAND_PIXELS = 10.0;  // half-widths up to this many pixels keep the full opacity

const vec3 DARK[8] = vec3[8](vec3(1.0, 1.0, 0.0), vec3(0.0, 0.753, 1.0), vec3(1.0, 0.0, 1.0), vec3(0.0, 0.941, 0.314),
                             vec3(1.0, 0.498, 0.0), vec3(1.0, 0.0, 0.0), vec3(0.753, 0.0, 1.0), vec3(1.0, 1.0, 1.0));
const vec3 LIGHT[8] = vec3[8](vec3(0.565, 0.565, 0.0), vec3(0.0, 0.376, 0.565), vec3(0.565, 0.0, 0.565),
                              vec3(0.0, 0.565, 0.188), vec3(0.753, 0.314, 0.0), vec3(0.753, 0.0, 0.0),
                              vec3(0.314, 0.0, 0.753), vec3(0.0, 0.0, 0.0));

vec4 band(int row, float low, float high, vec4 under) {
    vec4 t = texture(tex, vec2(v_attr.x, (float(row) + 0.5) / 8.0)) * 255.0;
    if (t.r + t.g + t.b + t.a == 0.0) return under;  // no data
    float trace = (t.r + t.g / 255.0) / 100.0 - 1.1;
    float code = t.b + t.a / 255.0;
    float noise = code > 0.0 ? exp(code / 20.0 - 11.0) : 0.0;
    float volts = low + v_attr.y * (high - low);
    float pixel = abs(high - low) / 600.0;  // keep a hairline band visible
    float halfwidth = max(2.0 * noise, pixel);
    float d = abs(volts - trace) / halfwidth;
    // A band wider than a few pixels gets fainter as it widens, so its ink
    // stays about that of a narrow band: a wide distribution (a lost
    // trigger, an eye) is a faint veil, never a haze over the other traces.
    float peak = 0.35 * clamp(BAND_PIXELS * pixel / halfwidth, 0.12, 1.0);
    float a = peak * exp(-0.5 * d * d);
    vec3 c = tn_light_mode > 0.5 ? LIGHT[row] : DARK[row];
    // "Over" composition of this band on what lies below it.
    float out_a = a + under.a * (1.0 - a);
    vec3 out_c = out_a > 0.0 ? (c * a + under.rgb * under.a * (1.0 - a)) / out_a : vec3(0.0);
    return vec4(out_c, out_a);
}

void main() {
    vec4 acc = vec4(0.0);
    for (int k = 0; k < 4; ++k)
        if (tn_visible[k] > 0.5) acc = band(k, tn_low[k], tn_high[k], acc);
    for (int k = 0; k < 4; ++k)
        if (tn_visible1[k] > 0.5) acc = band(k + 4, tn_low1[k], tn_high1[k], acc);
    if (acc.a <= 0.0) discard;
    frag_color = acc;
}
