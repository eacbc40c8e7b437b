#version 330 core
in vec3 in_POSITION0;
void main() { gl_Position = vec4(in_POSITION0, 1.0); }
