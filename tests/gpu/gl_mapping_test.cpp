// The GL enums the Direct3D-numbered settings become.
#include <gtest/gtest.h>

#include "engine/gpu/gl/gl_mapping.h"

namespace {

TEST(GlMappingTest, BlendFactors) {
    // The index is the Direct3D blend number. Besides 1, the real zero factor, the numbers 0, 12,
    // 13 and 16 are expected to give GL_ZERO too, so a number without a mapping still yields a
    // valid enum.
    const GLenum expected[] = {GL_ZERO, GL_ZERO, GL_ONE, GL_SRC_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_SRC_ALPHA,
                               GL_ONE_MINUS_SRC_ALPHA, GL_DST_ALPHA, GL_ONE_MINUS_DST_ALPHA, GL_DST_COLOR,
                               GL_ONE_MINUS_DST_COLOR, GL_SRC_ALPHA_SATURATE, GL_ZERO, GL_ZERO, GL_CONSTANT_COLOR,
                               GL_ONE_MINUS_CONSTANT_COLOR, GL_ZERO};
    // The bound must match the table's 17 entries, since a larger one would read past its end.
    for (int f = 0; f < 17; ++f) EXPECT_EQ(GlMap_BlendFactor(f), expected[f]) << f;
}

TEST(GlMappingTest, ComparisonsAndStencilOperations) {
    // Entries 0 and 9 lie outside the Direct3D range of 1 to 8 and pin the fallbacks: a comparison
    // that passes, and a stencil operation that changes nothing.
    const GLenum compare[] = {GL_ALWAYS, GL_NEVER, GL_LESS, GL_EQUAL, GL_LEQUAL, GL_GREATER, GL_NOTEQUAL, GL_GEQUAL,
                              GL_ALWAYS, GL_ALWAYS};
    // Saturating increment/decrement (4, 5) are GL_INCR/GL_DECR; the wrapping ones (7, 8) _WRAP.
    const GLenum stencil[] = {GL_KEEP, GL_KEEP, GL_ZERO, GL_REPLACE, GL_INCR, GL_DECR, GL_INVERT, GL_INCR_WRAP,
                              GL_DECR_WRAP, GL_KEEP};
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(GlMap_Comparison(i), compare[i]) << i;
        EXPECT_EQ(GlMap_StencilOp(i), stencil[i]) << i;
    }
}

TEST(GlMappingTest, CullingAndWinding) {
    struct Case {
        int cull;
        bool texture;
        GlCull expected;
    };
    // Only the winding depends on the target: cull 1 gives GL_FRONT both times, with GL_CW on the
    // window and GL_CCW on a texture. A vertical flip reverses winding, so this keeps the same
    // triangles front-facing on both. With culling off, face and winding must still hold these
    // values.
    const Case cases[] = {{0, false, {false, GL_BACK, GL_CW}}, {1, false, {true, GL_FRONT, GL_CW}},
                          {2, false, {true, GL_BACK, GL_CW}},  {3, false, {false, GL_BACK, GL_CW}},
                          {1, true, {true, GL_FRONT, GL_CCW}}, {2, true, {true, GL_BACK, GL_CCW}}};
    for (const Case& c : cases) {
        const GlCull r = GlMap_Cull(c.cull, c.texture);
        EXPECT_EQ(r.enable, c.expected.enable);
        EXPECT_EQ(r.face, c.expected.face);
        EXPECT_EQ(r.frontFace, c.expected.frontFace);
    }
}

TEST(GlMappingTest, FiltersAddressingAndFormats) {
    // The first flag picks the filter within a level, the second the blend between levels.
    EXPECT_EQ(GlMap_MinFilter(true, true), static_cast<GLenum>(GL_LINEAR_MIPMAP_LINEAR));
    EXPECT_EQ(GlMap_MinFilter(false, true), static_cast<GLenum>(GL_NEAREST_MIPMAP_LINEAR));
    EXPECT_EQ(GlMap_MinFilter(true, false), static_cast<GLenum>(GL_LINEAR_MIPMAP_NEAREST));
    EXPECT_EQ(GlMap_MagFilter(false), static_cast<GLenum>(GL_NEAREST));
    EXPECT_EQ(GlMap_Address(true), static_cast<GLenum>(GL_CLAMP_TO_EDGE));
    EXPECT_EQ(GlMap_Address(false), static_cast<GLenum>(GL_REPEAT));
    EXPECT_EQ(GlMap_Format(GpuFormat::B5G6R5).type, static_cast<GLenum>(GL_UNSIGNED_SHORT_5_6_5));
    EXPECT_EQ(GlMap_Format(GpuFormat::RGBA8).internalFormat, static_cast<GLenum>(GL_RGBA8));
}

// Constant-buffer registers of the two stages get separate binding points above the built-in blocks,
// all within GL 3.3's guaranteed 36.
TEST(GlMappingTest, ConstantBindingsTopologiesAndElements) {
    // Each stage has 14 registers: vertex takes 8 to 21, pixel 22 to 35.
    EXPECT_EQ(GlMap_ConstantBinding(GpuStage::Vertex, 0), 8);
    EXPECT_EQ(GlMap_ConstantBinding(GpuStage::Pixel, 0), 22);
    EXPECT_EQ(GlMap_ConstantBinding(GpuStage::Pixel, 13), 35);
    // Without the range check, vertex register 14 would become 8 + 14 = 22, which is pixel
    // register 0, and pixel register -1 would become 21, vertex register 13.
    EXPECT_EQ(GlMap_ConstantBinding(GpuStage::Vertex, 14), -1);
    EXPECT_EQ(GlMap_ConstantBinding(GpuStage::Pixel, -1), -1);
    EXPECT_EQ(GlMap_Topology(GpuTopology::LineStrip), static_cast<GLenum>(GL_LINE_STRIP));
    EXPECT_EQ(GlMap_Topology(static_cast<GpuTopology>(9)), static_cast<GLenum>(GL_POINTS));
    // Both formats are told apart by how the shader sees a byte: 255 arrives as 1.0 when
    // normalised, but stays 255 as an integer.
    const GlElement colour = GlMap_Element(GpuElementFormat::Colour);
    EXPECT_EQ(colour.type, static_cast<GLenum>(GL_UNSIGNED_BYTE));
    EXPECT_TRUE(colour.normalised);
    EXPECT_FALSE(colour.integer);
    const GlElement ubyte = GlMap_Element(GpuElementFormat::UByte4);
    EXPECT_FALSE(ubyte.normalised);
    EXPECT_TRUE(ubyte.integer);
    EXPECT_EQ(GlMap_Element(GpuElementFormat::Float2).components, 2);
}

} // namespace
