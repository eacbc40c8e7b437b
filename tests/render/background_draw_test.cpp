// Drawing a background: through its texture-page entry when it has one, else through its texture id,
// with its angle given in degrees.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <limits>
#include <vector>

#include "engine/gpu/gpu_device.h"
#include "engine/gpu/quad_draw_state.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textured_quads.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/background.h"
#include "tests/gpu/recording_backend.h"

namespace {

// Compares what a background draws with what the direct entry or texture-id call draws, byte for
// byte, and bounds the vertices that tiling gives for extreme input. A recording back end keeps
// the draws; Drawn() flushes the batch, joins the vertex bytes and empties the record, so it must
// be called between two drawings whose bytes are to be told apart. The fixture holds the texture
// page, the entry on it and the background, and a test picks the path by setting the background's
// entry and textureId before drawing.
class BackgroundDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        GR_Init(&backend, 64, 48, 0);
        TexturePageTable_Clear();
        Draw_ResetQuadState();
        std::vector<uint32_t> pixels(64 * 32, 0xFFFFFFFFu);
        page = Texture_CreateFromPixels(64, 32, pixels.data(), pixels.size() * 4);
        ASSERT_GE(page, 0);
        // Filled in after the texture exists, because the last field takes its page id, narrowed
        // to 16 bits.
        entry = {10, 20, 8, 8, 4, 2, 8, 8, 16, 12, static_cast<int16_t>(page)};
        // Flush before clearing: anything still batched would otherwise reach the record later and
        // count as the test's own drawing.
        VertexBatch_Flush();
        backend.draws.clear();
    }
    void TearDown() override {
        background.textureId = -1; // the page is freed below
        background.entry = nullptr;
        // Pending vertices go out while the page and the device still exist; freeing and shutdown
        // follow.
        VertexBatch_Flush();
        Draw_ResetQuadState();
        TexturePages_FreeAll();
        GR_Shutdown();
    }
    // The bytes of every vertex drawn since the last call.
    std::vector<uint8_t> Drawn() {
        VertexBatch_Flush();
        std::vector<uint8_t> out;
        // Keeps vertex bytes alone: topology, texture and the borders between draws take no part
        // in the comparisons.
        for (const auto& d : backend.draws) out.insert(out.end(), d.vertices.begin(), d.vertices.end());
        backend.draws.clear();
        return out;
    }

    RecordingBackend backend;
    int page = -1;
    TexturePageEntry entry{};
    CBackground background;
};

// The direct call takes radians and the background degrees, so 90 is set against 1.5707964 and 45
// against 45 * pi / 180, about 0.785.
TEST_F(BackgroundDrawTest, EntryOrTextureIdAndDegrees) {
    struct Case {
        const char* what;
        bool withEntry;
        std::function<bool(const CBackground&)> draw;
        std::function<bool()> expected;
    };
    // Locals for the lambdas to capture by value, since fixture members cannot be captured by
    // name.
    TexturePageEntry* e = &entry;
    const int p = page;
    const Case cases[] = {
        {"general through the entry, a quarter turn", true,
         [](const CBackground& b) { return b.DrawGeneral(0, 0, 16, 12, 30, 20, 1, 2, 90, 1, 2, 3, 4, 0.5f); },
         [e] { return TPE_DrawGeneral(e, 0, 0, 16, 12, 30, 20, 1, 2, 1.5707964f, 1, 2, 3, 4, 0.5f); }},
        {"general through the texture id", false,
         [](const CBackground& b) { return b.DrawGeneral(2, 3, 16, 12, 30, 20, 1, 1, 45, 5, 6, 7, 8, 1); },
         [p] { return Texture_DrawGeneral(p, 2, 3, 16, 12, 30, 20, 1, 1, 45 * 3.1415927f / 180, 5, 6, 7, 8, 1); }},
        {"part through the entry", true,
         [](const CBackground& b) { return b.DrawPart(4, 2, 8, 8, 5, 6, 2, 2, 0xFF00FF, 1); },
         [e] { return TPE_DrawPart(e, 4, 2, 8, 8, 5, 6, 2, 2, 0, 0xFF00FF, 1); }},
        {"part through the texture id", false,
         [](const CBackground& b) { return b.DrawPart(4, 2, 8, 8, 5, 6, 2, 2, 0xFF00FF, 1); },
         [p] { return Texture_DrawPart(p, 4, 2, 8, 8, 5, 6, 2, 2, 0, 0xFF00FF, 1); }},
        {"tiled through the texture id: no origin", false,
         [](const CBackground& b) { return b.DrawTiled(3, 4, 1, 1, true, false, 0, 0, 200, 40, 0xFFFFFF, 1); },
         [p] { return Texture_DrawTiled(p, 0, 0, 3, 4, 1, 1, true, false, 0, 0, 200, 40, 0xFFFFFF, 1); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The source not under test is set to null or -1, so each case has one path open to it.
        background.entry = c.withEntry ? &entry : nullptr;
        background.textureId = c.withEntry ? -1 : page;
        ASSERT_TRUE(c.expected());
        const std::vector<uint8_t> want = Drawn();
        // Two empty results would compare equal, so the expected drawing must have produced
        // vertices.
        ASSERT_FALSE(want.empty());
        EXPECT_TRUE(c.draw(background));
        EXPECT_EQ(Drawn(), want);
    }
    // Neither entry nor texture: nothing drawn.
    background.entry = nullptr;
    background.textureId = -1;
    EXPECT_FALSE(background.DrawPart(0, 0, 4, 4, 0, 0, 1, 1, 0xFFFFFF, 1));
    EXPECT_TRUE(Drawn().empty());
}


// Positions, scales and areas far outside the integers: tiling still covers only the area (at most
// one tile more each way than the tiles across it), and a tile too large to count draws nothing.
TEST_F(BackgroundDrawTest, TilingFromFarOffPositionsCoversOnlyTheArea) {
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    ASSERT_TRUE(Texture_DrawTiled(page, 0, 0, 0, 0, 1, 1, true, true, 0, 0, 200, 40, 0xFFFFFF, 1));
    // Tiles are 64 x 32 and the area 200 x 40: 200 / 64 and 40 / 32 round up to 4 and 2.
    const size_t eightTiles = Drawn().size(); // 4 across, 2 down
    ASSERT_GT(eightTiles, 0u);
    struct Case {
        const char* what;
        float x, y, scale, areaLeft;
    };
    const Case cases[] = {
        {"x at minus infinity", -inf, 0, 1, 0},     {"x not a number", nan, nan, 1, 0},
        {"x far to the right", 1e30f, 0, 1, 0},     {"y far above", 0, -1e30f, 1, 0},
        {"the area far to the right", 0, 0, 1, 1e12f}, {"the area at infinity", 0, 0, 1, inf},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Texture_DrawTiled(page, 0, 0, c.x, c.y, c.scale, c.scale, true, true, c.areaLeft, 0, 200, 40, 0xFFFFFF, 1);
        // One tile more each way makes 5 x 3 = 15 tiles, and eightTiles / 8 is the size of one.
        EXPECT_LE(Drawn().size(), eightTiles / 8 * 15);
    }
    // The y scale stays at 1, so one oversized axis is enough to refuse the drawing.
    EXPECT_FALSE(Texture_DrawTiled(page, 0, 0, 0, 0, 1e12f, 1, true, true, 0, 0, 200, 40, 0xFFFFFF, 1));
    EXPECT_FALSE(Texture_DrawTiled(page, 0, 0, 0, 0, inf, 1, true, true, 0, 0, 200, 40, 0xFFFFFF, 1));
    EXPECT_TRUE(Drawn().empty());
}

} // namespace
