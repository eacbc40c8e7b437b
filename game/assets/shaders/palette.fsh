// Shader 1, the palette shader: the virtual screen's picture holds palette indices, drawn as the red
// byte of each texel (index n is red n); this shows each in its palette entry's colour. The palette is
// 16 (red, green, blue) triples, each channel byte / 256 as the screen stores it; they are scaled by
// 256 / 255 here so that a channel comes out as the very byte it was made from (0xFF stays 255).
// Texels that nothing drew this frame (the picture's clear leaves them at alpha 0) show entry 0, the
// background; every pixel comes out at the vertex alpha, so the picture covers what lies under it.
#version 330 core

layout(std140) uniform PixelGlobals {
    float palette[48];
};

uniform sampler2D tw_BaseTexture;

in vec4 v_Colour;
in vec2 v_Texcoord;

out vec4 o_Colour;

void main() {
    vec4 texel = texture(tw_BaseTexture, v_Texcoord);
    int index = texel.a < 0.5 ? 0 : clamp(int(texel.r * 255.0 + 0.5), 0, 15);
    const float toByteScale = 256.0 / 255.0;
    vec3 colour = vec3(palette[3 * index], palette[3 * index + 1], palette[3 * index + 2]) * toByteScale;
    o_Colour = vec4(colour, v_Colour.a);
}
