#version 330 core
out vec4 o;
uniform vec4 tint;
void main() { o = tint; }
