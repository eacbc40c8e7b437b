/*
 * Holds GLSL 3.30 sources as string constants, each joined at compile time from a shared preamble
 * and a short main. Vertex shaders transform the position and hand colour, and where needed fog
 * amount and texture coordinate, to the pixel stage through variables matched by name. Pixel
 * shaders come in three strengths: full, with alpha test and fog switched by uniforms; test, which
 * always tests and has no fog; and plain, with neither. The full ones read v_fog, so they need a
 * vertex shader built on DOREVU_VERTEX_COMMON.
 */
#include "engine/gpu/builtin_shaders.h"

// The version line must come first in a GLSL source, so this macro has to open the string.
// Matrices are row-major and the vector stands on the left of the product; changing one without
// the other would transpose the transform. The fog amount is left unclamped here and clamped per
// pixel after interpolation: with fogstart 100 and rcpfogrange 0.01, a view depth of 150 gives
// 0.5. The std140 blocks fix the byte layout, so member order and types must match the data
// uploaded for them.
#define DOREVU_VERTEX_COMMON                                                                                \
    "#version 330 core\n"                                                                                   \
    "layout(row_major, std140) uniform Matrices { mat4 worldmat; mat4 worldviewmat; mat4 worldviewprojmat; };\n" \
    "layout(std140) uniform FogLighting { int lightingenable; int fogenable; float fogstart; float rcpfogrange; };\n" \
    "out vec4 v_colour;\n"                                                                                  \
    "out float v_fog;\n"                                                                                    \
    "void Transform(vec3 position) {\n"                                                                     \
    "    vec4 p = vec4(position, 1.0);\n"                                                                   \
    "    gl_Position = p * worldviewprojmat;\n"                                                             \
    "    v_fog = fogenable != 0 ? ((p * worldviewmat).z - fogstart) * rcpfogrange : 0.0;\n"                 \
    "}\n"

// A pixel passes only when its alpha is greater than alpharef; an equal one is discarded, so a
// reference of 0 still drops fully transparent pixels. Fog then mixes the colour toward the fog
// colour and leaves alpha alone. This fogenable is a separate value from the one in FogLighting:
// if only this one is on, v_fog is 0 and the colour does not change. Under std140 the block takes
// 32 bytes, pad included.
#define DOREVU_PIXEL_COMMON                                                                                 \
    "#version 330 core\n"                                                                                   \
    "layout(std140) uniform PixelConstants { int fogenable; float fogr; float fogg; float fogb;\n"         \
    "                                        int alphatestenable; float alpharef; vec2 pad; } pixel;\n"          \
    "in vec4 v_colour;\n"                                                                                   \
    "in float v_fog;\n"                                                                                     \
    "out vec4 o_colour;\n"                                                                                  \
    "vec4 Finish(vec4 c) {\n"                                                                               \
    "    if (pixel.alphatestenable != 0 && pixel.alpharef >= c.a) discard;\n"                                           \
    "    if (pixel.fogenable != 0) c.rgb += clamp(v_fog, 0.0, 1.0) * (vec3(pixel.fogr, pixel.fogg, pixel.fogb) - c.rgb);\n"         \
    "    return c;\n"                                                                                       \
    "}\n"

// Without the fog amount, for the plain pixel shaders.
#define DOREVU_VERTEX_PLAIN                                                                                 \
    "#version 330 core\n"                                                                                   \
    "layout(row_major, std140) uniform Matrices { mat4 worldmat; mat4 worldviewmat; mat4 worldviewprojmat; };\n" \
    "out vec4 v_colour;\n"                                                                                  \
    "void Transform(vec3 position) { gl_Position = vec4(position, 1.0) * worldviewprojmat; }\n"

// Writes no v_fog, so it fits the plain and test colour shaders but not the full one.
const char* const kColourShaderVertexPlain = DOREVU_VERTEX_PLAIN
    "in vec3 in_POSITION0;\n"
    "in vec4 in_COLOR0;\n"
    "void main() {\n"
    "    Transform(in_POSITION0);\n"
    "    v_colour = in_COLOR0;\n"
    "}\n";

