// The virtual keys' overlay on a real GL context, read back: shown keys are opaque white rectangles
// mapped from the GUI layer onto the window, hidden keys are not drawn, and the matrices and depth
// test the frame left are put back.
#include "engine/app/virtual_key_overlay.h"

#include <gtest/gtest.h>

#include <cstring>

#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/gui_settings.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/input/virtual_keys.h"
#include "engine/world/layer_draw_depth.h"
#include "tests/gpu/gl_test_context.h"

namespace {

constexpr int kSide = GlContextTest::kWindowSize;
// Red, green and blue are equal in both colours, so the comparisons do not depend on channel
// order.
constexpr uint32_t kBlack = 0xFF000000u, kWhite = 0xFFFFFFFFu;

class VirtualKeyOverlayTest : public GlContextTest {
protected:
    void SetUp() override {
        GlContextTest::SetUp();
        // A skip in the base SetUp does not leave this method by itself. Returning here keeps the
        // drawing calls below from running in a skipped test.
        if (IsSkipped()) return;
        PlainDrawing();
        Target(kSide, kSide);
        Gui_ResetSettings();
        IO_CreateVirtualKeys();
        Graphics_ClearAll(kBlack);
    }
    void TearDown() override {
        IO_FreeVirtualKeys();
        // The installed drawer is a global hook and is taken out again, so that a later test does
        // not draw through it.
        IO_SetVirtualKeyDrawer(nullptr);
        Gui_ResetSettings();
        GlContextTest::TearDown();
    }
    static VirtualKey& AddKey(int x, int y, int w, int h, bool shown) {
        VirtualKey* key = IO_AddVirtualKey();
        VirtualKey_SetRect(*key, x, y, w, h);
        key->key = 65;
        key->flags = static_cast<uint16_t>(kVirtualKeyInUse | (shown ? kVirtualKeyShown : 0));
        return *key;
    }
    // The pixels are stored row by row from the top, kSide to a row.
    uint32_t Pixel(const std::vector<uint32_t>& pixels, int x, int y) const {
        return pixels[static_cast<size_t>(y) * kSide + x];
    }
};

TEST_F(VirtualKeyOverlayTest, ShownKeysAreWhiteRectanglesInWindowPixels) {
    AddKey(4, 4, 8, 6, true);    // window pixels 4..11 x 4..9 (the GUI is the window's size)
    AddKey(20, 20, 8, 8, false); // hidden
    VirtualKeyOverlay_Install();
    IO_DrawVirtualKeys();
    // The rectangles may still be waiting in the vertex batch and have to be drawn before the
    // window is read.
    VertexBatch_Flush();
    const std::vector<uint32_t> pixels = Read(kSide, kSide);
    ASSERT_EQ(pixels.size(), static_cast<size_t>(kSide * kSide));
    struct Probe {
        int x, y;
        uint32_t colour;
    };
    // The probes sit on both sides of the edges: a key at 4 with width 8 ends at 11, so 11 is
    // white and 12 is black. The point (24, 24) is inside the hidden key.
    const Probe probes[] = {{4, 4, kWhite}, {11, 9, kWhite}, {8, 7, kWhite}, {3, 4, kBlack}, {12, 4, kBlack},
                            {4, 10, kBlack}, {24, 24, kBlack}, {0, 0, kBlack}};
    for (const Probe& p : probes) EXPECT_EQ(Pixel(pixels, p.x, p.y), p.colour) << p.x << "," << p.y;
}

TEST_F(VirtualKeyOverlayTest, TheGuiSizeScalesKeysAndTheFramesStateIsPutBack) {
    // The two directions scale differently, by 32 / 16 = 2 across and 32 / 8 = 4 down, so mixing
    // them up would move the rectangle.
    g_GuiSettings.guiWidth = 16;
    g_GuiSettings.guiHeight = 8;
    AddKey(8, 4, 4, 2, true); // x 8/16 * 32 = 16 .. 24, y 4/8 * 32 = 16 .. 24
    float before[3][16];
    for (int slot = 0; slot < 3; ++slot) Matrix_Get(slot, before[slot]);
    // The depth test is switched on first, so that a draw which turns it off and does not restore
    // it is noticed.
    Draw_SetZTestEnable(true);
    VirtualKeyOverlay_Draw();
    EXPECT_TRUE(Draw_GetZTestEnable());
    Draw_SetZTestEnable(false);
    for (int slot = 0; slot < 3; ++slot) {
        float after[16];
        // Compared byte by byte: the saved matrices must come back exactly, not merely close.
        Matrix_Get(slot, after);
        EXPECT_EQ(std::memcmp(after, before[slot], sizeof after), 0) << "matrix " << slot;
    }
    const std::vector<uint32_t> pixels = Read(kSide, kSide);
    EXPECT_EQ(Pixel(pixels, 16, 16), kWhite);
    EXPECT_EQ(Pixel(pixels, 23, 23), kWhite);
    EXPECT_EQ(Pixel(pixels, 15, 16), kBlack);
    EXPECT_EQ(Pixel(pixels, 24, 23), kBlack);
}

} // namespace
