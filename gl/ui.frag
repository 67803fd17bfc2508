#version 330 core
// The UI atlas: attribute 1 holds atlas coordinates in logical atlas pixels.
uniform sampler2D tex;
in vec3 v_attr;
out vec4 frag_color;

void main() {
    frag_color = texture(tex, vec2(v_attr.x / 512.0, v_attr.y / 1024.0));
}
