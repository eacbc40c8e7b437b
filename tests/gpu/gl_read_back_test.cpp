// Reading textures back and writing into them on a real OpenGL 3.3 core context (llvmpipe on SDL's
// offscreen driver): rows come back top first, clipped reads land at their place in the caller's
// rectangle, and what was drawn into a render target is what a read sees.
#include <gtest/gtest.h>

#include <SDL.h>

#include <cstdlib>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/gpu/gl/gl_backend.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/texture_read_back.h"
#include "engine/gpu/textures.h"
#include "tests/gpu/gl_test_context.h"

namespace {

class GlReadBackTest : public GlContextTest {
  protected:
    static std::vector<uint32_t> Take(uint32_t* p, int count) {
        if (!p) return {};
        std::vector<uint32_t> v(p, p + count);
        MemoryManager_Free(p);
        return v;
    }
};

TEST_F(GlReadBackTest, UploadedRowsReadBackTopFirstAndClipped) {
    std::vector<uint32_t> pixels(16);
    for (uint32_t i = 0; i < 16; ++i) pixels[i] = 0xFF000000u | (i + 1); // row-major, top row first
    GRTexture* t = Texture_GetGRTexture(Texture_CreateFromPixels(4, 4, pixels.data(), pixels.size() * 4));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(Take(Texture_ReadPixels(t, 0, 0, 4, 4), 16), pixels);
    // 4 x 4 at (-2, -2): the first two rows and columns are 0, the rest the texture's top-left 2 x 2.
    const std::vector<uint32_t> corner = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, pixels[0], pixels[1], 0, 0, pixels[4], pixels[5]};
    EXPECT_EQ(Take(Texture_ReadPixels(t, -2, -2, 4, 4), 16), corner);
    EXPECT_EQ(Texture_ReadPixels(t, 4, 0, 2, 2), nullptr);
}

TEST_F(GlReadBackTest, WrittenRectanglesLandWhereAsked) {
    const int id = Texture_CreateEmpty(32, 32, true, 4);
    GRTexture* t = Texture_GetGRTexture(id);
    ASSERT_NE(t, nullptr);
    RenderTarget_PushLevel();
    RenderTarget_Set(0, t);
    Graphics_Clear(0xFF000000u, 1.0f, 0);
    const std::vector<uint32_t> block(6, 0xFF00FF00u);
    Texture_WritePixels(block.data(), t, 10, 20, 3, 2);
    // A clipped write past the right edge.
    const std::vector<uint32_t> edge(4, 0xFFFF0000u);
    Texture_WritePixels(edge.data(), t, 30, 0, 4, 1);
    const std::vector<uint32_t> all = Take(Texture_ReadPixels(t, 0, 0, 32, 32), 32 * 32);
    ASSERT_EQ(all.size(), 32u * 32u);
    for (int y = 0; y < 32; ++y)
        for (int x = 0; x < 32; ++x) {
            uint32_t expected = 0xFF000000u;
            if (x >= 10 && x < 13 && y >= 20 && y < 22) expected = 0xFF00FF00u;
            if (y == 0 && x >= 30) expected = 0xFFFF0000u;
            ASSERT_EQ(all[y * 32 + x], expected) << x << "," << y;
        }
}

TEST_F(GlReadBackTest, ReadPixelComesFromTheFrameTexture) {
    RenderTarget_PushLevel();
    RenderTarget_Set(0, Texture_Frame());
    Graphics_Clear(0xFF3366CCu, 1.0f, 0);
    RenderTarget_PopLevel();
    EXPECT_EQ(Graphics_ReadPixel(5, 7), 0xFF3366CCu);
    EXPECT_EQ(Graphics_ReadPixel(kWindowSize, 0), 0u);
}

} // namespace
