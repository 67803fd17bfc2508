#version 330 core
// Drawn by its renderer once that exists; until then it covers nothing.
in vec3 v_attr;
out vec4 frag_color;

void main() {
    discard;
}
