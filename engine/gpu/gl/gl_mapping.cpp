/*
 * Translates the engine's render-state numbers and GPU enums into the GL enums and small structs
 * that GL calls take. Each function is a stateless lookup, so call order doesn't matter. Unlisted
 * values fall to a default instead of failing; only GlMap_ConstantBinding reports bad input, with
 * -1.
 */
#include "engine/gpu/gl/gl_mapping.h"

GLenum GlMap_BlendFactor(int factor) {
    switch (factor) {
    case 2: return GL_ONE;
    case 3: return GL_SRC_COLOR;
    case 4: return GL_ONE_MINUS_SRC_COLOR;
    case 5: return GL_SRC_ALPHA;
    case 6: return GL_ONE_MINUS_SRC_ALPHA;
    case 7: return GL_DST_ALPHA;
    case 8: return GL_ONE_MINUS_DST_ALPHA;
    case 9: return GL_DST_COLOR;
    case 10: return GL_ONE_MINUS_DST_COLOR;
    case 11: return GL_SRC_ALPHA_SATURATE;
    case 14: return GL_CONSTANT_COLOR;
    case 15: return GL_ONE_MINUS_CONSTANT_COLOR;
    default: return GL_ZERO;
    }
}

GLenum GlMap_Comparison(int func) {
    switch (func) {
    case 1: return GL_NEVER;
    case 2: return GL_LESS;
    case 3: return GL_EQUAL;
    case 4: return GL_LEQUAL;
    case 5: return GL_GREATER;
    case 6: return GL_NOTEQUAL;
    case 7: return GL_GEQUAL;
    default: return GL_ALWAYS;
    }
}

GLenum GlMap_StencilOp(int op) {
    switch (op) {
    case 2: return GL_ZERO;
    case 3: return GL_REPLACE;
    case 4: return GL_INCR;
    case 5: return GL_DECR;
    case 6: return GL_INVERT;
    case 7: return GL_INCR_WRAP;
    case 8: return GL_DECR_WRAP;
    default: return GL_KEEP;
    }
}

GlCull GlMap_Cull(int cull, bool textureTarget) {
    const GLenum front = textureTarget ? GL_CCW : GL_CW;
    if (cull == 1) return {true, GL_FRONT, front};
    if (cull == 2) return {true, GL_BACK, front};
    // Any other value disables culling, but the result still carries a valid face and the winding
    // for the target.
    return {false, GL_BACK, front};
}

GLenum GlMap_MinFilter(bool minLinear, bool mipLinear) {
    // Both branches give mipmapped filters, so GL treats a texture as incomplete unless its levels
    // are present up to its maximum level.
    if (minLinear) return mipLinear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST;
    return mipLinear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST;
}

GLenum GlMap_MagFilter(bool magLinear) { return magLinear ? GL_LINEAR : GL_NEAREST; }
GLenum GlMap_Address(bool clamp) { return clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT; }

GlFormat GlMap_Format(GpuFormat format) {
    switch (format) {
    // Direct3D's B5G6R5 holds blue in the low bits: GL's 5_6_5 with red first in the high bits.
    case GpuFormat::B5G6R5: return {GL_RGB565, GL_RGB, GL_UNSIGNED_SHORT_5_6_5, 2};
    case GpuFormat::R16F: return {GL_R16F, GL_RED, GL_HALF_FLOAT, 2};
    case GpuFormat::R32F: return {GL_R32F, GL_RED, GL_FLOAT, 4};
    // Unknown lands here too and is treated as RGBA8.
    default: return {GL_RGBA8, GL_RGBA, GL_UNSIGNED_BYTE, 4};
    }
}

int GlMap_ConstantBinding(GpuStage stage, int slot) {
    // Keeps the stages' ranges apart: vertex slots 0..13 give 8..21 and pixel slots 22..35, so a
    // vertex slot 14 would land on pixel slot 0.
    if (slot < 0 || slot >= kGlConstantRegisters) return -1;
    return static_cast<int>(stage == GpuStage::Vertex ? kGlBlockVertexBase : kGlBlockPixelBase) + slot;
}

GLenum GlMap_Topology(GpuTopology topology) {
    switch (topology) {
    case GpuTopology::LineList: return GL_LINES;
    case GpuTopology::LineStrip: return GL_LINE_STRIP;
    case GpuTopology::TriangleList: return GL_TRIANGLES;
    case GpuTopology::TriangleStrip: return GL_TRIANGLE_STRIP;
    default: return GL_POINTS;
    }
}

GlElement GlMap_Element(GpuElementFormat format) {
    switch (format) {
    case GpuElementFormat::Float1: return {1, GL_FLOAT, GL_FALSE, false};
    case GpuElementFormat::Float2: return {2, GL_FLOAT, GL_FALSE, false};
    case GpuElementFormat::Float3: return {3, GL_FLOAT, GL_FALSE, false};
    // Normalised, so a byte of 255 reaches the shader as 1.0; in UByte4 it stays the integer 255.
    case GpuElementFormat::Colour: return {4, GL_UNSIGNED_BYTE, GL_TRUE, false};
    case GpuElementFormat::UByte4: return {4, GL_UNSIGNED_BYTE, GL_FALSE, true};
    // Float4 is handled here, along with any unlisted value.
    default: return {4, GL_FLOAT, GL_FALSE, false};
    }
}