// The same limit as the plain colour pair: usable with the plain and test pixel shaders, which do
// not read v_fog.
const char* const kTextureShaderVertexPlain = DOREVU_VERTEX_PLAIN
    "in vec3 in_POSITION0;\n"
    "in vec4 in_COLOR0;\n"
    "in vec2 in_TEXCOORD0;\n"
    "out vec2 v_texcoord;\n"
    "void main() {\n"
    "    Transform(in_POSITION0);\n"
    "    v_colour = in_COLOR0;\n"
    "    v_texcoord = in_TEXCOORD0;\n"
    "}\n";

// The inputs carry no locations in the source, so the code that links the program has to bind them
// or look them up by these names.
const char* const kColourShaderVertex = DOREVU_VERTEX_COMMON
    "in vec3 in_POSITION0;\n"
    "in vec4 in_COLOR0;\n"
    "void main() {\n"
    "    Transform(in_POSITION0);\n"
    "    v_colour = in_COLOR0;\n"
    "}\n";

// Works on the interpolated vertex colour alone, so the alpha test sees the vertex alpha.
const char* const kColourShaderPixel = DOREVU_PIXEL_COMMON
    "void main() { o_colour = Finish(v_colour); }\n";

// Without the alpha test and fog: what the full shaders compute while both are off, without testing
// for them at every pixel.
#define DOREVU_PIXEL_PLAIN                                                                                  \
    "#version 330 core\n"                                                                                   \
    "in vec4 v_colour;\n"                                                                                   \
    "out vec4 o_colour;\n"

// Declares no PixelConstants block, so a program built with it has no such block to bind.
const char* const kColourShaderPixelPlain = DOREVU_PIXEL_PLAIN
    "void main() { o_colour = v_colour; }\n";

// Passes the texture coordinate through unchanged, which lets the marker for untextured vertices
// reach the pixel shader.
const char* const kTextureShaderVertex = DOREVU_VERTEX_COMMON
    "in vec3 in_POSITION0;\n"
    "in vec4 in_COLOR0;\n"
    "in vec2 in_TEXCOORD0;\n"
    "out vec2 v_texcoord;\n"
    "void main() {\n"
    "    Transform(in_POSITION0);\n"
    "    v_colour = in_COLOR0;\n"
    "    v_texcoord = in_TEXCOORD0;\n"
    "}\n";

// The normal is an input of the pair but not read.
const char* const kNormalShaderVertex = kTextureShaderVertex;

const char* const kLitShaderVertex = DOREVU_VERTEX_COMMON
    "struct Light { vec3 posdir; float range; vec4 diffusecol; };\n"
    "layout(std140) uniform Lights { vec4 ambientcol; Light m_dirlights[8]; Light m_pointlights[8]; };\n"
    "in vec3 in_POSITION0;\n"
    "in vec3 in_NORMAL0;\n"
    "in vec4 in_COLOR0;\n"
    "in vec2 in_TEXCOORD0;\n"
    "out vec2 v_texcoord;\n"
    "void main() {\n"
    "    Transform(in_POSITION0);\n"
    "    v_colour = in_COLOR0;\n"
    "    v_texcoord = in_TEXCOORD0;\n"
    "    if (lightingenable == 0) return;\n"
    "    vec3 n = normalize(in_NORMAL0 * mat3(worldmat));\n"
    "    vec3 p = (vec4(in_POSITION0, 1.0) * worldmat).xyz;\n"
    "    vec3 sum = vec3(0.0);\n"
    "    for (int i = 0; i < 8; ++i)\n"
    "        sum += max(dot(-n, m_dirlights[i].posdir), 0.0) * m_dirlights[i].diffusecol.rgb;\n"
    "    for (int i = 0; i < 8; ++i) {\n"
    "        vec3 d = p - m_pointlights[i].posdir;\n"
    "        float len = length(d);\n"
    "        if (len > 0.0 && len < m_pointlights[i].range)\n"
    "            sum += max(dot(-n, d / len), 0.0) * m_pointlights[i].diffusecol.rgb;\n"
    "    }\n"
    "    v_colour.rgb = min(sum * in_COLOR0.rgb + ambientcol.rgb, vec3(1.0));\n"
    "}\n";

