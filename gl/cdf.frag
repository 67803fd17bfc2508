#version 330 core
// Probability density of up to four channels (the texture's four components)
// over time (u: texture column) and voltage (v: 0 at the bottom, 1 at the top).
// Per column a slot holds n query points, each a voltage and a CDF value as
// two bytes; the density is the CDF's slope, interpolated between the centres
// of neighbouring query intervals so the query grid does not show.
uniform sampler2D tex;
uniform vec4 scale;          // intensity per unit of density
uniform vec4 low;            // display window, unattenuated volts
uniform vec4 high;
uniform vec4 visible;
uniform vec4 color_grading;
uniform float light_mode;
uniform vec3 ch1_col;
uniform vec3 ch2_col;
uniform vec3 ch3_col;
uniform vec3 ch4_col;
in vec3 v_attr;
out vec4 frag_color;

int column;

float component(vec4 t, int k) { return k == 0 ? t.r : (k == 1 ? t.g : (k == 2 ? t.b : t.a)); }

float byte_at(int row, int k) { return component(texelFetch(tex, ivec2(column, row), 0), k) * 255.0; }

float volts(int q, int k) { return (byte_at(513 + q, k) + byte_at(769 + q, k) / 255.0) / 80.0 - 1.55; }
float cdf(int q, int k) { return (byte_at(1 + q, k) + byte_at(257 + q, k) / 255.0) / 255.0; }

// Density at voltage x of slot k with n points; negative when outside. Each
// texel is fetched once: the interval holding x, then one neighbour.
float density(float x, int k, int n) {
    float v_first = volts(0, k), v_last = volts(n - 1, k);
    if (x < v_first || x >= v_last) return -1.0;
    // Binary search for the interval [V_lo, V_lo+1) holding x.
    int lo = 0, hi = n - 1;
    float v_lo = v_first, v_hi = v_last;
    while (hi - lo > 1) {
        int mid = (lo + hi) / 2;
        float v_mid = volts(mid, k);
        if (v_mid <= x) { lo = mid; v_lo = v_mid; } else { hi = mid; v_hi = v_mid; }
    }
    float c_lo = cdf(lo, k), c_hi = cdf(lo + 1, k);
    // Voltage steps below 1 mV count as 1 mV.
    float here = max(c_hi - c_lo, 0.0) / max(v_hi - v_lo, 0.001);
    float centre = 0.5 * (v_lo + v_hi);
    // Blend linearly towards the neighbouring interval on the side of x.
    bool below = x < centre;
    int other = below ? lo - 1 : lo + 1;
    if (other < 0 || other > n - 2) return here;
    float v_o = volts(below ? other : other + 1, k);
    float c_o = cdf(below ? other : other + 1, k);
    float there = below ? max(c_lo - c_o, 0.0) / max(v_lo - v_o, 0.001)
                        : max(c_o - c_hi, 0.0) / max(v_o - v_hi, 0.001);
    float oc = below ? 0.5 * (v_o + v_lo) : 0.5 * (v_hi + v_o);
    float f = clamp((x - centre) / (oc - centre), 0.0, 1.0);
    return mix(here, there, f);
}

// Colour scale for grading: deep blue, cyan, green, yellow, red, white.
vec3 grade(float t) {
    const vec3 stops[6] = vec3[6](vec3(0.05, 0.1, 0.6), vec3(0.0, 0.7, 0.9), vec3(0.1, 0.85, 0.2),
                                  vec3(1.0, 0.9, 0.0), vec3(1.0, 0.2, 0.0), vec3(1.0, 1.0, 1.0));
    float s = clamp(t, 0.0, 1.0) * 5.0;
    int i = int(min(floor(s), 4.0));
    return mix(stops[i], stops[i + 1], s - float(i));
}

void main() {
    column = int(v_attr.x * 3072.0);
    vec4 counts = texelFetch(tex, ivec2(column, 0), 0) * 255.0;  // all four slots at once
    vec3 colors[4] = vec3[4](ch1_col, ch2_col, ch3_col, ch4_col);
    vec4 acc = vec4(0.0);
    for (int k = 0; k < 4; ++k) {
        int n = int(component(counts, k) + 0.5);
        if (visible[k] < 0.5 || n < 2) continue;
        float x = low[k] + v_attr.y * (high[k] - low[k]);
        float d = density(x, k, n);
        if (d <= 0.0) continue;
        float intensity = d * scale[k];
        vec3 c;
        float a;
        if (color_grading[k] > 0.5) {
            float t = log(1.0 + 3.0 * intensity) / log(16.0);  // about 0..1 over 0..5
            c = grade(t);
            // Faint tails between sparse queries stay out of the picture.
            a = clamp((intensity - 0.03) * 6.0, 0.0, 1.0);
        } else {
            a = 1.0 - exp(-1.2 * intensity);
            c = colors[k];
            if (light_mode < 0.5) c = mix(c * 0.35, c, a);  // dim glow grows to full colour
        }
        if (light_mode > 0.5 && color_grading[k] > 0.5) c = c * 0.85;  // keep grading readable on white
        float out_a = a + acc.a * (1.0 - a);
        acc = vec4(out_a > 0.0 ? (c * a + acc.rgb * acc.a * (1.0 - a)) / out_a : vec3(0.0), out_a);
    }
    if (acc.a <= 0.0) discard;
    frag_color = acc;
}
