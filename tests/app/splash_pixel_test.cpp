// The splash on a real GL context, read back: splash.png fitted to the window with black bars, the
// right way up, over a clear that flushes what was queued; the file's texture goes with the splash.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/app/splash.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/image_png_write.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/storage/save_area.h"
#include "tests/gpu/gl_test_context.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSide = GlContextTest::kWindowSize;
constexpr uint32_t kBlack = 0xFF000000u, kRed = 0xFF0000FFu, kGreen = 0xFF00FF00u, kBlue = 0xFFFF0000u,
                   kWhite = 0xFFFFFFFFu;

class SplashPixelTest : public GlContextTest {
  protected:
    void SetUp() override {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        ASSERT_TRUE(dir.Make("splash"));
        SaveArea_SetProgramFolder(dir.string());
        Splash_SetSleepFunction([](int32_t) {});
        GPU_SetTextureInterpolation(false);
        GPU_State().SetRenderState(21, 0); // lighting off
        GPU_State().SetRenderState(1, 0);  // no depth test
        GPU_State().SetRenderState(12, 0); // no blending
        Target(kSide, kSide);
        Splash_SetWindowSize(kSide, kSide);
    }
    void TearDown() override {
        if (!dir.path().empty()) {
            Splash_DrawFrame(-1);
            Splash_SetSleepFunction(nullptr);
            dir.Remove();
        }
        GlContextTest::TearDown();
    }
    // splash.png: 8 x 4 pixels, quadrants red (top left), green (top right), blue (bottom left) and
    // white (bottom right).
    void WritePicture() {
        std::vector<uint8_t> pixels;
        for (int y = 0; y < 4; ++y)
            for (int x = 0; x < 8; ++x) {
                const uint32_t c = y < 2 ? (x < 4 ? kRed : kGreen) : (x < 4 ? kBlue : kWhite);
                for (int i = 0; i < 4; ++i) pixels.push_back(static_cast<uint8_t>(c >> (8 * i)));
            }
        std::vector<uint8_t> png;
        ASSERT_TRUE(PNG_EncodeToMemory(pixels.data(), 8, 4, &png));
        std::ofstream(dir / "splash.png", std::ios::binary)
            .write(reinterpret_cast<const char*>(png.data()), static_cast<std::streamsize>(png.size()));
    }
    TempDir dir;
};

// A 2:1 picture in a square window: the full width, rows 8 to 23, black above and below.
TEST_F(SplashPixelTest, PictureFillsItsPlacementTheRightWayUp) {
    WritePicture();
    ASSERT_TRUE(Splash_IsAvailable());
    const int texturesBefore = Textures_Count();
    Graphics_ClearAll(kBlack);
    Splash_DrawFrame(0);
    ASSERT_NE(Splash_Texture(), nullptr);
    EXPECT_EQ(Splash_Texture()->width, 8);
    EXPECT_EQ(Splash_Texture()->height, 4);
    VertexBatch_Flush();
    const std::vector<uint32_t> p = Read(kSide, kSide);
    for (int y = 0; y < kSide; ++y)
        for (int x = 0; x < kSide; ++x) {
            uint32_t expected = kBlack;
            if (y >= 8 && y < 24) expected = y < 16 ? (x < 16 ? kRed : kGreen) : (x < 16 ? kBlue : kWhite);
            ASSERT_EQ(p[static_cast<size_t>(y) * kSide + x], expected) << "pixel " << x << "," << y;
        }
    // The file's texture and data go with the splash.
    EXPECT_EQ(Textures_Count(), texturesBefore + 1);
    Splash_DrawFrame(-1);
    EXPECT_EQ(Splash_Texture(), nullptr);
    EXPECT_EQ(Textures_Count(), texturesBefore);
}

// The clear draws what was queued first, so the picture queued before it does not land on top.
TEST_F(SplashPixelTest, ClearAllCoversWhatWasQueuedBeforeIt) {
    WritePicture();
    Splash_DrawFrame(0); // queued, not yet drawn
    Graphics_ClearAll(kBlue);
    VertexBatch_Flush();
    const std::vector<uint32_t> p = Read(kSide, kSide);
    for (size_t i = 0; i < p.size(); ++i) ASSERT_EQ(p[i], kBlue) << "pixel " << i % kSide << "," << i / kSide;
}

} // namespace