// The alpha test sees the product of both alphas: vertex 0.5 times texel 0.8 is tested as 0.4.
// There is no branch for untextured vertices here, so every vertex needs a real texture
// coordinate.
const char* const kTexturedShaderPixel = DOREVU_PIXEL_COMMON
    "uniform sampler2D s_Texture0;\n"
    "in vec2 v_texcoord;\n"
    "void main() { o_colour = Finish(v_colour * texture(s_Texture0, v_texcoord)); }\n";

const char* const kTexturedShaderPixelPlain = DOREVU_PIXEL_PLAIN
    "uniform sampler2D s_Texture0;\n"
    "in vec2 v_texcoord;\n"
    "void main() { o_colour = v_colour * texture(s_Texture0, v_texcoord); }\n";

// With the alpha test and without fog: what the full shaders compute while the test is on and fog off.
#define DOREVU_PIXEL_TEST                                                                                   \
    "#version 330 core\n"                                                                                   \
    "layout(std140) uniform PixelConstants { int fogenable; float fogr; float fogg; float fogb;\n"         \
    "                                        int alphatestenable; float alpharef; vec2 pad; } pixel;\n"     \
    "in vec4 v_colour;\n"                                                                                   \
    "out vec4 o_colour;\n"                                                                                  \
    "vec4 Tested(vec4 c) {\n"                                                                               \
    "    if (pixel.alpharef >= c.a) discard;\n"                                                             \
    "    return c;\n"                                                                                       \
    "}\n"

// Does not look at alphatestenable: choosing this shader is what turns the test on. Its block
// repeats the full layout of DOREVU_PIXEL_COMMON, though only alpharef is read, so one buffer can
// serve both.
const char* const kColourShaderPixelTest = DOREVU_PIXEL_TEST
    "void main() { o_colour = Tested(v_colour); }\n";

// Like the full textured shader, it tests the alpha after multiplying by the texel, so a
// transparent texel is dropped even under an opaque vertex colour.
const char* const kTexturedShaderPixelTest = DOREVU_PIXEL_TEST
    "uniform sampler2D s_Texture0;\n"
    "in vec2 v_texcoord;\n"
    "void main() { o_colour = Tested(v_colour * texture(s_Texture0, v_texcoord)); }\n";

// The colour of a TextureShader pixel: the vertex colour alone for untextured vertices (texture
// coordinate kUntexturedCoordinate, interpolated unchanged across their primitives).
#define DOREVU_TEXTURE_OR_COLOUR                                                                            \
    "uniform sampler2D s_Texture0;\n"                                                                       \
    "in vec2 v_texcoord;\n"                                                                                 \
    "vec4 Coloured() {\n"                                                                                   \
    "    return v_texcoord.x < -1.0e29 ? v_colour : v_colour * texture(s_Texture0, v_texcoord);\n"          \
    "}\n"

// The preamble must come before DOREVU_TEXTURE_OR_COLOUR, which uses v_colour and may not precede
// the version line. The marker is found with a threshold instead of an exact comparison, so small
// rounding in interpolation does no harm. All vertices of a primitive must agree on it, or the
// coordinates between them would be meaningless.
const char* const kTextureShaderPixel = DOREVU_PIXEL_COMMON DOREVU_TEXTURE_OR_COLOUR
    "void main() { o_colour = Finish(Coloured()); }\n";

// Textured and untextured primitives can share one draw with this shader, since the choice is made
// from the coordinate and not from a uniform.
const char* const kTextureShaderPixelPlain = DOREVU_PIXEL_PLAIN DOREVU_TEXTURE_OR_COLOUR
    "void main() { o_colour = Coloured(); }\n";

// The test applies to untextured primitives too, on their vertex alpha alone.
const char* const kTextureShaderPixelTest = DOREVU_PIXEL_TEST DOREVU_TEXTURE_OR_COLOUR
    "void main() { o_colour = Tested(Coloured()); }\n";
