// Shader 0: draws as the engine's own textured shading does (vertex colour times texture).
#version 330 core

layout(std140, row_major) uniform VertexGlobals {
    mat4 tw_Matrices[5]; // view, projection, world, world-view, world-view-projection
};

in vec3 in_POSITION0;
in vec4 in_COLOR0;
in vec2 in_TEXCOORD0;

out vec4 v_Colour;
out vec2 v_Texcoord;

void main() {
    gl_Position = vec4(in_POSITION0, 1.0) * tw_Matrices[4];
    v_Colour = in_COLOR0;
    v_Texcoord = in_TEXCOORD0;
}
