#version 330 core
// Lines in their vertex colour, opaque.
in vec3 v_attr;
out vec4 frag_color;

void main() {
    frag_color = vec4(v_attr, 1.0);
}
