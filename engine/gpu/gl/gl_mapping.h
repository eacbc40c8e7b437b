// How the engine's Direct3D-numbered settings become OpenGL enums. Pure functions, so the mapping
// tables are tested without a context.
#pragma once

#include "engine/gpu/gl/gl_functions.h"

#include "engine/gpu/gpu_backend.h"

// Blend factors 1..11, 14, 15; anything else GL_ZERO.
GLenum GlMap_BlendFactor(int factor);
// Comparisons 1..8 (never ... always); anything else GL_ALWAYS.
GLenum GlMap_Comparison(int func);
// Stencil operations 1..8. The names cross: the saturating increment and decrement are GL_INCR and
// GL_DECR, the wrapping ones GL_INCR_WRAP and GL_DECR_WRAP.
GLenum GlMap_StencilOp(int op);

// Culling. Front faces are clockwise as seen on the target. The window's framebuffer is drawn as it
// is, so clockwise stays clockwise; render-target textures are drawn with clip-space y flipped (so
// their rows come out top first), which mirrors the winding: front faces are then GL_CCW.
struct GlCull {
    bool enable;
    GLenum face;
    GLenum frontFace;
};
GlCull GlMap_Cull(int cull, bool textureTarget);

GLenum GlMap_MinFilter(bool minLinear, bool mipLinear);
GLenum GlMap_MagFilter(bool magLinear);
GLenum GlMap_Address(bool clamp);

struct GlFormat {
    GLenum internalFormat, format, type;
    int bytesPerPixel;
};
GlFormat GlMap_Format(GpuFormat format);

// The fixed vertex attribute locations every program is linked with.
inline constexpr GLuint kGlAttribPosition = 0;
inline constexpr GLuint kGlAttribColour = 1;
inline constexpr GLuint kGlAttribTexcoord = 2;
inline constexpr GLuint kGlAttribNormal = 3;
// Uniform-block binding points: the constant blocks of gpu_backend.h at 0..3, then (from 8) the
// constant-buffer registers 0..13 of the vertex stage and of the pixel stage (36 binding points,
// GL 3.3's minimum).
inline constexpr GLuint kGlConstantBlocks = 4;
inline constexpr int kGlConstantRegisters = 14;
inline constexpr GLuint kGlBlockVertexBase = 8;
inline constexpr GLuint kGlBlockPixelBase = kGlBlockVertexBase + kGlConstantRegisters;
// The binding point of a constant-buffer register of a stage; -1 outside 0..13.
int GlMap_ConstantBinding(GpuStage stage, int slot);

GLenum GlMap_Topology(GpuTopology topology);

// How a vertex element is fetched: component count, component type, normalised, and whether the
// shader reads it as integers (glVertexAttribIPointer).
struct GlElement {
    GLint components;
    GLenum type;
    GLboolean normalised;
    bool integer;
};
GlElement GlMap_Element(GpuElementFormat format);
