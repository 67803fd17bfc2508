#version 330 core
// Colours the densities cdf_density.frag left (a float texture, one texel per
// pixel or per texture column): intensity, colour or grading, and the
// channels laid over each other. Cheap enough to run at every repaint, so
// brightness, grading, colours and the intensity scale apply at once.
uniform sampler2D densities;
uniform bool by_column;      // texel x is texture column x, not pixel x
uniform vec4 scale;          // intensity per unit of density
uniform vec4 visible;
uniform vec4 color_grading;
uniform float light_mode;
uniform vec3 ch1_col;
uniform vec3 ch2_col;
uniform vec3 ch3_col;
uniform vec3 ch4_col;
in vec3 v_attr;  // u: texture column, as the density pass maps pixels to columns
out vec4 frag_color;

// Colour scale for grading: deep blue, cyan, green, yellow, red, white.
vec3 grade(float t) {
    const vec3 stops[6] = vec3[6](vec3(0.05, 0.1, 0.6), vec3(0.0, 0.7, 0.9), vec3(0.1, 0.85, 0.2),
                                  vec3(1.0, 0.9, 0.0), vec3(1.0, 0.2, 0.0), vec3(1.0, 1.0, 1.0));
    float s = clamp(t, 0.0, 1.0) * 5.0;
    int i = int(min(floor(s), 4.0));
    return mix(stops[i], stops[i + 1], s - float(i));
}

// Lays slot k's colour over what the slots before it left.
void lay(inout vec4 acc, float d, float shown, float scale_k, float grading, vec3 color) {
    if (shown < 0.5 || d <= 0.0) return;
    float intensity = d * scale_k;
    vec3 c;
    float a;
    if (grading > 0.5) {
        float t = log(1.0 + 3.0 * intensity) / log(16.0);  // about 0..1 over 0..5
        c = grade(t);
        // Faint tails between sparse queries stay out of the picture.
        a = clamp((intensity - 0.03) * 6.0, 0.0, 1.0);
    } else {
        a = 1.0 - exp(-1.2 * intensity);
        c = color;
        if (light_mode < 0.5) c = mix(c * 0.35, c, a);  // dim glow grows to full colour
    }
    if (light_mode > 0.5 && grading > 0.5) c = c * 0.85;  // keep grading readable on white
    float out_a = a + acc.a * (1.0 - a);
    acc = vec4(out_a > 0.0 ? (c * a + acc.rgb * acc.a * (1.0 - a)) / out_a : vec3(0.0), out_a);
}

void main() {
    int x = by_column ? int(v_attr.x * 3072.0) : int(gl_FragCoord.x);
    vec4 d = texelFetch(densities, ivec2(x, int(gl_FragCoord.y)), 0);
    // Most of the plot holds no density of a shown slot.
    if (all(lessThanEqual(d * visible, vec4(0.0)))) discard;
    vec4 acc = vec4(0.0);
    lay(acc, d.x, visible.x, scale.x, color_grading.x, ch1_col);
    lay(acc, d.y, visible.y, scale.y, color_grading.y, ch2_col);
    lay(acc, d.z, visible.z, scale.z, color_grading.z, ch3_col);
    lay(acc, d.w, visible.w, scale.w, color_grading.w, ch4_col);
    if (acc.a <= 0.0) discard;
    frag_color = acc;
}
