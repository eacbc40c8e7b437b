// draw_getpixel and draw_getpixel_ext: a room point is mapped through the view being drawn to a
// window pixel, which is read back from the frame (the recording back end keeps what was written);
// the _ext form keeps the alpha byte and gives the pixel as an unsigned number.
#include <gtest/gtest.h>

#include <vector>

#include "engine/app/graphic_registration.h"
#include "engine/app/view_mapping.h"
#include "engine/core/code/builtin_table.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/texture_read_back.h"
#include "engine/gpu/textures.h"
#include "engine/platform/window_sources.h"
#include "tests/gpu/recording_backend.h"
#include "tests/library/builtin_call_support.h"

namespace {

constexpr int kWidth = 40, kHeight = 30;

// The frame's pixel at (x, y): its position in the low bytes under a high alpha byte.
uint32_t PixelAt(int x, int y) { return 0xF0550000u | static_cast<uint32_t>(y) << 8 | static_cast<uint32_t>(x); }

class DrawGetPixelTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(GR_Init(&backend, kWidth, kHeight, 0));
        ASSERT_NE(Texture_Frame(), nullptr);
        std::vector<uint32_t> pixels;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) pixels.push_back(PixelAt(x, y));
        Texture_WritePixels(pixels.data(), Texture_Frame(), 0, 0, kWidth, kHeight);
        g_WindowSources = WindowSources{};
        Window_InitViewMapping();
        frame.clientWidth = frame.backBufferWidth = frame.baseWidth = kWidth;
        frame.clientHeight = frame.backBufferHeight = frame.baseHeight = kHeight;
        Window_SetViewFrameForTest(&frame);
        Code_Function_FreeAll();
        Graphic_RegisterFunctions();
    }
    void TearDown() override {
        Code_Function_FreeAll();
        Window_SetViewFrameForTest(nullptr);
        Window_InitViewMapping();
        g_WindowSources = WindowSources{};
        TexturePages_FreeAll();
        GR_Shutdown();
    }

    RecordingBackend backend;
    ViewFrame frame;
};

TEST_F(DrawGetPixelTest, RoomPointsReadTheWindowPixelsTheirViewShows) {
    const struct {
        bool mapped; // view 0 shows the room rectangle (100, 200, 16, 12) in the port (4, 2, 32, 24)
        double x, y;
        uint32_t want;
    } cases[] = {
        // Without a view in use the room point is the window point, rounded.
        {false, 5.4, 7.6, PixelAt(5, 8)},
        {false, 0, 0, PixelAt(0, 0)},
        {false, kWidth - 1, kHeight - 1, PixelAt(kWidth - 1, kHeight - 1)},
        {true, 104, 206, PixelAt(4 + 8, 2 + 12)},
        {true, 100, 200, PixelAt(4, 2)},
        {true, 115.5, 211, PixelAt(4 + 31, 2 + 22)},
        // Outside the frame nothing is read.
        {false, -1, 3, 0},
        {false, 3, kHeight, 0},
        {true, 90, 200, 0},
    };
    for (const auto& c : cases) {
        if (c.mapped)
            Window_SetViewMapping(0, 4, 2, 32, 24, 100, 200, 16, 12, 0, -1, -1);
        else
            Window_ClearViewMapping(0);
        EXPECT_EQ(builtincall::Real("draw_getpixel_ext", {c.x, c.y}), static_cast<double>(c.want))
            << c.mapped << " " << c.x << "," << c.y;
        EXPECT_EQ(builtincall::Real("draw_getpixel", {c.x, c.y}), static_cast<double>(c.want & 0xFFFFFFu))
            << c.mapped << " " << c.x << "," << c.y;
    }
}

TEST_F(DrawGetPixelTest, ArgumentsOfTheWrongKindAreRefused) {
    EXPECT_EQ(builtincall::ErrorOfArgs("draw_getpixel", {"x", 1}),
              "draw_getpixel argument 1 incorrect type (string) expecting a Number (PLGF)");
    EXPECT_EQ(builtincall::ErrorOfArgs("draw_getpixel_ext", {1, "y"}),
              "draw_getpixel_ext argument 2 incorrect type (string) expecting a Number (PLGF)");
}

} // namespace
