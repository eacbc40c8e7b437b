// Shader 0: draws as the engine's own textured shading does (vertex colour times texture).
#version 330 core

uniform sampler2D tw_BaseTexture;

in vec4 v_Colour;
in vec2 v_Texcoord;

out vec4 o_Colour;

void main() {
    o_Colour = v_Colour * texture(tw_BaseTexture, v_Texcoord);
}
