// Tile cell bits and the tilemap element's own operations: cell blocks, resizing that keeps the
// overlap, and room positions mapped to cells.
#include "engine/world/tilemap.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/base/memory_manager.h"

namespace {

TEST(TileCellTest, BitsAndIndex) {
    constexpr uint32_t cell = 0x80000000u | kTileRotateBit | kTileMirrorBit | 0x00080000u | 5;
    static_assert(TileCell_Index(cell) == 5);
    static_assert(!TileCell_IsEmpty(cell) && TileCell_IsEmpty(0xFFF80000u));
    static_assert(TileCell_Mirror(cell) && !TileCell_Flip(cell) && TileCell_Rotate(cell));
    // Setting the index keeps every other bit; the index is not masked.
    static_assert(TileCell_SetIndex(kTileMirrorBit | 3, 5) == (kTileMirrorBit | 5));
    static_assert(TileCell_SetIndex(kTileMirrorBit, 0x80000) == (kTileMirrorBit | 0x80000));
    static_assert(TileCell_SetEmpty(cell) == (cell & ~0x7FFFFu));
    static_assert(TileCell_SetBit(cell, kTileMirrorBit, false) == (cell & ~kTileMirrorBit));
    static_assert(TileCell_SetBit(0, kTileFlipBit, true) == kTileFlipBit);
}

TEST(TileCellTest, EffectiveMaskJoinsTheGlobalMask) {
    CLayerTilemapElement t;
    const uint32_t saved = g_TilemapGlobalMask;
    t.mask = 0xF000FFFFu;
    g_TilemapGlobalMask = 0x0007FFFFu;
    EXPECT_EQ(Tilemap_EffectiveMask(t), 0x0000FFFFu);
    g_TilemapGlobalMask = saved;
}

class TilemapCellsTest : public ::testing::Test {
protected:
    void TearDown() override {
        if (t.cells && t.cellsOwned) MemoryManager_Free(t.cells);
    }
    // Fills the map with cell (x, y) = 10 x y + x + 1.
    void Number() {
        for (int32_t y = 0; y < t.height; ++y)
            for (int32_t x = 0; x < t.width; ++x) t.cells[y * t.width + x] = static_cast<uint32_t>(10 * y + x + 1);
    }
    std::vector<uint32_t> Cells() const {
        return t.cells ? std::vector<uint32_t>(t.cells, t.cells + t.width * t.height) : std::vector<uint32_t>{};
    }
    CLayerTilemapElement t;
};

TEST_F(TilemapCellsTest, NewCellsAreZeroAndEmptyMapsHaveNone) {
    ASSERT_TRUE(Tilemap_SetCells(&t, 3, 2));
    EXPECT_EQ(Cells(), std::vector<uint32_t>(6, 0));
    EXPECT_TRUE(t.cellsOwned);
    ASSERT_TRUE(Tilemap_SetCells(&t, 0, 4));
    EXPECT_EQ(t.cells, nullptr);
    EXPECT_EQ(t.width, 0);
    EXPECT_EQ(t.height, 4);
    // Negative sizes are refused and change nothing.
    EXPECT_FALSE(Tilemap_SetCells(&t, -1, 4));
    EXPECT_FALSE(Tilemap_SetCells(&t, 2, -3));
    EXPECT_EQ(t.width, 0);
    EXPECT_EQ(t.height, 4);
}

TEST_F(TilemapCellsTest, ResizeKeepsTheOverlap) {
    struct Case {
        const char* what;
        int32_t width, height;
        int32_t newWidth, newHeight;
        std::vector<uint32_t> cells;
    };
    const Case cases[] = {
        {"grow across", 2, 2, 3, 2, {1, 2, 0, 11, 12, 0}},
        {"grow down", 2, 2, 2, 3, {1, 2, 11, 12, 0, 0}},
        {"shrink across", 3, 2, 2, 2, {1, 2, 11, 12}},
        {"width 0 keeps the first column", 3, 2, 0, 2, {1, 11}},
        {"both below 1", 3, 2, -4, 0, {1}},
        {"same size", 2, 2, 2, 2, {1, 2, 11, 12}},
        {"shrink one, grow the other", 3, 2, 2, 3, {1, 2, 11, 12, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(Tilemap_SetCells(&t, c.width, c.height));
        Number();
        Tilemap_Resize(&t, c.newWidth, c.newHeight);
        EXPECT_EQ(t.width * t.height, static_cast<int32_t>(c.cells.size()));
        EXPECT_EQ(Cells(), c.cells);
    }
}

TEST_F(TilemapCellsTest, ResizingAMapWithoutCells) {
    ASSERT_TRUE(Tilemap_SetCells(&t, 0, 3));
    Tilemap_Resize(&t, 0, 3); // the same size: still no cells
    EXPECT_EQ(t.cells, nullptr);
    Tilemap_Resize(&t, 2, 3);
    EXPECT_EQ(Cells(), std::vector<uint32_t>(6, 0));
}

// Cells in game data are never freed; a resize gives the map a block of its own.
TEST_F(TilemapCellsTest, CellsInTheGameDataAreCopiedNotFreed) {
    uint32_t data[4] = {1, 2, 3, 4};
    t.cells = data;
    t.cellsOwned = false;
    t.width = 2;
    t.height = 2;
    Tilemap_Resize(&t, 1, 2);
    EXPECT_NE(t.cells, data);
    EXPECT_TRUE(t.cellsOwned);
    EXPECT_EQ(Cells(), (std::vector<uint32_t>{1, 3}));
    EXPECT_EQ(data[3], 4u);
}

TEST(TilemapPixelTest, RoomPositionToCell) {
    CLayer layer;
    layer.x = 10;
    layer.y = -4;
    CLayerTilemapElement t;
    t.x = 6;
    t.y = 4;
    t.width = 3;
    t.height = 2;
    // Origin (16, 0); 3 x 2 cells of 16 x 8: the map covers x 16 .. 63, y 0 .. 15.
    struct Case {
        float x, y;
        bool inside;
        int32_t cx, cy;
    };
    const Case cases[] = {
        {16, 0, true, 0, 0},   {31.99f, 7.99f, true, 0, 0}, {32, 8, true, 1, 1},
        {63.9f, 15.9f, true, 2, 1}, {64, 0, false, 0, 0}, {16, 16, false, 0, 0},
        {15.9f, 0, false, 0, 0}, {16, -0.1f, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        int32_t cx = -1, cy = -1;
        ASSERT_EQ(Tilemap_PixelToCell(t, layer, 16, 8, c.x, c.y, &cx, &cy), c.inside);
        if (!c.inside) continue;
        EXPECT_EQ(cx, c.cx);
        EXPECT_EQ(cy, c.cy);
    }
    int32_t cx = 0, cy = 0;
    // A tile set without a tile size covers nothing.
    EXPECT_FALSE(Tilemap_PixelToCell(t, layer, 0, 0, 16, 0, &cx, &cy));
}

} // namespace
