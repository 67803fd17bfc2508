#version 330 core
// Positions arrive in clip space already; attribute 1 is a colour or
// texture coordinates, whichever the fragment stage wants.
layout(location = 0) in vec2 position;
layout(location = 1) in vec3 extra;
out vec3 v_attr;

void main() {
    gl_Position = vec4(position, 0.0, 1.0);
    v_attr = extra;
}
