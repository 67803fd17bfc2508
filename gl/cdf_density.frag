#version 330 core
// Probability density of up to four channels (the texture's four components)
// at each pixel: time (u: texture column) and voltage (v: 0 at the bottom, 1
// at the top). Per column a slot holds n query points, each a voltage and a
// CDF value as two bytes; the density is the CDF's slope, interpolated between
// the centres of neighbouring query intervals so the query grid does not show.
// This is the costly half of the density view: its result is kept in a float
// texture and recomputed only for the columns that changed (cdf.frag colours it).
uniform sampler2D tex;
uniform vec4 low;      // display window, unattenuated volts
uniform vec4 high;
uniform vec4 visible;  // slots shown as density; the others are not computed
in vec3 v_attr;
out vec4 frag_density;  // per slot the density (1/V), or -1 where there is none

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

void main() {
    column = int(v_attr.x * 3072.0);
    vec4 counts = texelFetch(tex, ivec2(column, 0), 0) * 255.0;  // all four slots at once
    vec4 d = vec4(-1.0);
    for (int k = 0; k < 4; ++k) {
        int n = int(component(counts, k) + 0.5);
        if (visible[k] < 0.5 || n < 2) continue;
        float x = low[k] + v_attr.y * (high[k] - low[k]);
        d[k] = density(x, k, n);
    }
    frag_density = d;
}
