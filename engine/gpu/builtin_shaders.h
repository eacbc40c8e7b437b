// The GLSL text of the built-in shader pairs the vertex batch draws with when no game shader is set:
// ColourShader (position and colour), TextureShader (and a texture coordinate), NormalShader (and a
// normal, not read) and LitShader (the normal lit by the ambient colour and eight directional and eight
// point lights). The normal and lit pairs share one pixel shader; TextureShader has its own (below).
//
// They read the built-in constant blocks the render-state manager fills (render_state.h):
//   Matrices (vertex b0, 192 bytes): worldmat, worldviewmat, worldviewprojmat, row-major, v * M;
//   FogLighting (vertex b1, 16 bytes): lightingenable, fogenable, fogstart, rcpfogrange;
//   Lights (vertex b2, 528 bytes): ambientcol, then 8 directional and 8 point lights of
//     {posdir, range, diffusecol} (32 bytes each);
//   PixelConstants (pixel b0, 32 bytes): fogenable, fogcol (3 floats), alphatestenable, alpharef, pad.
// Every vertex shader puts out clip position = (x, y, z, 1) * worldviewprojmat and the fog amount
// ((x, y, z, 1) * worldviewmat).z - fogstart) * rcpfogrange (0 when fog is off). Every pixel shader
// multiplies the colour by the texture (the textured ones), discards pixels whose alpha is at most
// alpharef when the alpha test is on, and mixes in the fog colour by the saturated fog amount. The plain
// pixel shaders are the same without the alpha test and fog, drawn with while fog is off and the alpha
// test is off or cannot discard a pixel of the draw (a branch per pixel costs software rasterisers
// dearly even when it is never taken, and a shader that may discard keeps them from their quicker
// paths); the plain vertex shaders leave out the fog amount. The tested pixel shaders keep the alpha
// test without fog, drawn with (and the plain vertex shaders) while the test is on and fog off.
//
// TextureShader's own pixel shaders also draw untextured vertices: a vertex whose texture coordinate is
// kUntexturedCoordinate (both components) takes its colour as it is, without the texture, exactly as
// ColourShader's pixel shaders would, so that untextured and textured primitives can share a draw and
// the driver's state (the vertex batch widens its untextured vertices for that).
#pragma once

// Far outside any texture: scaled by the largest texture side it is still a finite float.
inline constexpr float kUntexturedCoordinate = -1.0e30f;

extern const char* const kColourShaderVertex;
extern const char* const kColourShaderPixel;
extern const char* const kTextureShaderVertex;
extern const char* const kNormalShaderVertex;
extern const char* const kLitShaderVertex;
extern const char* const kTexturedShaderPixel; // the pixel shader of the three textured pairs
extern const char* const kColourShaderVertexPlain;
extern const char* const kTextureShaderVertexPlain;
extern const char* const kColourShaderPixelPlain;
extern const char* const kTexturedShaderPixelPlain;
extern const char* const kColourShaderPixelTest;
extern const char* const kTexturedShaderPixelTest;
// TextureShader's pixel shaders, full, plain and tested (untextured vertices included).
extern const char* const kTextureShaderPixel;
extern const char* const kTextureShaderPixelPlain;
extern const char* const kTextureShaderPixelTest;
