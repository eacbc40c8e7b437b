// Textured quads and rectangle copies on a real GL context, read back exactly: integer-aligned quads
// with point filtering land texel for texel where the positions say, upright in a render target.
#include <cstring>

#include "engine/gpu/gpu_state.h"
#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/matrices.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/surface_copy.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textured_quads.h"
#include "engine/gpu/vertex_batch.h"
#include "tests/gpu/gl_test_context.h"

namespace {

constexpr int kSide = 8;
constexpr uint32_t kBlack = 0xFF000000;

// Texel (c, r) of the 4 x 4 test texture.
uint32_t Texel(uint32_t c, uint32_t r) { return (64 * c + 10) | (64 * r + 20) << 8 | 0x5A0000u | 0xFF000000u; }

class QuadPixelTest : public GlContextTest {
  protected:
    void SetUp() override {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        uint32_t pixels[16];
        for (uint32_t r = 0; r < 4; ++r)
            for (uint32_t c = 0; c < 4; ++c) pixels[r * 4 + c] = Texel(c, r);
        page = Texture_CreateFromPixels(4, 4, pixels, sizeof pixels);
        GPU_SetTextureInterpolation(false);
        GPU_State().SetRenderState(21, 0); // lighting off
        GPU_State().SetRenderState(1, 0);  // no depth test
        GPU_State().SetRenderState(12, 0); // no blending
        target = Target(kSide, kSide);
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        float identity[16];
        Matrix_Identity(identity);
        Matrix_Set(kMatrixWorld, identity);
        Graphics_SetOrthoView(0, 0, kSide, kSide, 0);
    }
    // The target's pixels with the texture's texel (sx + dx, sy + dy) expected in the w x h rectangle
    // at (x, y) and black elsewhere.
    void ExpectBlock(int x, int y, int w, int h, int sx, int sy, const char* what) {
        VertexBatch_Flush();
        const std::vector<uint32_t> p = Read(kSide, kSide);
        for (int py = 0; py < kSide; ++py)
            for (int px = 0; px < kSide; ++px) {
                const bool inside = px >= x && px < x + w && py >= y && py < y + h;
                const uint32_t expected = inside ? Texel(sx + px - x, sy + py - y) : kBlack;
                EXPECT_EQ(p[static_cast<size_t>(py) * kSide + px], expected) << what << " pixel " << px << "," << py;
            }
    }

    int page = -1;
    GRTexture* target = nullptr;
};

TEST_F(QuadPixelTest, WholePageAtItsPosition) {
    ASSERT_TRUE(Texture_DrawExt(page, 0, 0, 2, 3, 1, 1, 0, 0xFFFFFF, 1));
    ExpectBlock(2, 3, 4, 4, 0, 0, "Texture_DrawExt");
}

TEST_F(QuadPixelTest, EntryPlacedByItsCropOffsets) {
    // The 2 x 2 texels at (1, 1) of the page, standing at (1, 0) of a 4 x 4 image drawn at (3, 4).
    TexturePageEntry entry = {1, 1, 2, 2, 1, 0, 2, 2, 4, 4, static_cast<int16_t>(page)};
    ASSERT_TRUE(TPE_DrawExt(&entry, 0, 0, 3, 4, 1, 1, 0, 0xFFFFFF, 1));
    ExpectBlock(4, 4, 2, 2, 1, 1, "TPE_DrawExt");
}

TEST_F(QuadPixelTest, PartOfThePageAndARectangleCopy) {
    ASSERT_TRUE(Texture_DrawPart(page, 1, 2, 3, 2, 0, 0, 1, 1, 0, 0xFFFFFF, 1));
    ExpectBlock(0, 0, 3, 2, 1, 2, "Texture_DrawPart");
    Graphics_Clear(kBlack, 1.0f, 0, 7);
    float before[kMatrixSlotCount][16];
    for (int i = 0; i < kMatrixSlotCount; ++i) Matrix_Get(i, before[i]);
    Surface_CopyRect(target, 5, 5, Texture_GetGRTexture(page), 1, 1, 2, 3);
    ExpectBlock(5, 5, 2, 3, 1, 1, "Surface_CopyRect");
    for (int i = 0; i < kMatrixSlotCount; ++i) {
        float after[16];
        Matrix_Get(i, after);
        EXPECT_EQ(std::memcmp(before[i], after, sizeof after), 0) << "slot " << i;
    }
}

} // namespace
