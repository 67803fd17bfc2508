#version 330 core
// The histogram strip: for each visible channel 0-11 a bar from the strip's
// left edge whose length is the channel's histogram value at this height.
uniform sampler2D tex;  // 256 bins x 34 channels, value in R
uniform float light_mode_hist;
uniform vec4 visible_hist;
uniform vec4 visible_hist2;
uniform vec4 visible_hist3;
in vec3 v_attr;  // u across the strip, v up the plot area
out vec4 frag_color;

const vec3 DARK[12] = vec3[12](vec3(1.0, 1.0, 0.0), vec3(0.0, 0.753, 1.0), vec3(1.0, 0.0, 1.0), vec3(0.0, 0.941, 0.314),
                               vec3(1.0, 0.498, 0.0), vec3(1.0, 0.0, 0.0), vec3(0.753, 0.0, 1.0), vec3(1.0, 1.0, 1.0),
                               vec3(1.0, 0.498, 0.0), vec3(1.0, 0.0, 0.0), vec3(0.753, 0.0, 1.0), vec3(1.0, 1.0, 1.0));
const vec3 LIGHT[12] = vec3[12](vec3(0.565, 0.565, 0.0), vec3(0.0, 0.376, 0.565), vec3(0.565, 0.0, 0.565),
                                vec3(0.0, 0.565, 0.188), vec3(0.753, 0.314, 0.0), vec3(0.753, 0.0, 0.0),
                                vec3(0.314, 0.0, 0.753), vec3(0.0, 0.0, 0.0), vec3(0.753, 0.314, 0.0),
                                vec3(0.753, 0.0, 0.0), vec3(0.314, 0.0, 0.753), vec3(0.0, 0.0, 0.0));

void main() {
    float vis[12] = float[12](visible_hist.x, visible_hist.y, visible_hist.z, visible_hist.w, visible_hist2.x,
                              visible_hist2.y, visible_hist2.z, visible_hist2.w, visible_hist3.x, visible_hist3.y,
                              visible_hist3.z, visible_hist3.w);
    int bin = clamp(int(v_attr.y * 256.0), 0, 255);
    vec4 acc = vec4(0.0);
    for (int i = 0; i < 12; ++i) {
        if (vis[i] < 0.5) continue;
        float value = texelFetch(tex, ivec2(bin, i), 0).r;
        if (value <= 0.0 || v_attr.x > value) continue;
        vec3 c = light_mode_hist > 0.5 ? LIGHT[i] : DARK[i];
        float a = 0.55;
        float out_a = a + acc.a * (1.0 - a);
        acc = vec4((c * a + acc.rgb * acc.a * (1.0 - a)) / out_a, out_a);
    }
    if (acc.a <= 0.0) discard;
    frag_color = acc;
}
