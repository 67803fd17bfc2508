#version 330 core
// Lines in the channel colour, cut at the top and bottom of the plot area;
// nothing is drawn across a point without data.
uniform vec4 bounds;
in vec3 v_color;
in float v_missing;
in float v_yfrac;
out vec4 frag_color;

void main() {
    if (v_missing > 0.0 || v_yfrac > bounds.z || v_yfrac < bounds.w) discard;
    frag_color = vec4(v_color, 1.0);
}
