// Layer elements drawn on a real GL context and read back exactly (point sampling, whole positions):
// a 3 x 3 tilemap over a 2 x 2 tile set of asymmetric tiles with every combination of the mirror, flip
// and rotate bits, through the raw-quad path (a plain texture and an untrimmed entry) and through the
// per-cell path (a trimmed entry), all against one independent model of the picture; the masks and
// animation frames; single tile cells; a tiled background element, the fill of one without a sprite,
// a sprite element and a tile element.
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/gpu/bitmap32.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/background.h"
#include "engine/render/background_table.h"
#include "engine/render/draw_state.h"
#include "engine/render/layer_element_draw.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"
#include "engine/render/surfaces.h"
#include "engine/world/layer.h"
#include "engine/world/layer_draw_depth.h"
#include "engine/world/layer_pools.h"
#include "engine/world/tilemap.h"
#include "tests/gpu/gl_test_context.h"

namespace {

constexpr int kW = 24, kH = 24;
constexpr uint32_t kBlack = 0xFF000000u;
constexpr uint32_t kBorder = 0xFFFF00FFu;
constexpr int kTile = 4, kEdge = 1, kColumns = 2;
constexpr int kImage = kColumns * (kTile + 2 * kEdge); // 12 x 12
constexpr uint32_t M = kTileMirrorBit, F = kTileFlipBit, R = kTileRotateBit;

// Texel (a, b) of image tile t: no two texels of the set alike, no tile symmetric.
uint32_t TileTexel(uint32_t t, int a, int b) {
    return 0xFF000000u | static_cast<uint32_t>(20 + 50 * a) | static_cast<uint32_t>(20 + 50 * b) << 8 |
           (40 + 70 * t) << 16;
}

// The tile-set image: tile t at column t mod 2, row t div 2, inside a one-pixel border.
std::unique_ptr<CBitmap32> TileSetImage() {
    auto b = std::make_unique<CBitmap32>();
    b->InitFilled(kImage, kImage, kBorder);
    uint32_t* p = b->GetPixelBlock().second;
    for (uint32_t t = 0; t < 4; ++t) {
        const int left = static_cast<int>(t % kColumns) * (kTile + 2 * kEdge) + kEdge;
        const int top = static_cast<int>(t / kColumns) * (kTile + 2 * kEdge) + kEdge;
        for (int y = 0; y < kTile; ++y)
            for (int x = 0; x < kTile; ++x) p[(top + y) * kImage + left + x] = TileTexel(t, x, y);
    }
    return b;
}

// What a cell shows at (sx, sy) inside it: mirror and flip act on the tile, then rotate turns it a
// quarter clockwise.
uint32_t Expected(uint32_t imageTile, uint32_t cell, int sx, int sy) {
    int a = sx, b = sy;
    if (cell & R) {
        a = sy;
        b = kTile - 1 - sx;
    }
    if (cell & F) b = kTile - 1 - b;
    if (cell & M) a = kTile - 1 - a;
    return TileTexel(imageTile, a, b);
}

enum class Source { PlainTexture, WholeEntry, TrimmedEntry };

class LayerElementPixelTest : public GlContextTest {
  protected:
    void SetUp() override {
        GlContextTest::SetUp();
        if (IsSkipped()) return;
        GPU_SetTextureInterpolation(false);
        PlainDrawing();
        Target(kW, kH);
        Graphics_Clear(kBlack, 1.0f, 0, 7);
        Graphics_SetViewArea(0, 0, kW, kH, 0);
        Draw_ResetState();
        Draw_SetZTestFlag(false);
        Surface_SetSpriteCullBypass(0);
        image = TileSetImage();
        Background_ResetSlots(1);
        g_TilemapGlobalMask = kTileDefaultMask;
    }
    void TearDown() override {
        if (!IsSkipped()) {
            VertexBatch_Flush();
            Background_Init();
            Sprite_FreeAll();
            g_TilemapGlobalMask = kTileDefaultMask;
        }
        GlContextTest::TearDown();
    }

    // The tile set in slot 0 (replacing the one before), drawn from the given source, with a texture of
    // its own (a background frees its plain texture when it goes).
    CBackground* InstallTileSet(Source source, std::vector<uint32_t> frames = {0, 1, 2, 3}, int framesPerTile = 1) {
        textureId = Texture_CreateFromBitmap(image.get());
        EXPECT_GE(textureId, 0);
        frameTable = std::move(frames);
        auto bg = std::make_unique<CBackground>();
        bg->width = kImage;
        bg->height = kImage;
        bg->tileWidth = bg->tileHeight = kTile;
        bg->borderX = bg->borderY = kEdge;
        bg->columns = kColumns;
        bg->framesPerTile = framesPerTile;
        bg->tileCount = static_cast<int32_t>(frameTable.size()) / framesPerTile;
        bg->frameTable = frameTable.data();
        const int16_t s = kImage;
        const int16_t id = static_cast<int16_t>(textureId);
        if (source == Source::WholeEntry) entry = {0, 0, s, s, 0, 0, s, s, s, s, id};
        // Trimmed: the full image is one column wider than what the page holds.
        if (source == Source::TrimmedEntry) entry = {0, 0, s, s, 0, 0, s, s, static_cast<int16_t>(s + 1), s, id};
        if (source == Source::PlainTexture) bg->textureId = textureId;
        else bg->entry = &entry;
        CBackground* raw = bg.get();
        EXPECT_TRUE(Background_FillSlot(0, std::move(bg), "ts_test"));
        return raw;
    }
    std::vector<uint32_t> Pixels() {
        VertexBatch_Flush();
        return Read(kW, kH);
    }
    void Clear() { Graphics_Clear(kBlack, 1.0f, 0, 7); }

    // Every pixel against the cells of a width x height map at (x, y): cell words through `mask`, the
    // image tile of each from `imageOf`, black where nothing is drawn.
    void ExpectMap(const std::vector<uint32_t>& cells, int width, int x, int y, uint32_t mask, const char* what,
                   uint32_t (*imageOf)(uint32_t index) = [](uint32_t index) { return index; }) {
        const std::vector<uint32_t> p = Pixels();
        int mismatches = 0;
        for (int py = 0; py < kH; ++py)
            for (int px = 0; px < kW; ++px) {
                uint32_t expected = kBlack;
                const int cx = (px - x) / kTile, cy = (py - y) / kTile;
                if (px >= x && py >= y && cx < width && cy < static_cast<int>(cells.size()) / width) {
                    const uint32_t cell = cells[static_cast<size_t>(cy * width + cx)] & mask;
                    const uint32_t image = imageOf(cell & kTileIndexMask);
                    if ((cell & kTileIndexMask) != 0 && image != 0)
                        expected = Expected(image, cell, (px - x) % kTile, (py - y) % kTile);
                }
                if (p[static_cast<size_t>(py) * kW + px] != expected && ++mismatches <= 4)
                    ADD_FAILURE() << what << " pixel " << px << "," << py << ": " << std::hex
                                  << p[static_cast<size_t>(py) * kW + px] << " expected " << expected;
            }
        EXPECT_EQ(mismatches, 0) << what;
    }

    std::unique_ptr<CBitmap32> image;
    int textureId = -1;
    TexturePageEntry entry{};
    std::vector<uint32_t> frameTable;
};

const int32_t kWholeView[4] = {0, 0, kW, kH};

// The nine cells: every combination of the three bits once, and an empty cell.
const std::vector<uint32_t> kCells = {1,         2 | M,     3 | F,         //
                                      1 | R,     2 | M | R, 3 | F | R,     //
                                      1 | M | F, 2 | M | F | R, 0};

TEST_F(LayerElementPixelTest, TileDrawInfoOfEachSource) {
    TilesetDrawInfo info;
    ASSERT_TRUE(Tileset_GetDrawInfo(*InstallTileSet(Source::PlainTexture), &info));
    const TexturePage* page = Texture_GetPage(textureId);
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(info.whole);
    EXPECT_FLOAT_EQ(info.uOrigin, page->texelWidth);
    EXPECT_FLOAT_EQ(info.stepU, 6.0f * page->texelWidth);
    EXPECT_FLOAT_EQ(info.tileV, 4.0f * page->texelHeight);
    ASSERT_TRUE(Tileset_GetDrawInfo(*InstallTileSet(Source::WholeEntry), &info));
    EXPECT_TRUE(info.whole);
    ASSERT_TRUE(Tileset_GetDrawInfo(*InstallTileSet(Source::TrimmedEntry), &info));
    EXPECT_FALSE(info.whole);
    EXPECT_EQ(info.texture, nullptr);
    // No texture at all: nothing to draw.
    CBackground none;
    EXPECT_FALSE(Tileset_GetDrawInfo(none, &info));
}

TEST_F(LayerElementPixelTest, BothPathsShowMirrorFlipAndRotateAlike) {
    std::vector<uint32_t> cells = kCells;
    CLayerTilemapElement map;
    map.tileset = 0;
    map.width = 3;
    map.height = 3;
    map.cells = cells.data();
    const struct {
        Source source;
        const char* what;
    } sources[] = {{Source::PlainTexture, "raw quads, plain texture"},
                   {Source::WholeEntry, "raw quads, whole entry"},
                   {Source::TrimmedEntry, "per cell, trimmed entry"}};
    for (const auto& s : sources) {
        InstallTileSet(s.source);
        Clear();
        Render_DrawTilemap(kWholeView, nullptr, map, 5, 7, 0);
        ExpectMap(cells, 3, 5, 7, kTileDefaultMask, s.what);
        // Through a layer: the tilemap's position plus the layer's offset.
        CLayer layer;
        layer.x = 3;
        layer.y = -2;
        map.x = 4;
        map.y = 6;
        Clear();
        Render_DrawTilemap(kWholeView, &layer, map, 100, 100, 0);
        ExpectMap(cells, 3, 7, 4, kTileDefaultMask, s.what);
        map.x = map.y = 0;
        layer.x = layer.y = 0;
    }
}

// Mirror, flip and rotate through single-cell drawing match the map drawing, through both paths.
TEST_F(LayerElementPixelTest, SingleCellsMatchTheMap) {
    for (Source source : {Source::PlainTexture, Source::TrimmedEntry}) {
        InstallTileSet(source);
        Clear();
        for (size_t i = 0; i < kCells.size(); ++i)
            Tilemap_DrawTile(kWholeView, 0, kCells[i], 0, static_cast<float>(2 + kTile * (i % 3)),
                             static_cast<float>(1 + kTile * (i / 3)), 0);
        ExpectMap(kCells, 3, 2, 1, kTileDefaultMask, source == Source::PlainTexture ? "draw_tile quad" : "draw_tile part");
    }
}

// The tilemap's mask and the global mask act on drawing only: a mask of the index bits alone drops the
// three bits; the global mask removing bit 0 turns tile 1 and 3 into tiles 0 and 2.
TEST_F(LayerElementPixelTest, MasksActOnTheDrawnCells) {
    std::vector<uint32_t> cells = kCells;
    CLayerTilemapElement map;
    map.tileset = 0;
    map.width = 3;
    map.height = 3;
    map.cells = cells.data();
    for (Source source : {Source::PlainTexture, Source::TrimmedEntry}) {
        InstallTileSet(source);
        map.mask = kTileIndexMask;
        Clear();
        Render_DrawTilemap(kWholeView, nullptr, map, 0, 0, 0);
        ExpectMap(cells, 3, 0, 0, kTileIndexMask, "own mask");
        map.mask = kTileDefaultMask;
        g_TilemapGlobalMask = ~1u;
        Clear();
        Render_DrawTilemap(kWholeView, nullptr, map, 0, 0, 0);
        ExpectMap(cells, 3, 0, 0, kTileDefaultMask & ~1u, "global mask");
        g_TilemapGlobalMask = kTileDefaultMask;
    }
    EXPECT_EQ(cells, kCells); // nothing written back
}

// The frame table picks the image tile: two frames per tile, frame 1 showing the next tile round; a
// zero entry, an index not below the tile count and a frame beyond the tile's frames draw nothing.
TEST_F(LayerElementPixelTest, FrameTableAndItsLimits) {
    std::vector<uint32_t> cells = {1, 2, 3, 7 | M};
    CLayerTilemapElement map;
    map.tileset = 0;
    map.width = 4;
    map.height = 1;
    map.cells = cells.data();
    for (Source source : {Source::PlainTexture, Source::TrimmedEntry}) {
        // tile 1: 1 then 2; tile 2: 2 then 0 (nothing); tile 3: 3 then 1.
        InstallTileSet(source, {0, 0, 1, 2, 2, 0, 3, 1}, 2);
        map.frame = 0;
        Clear();
        Render_DrawTilemap(kWholeView, nullptr, map, 0, 0, 0);
        ExpectMap(cells, 4, 0, 0, kTileDefaultMask, "frame 0", [](uint32_t i) -> uint32_t { return i < 4 ? i : 0; });
        map.frame = 1.5f;
        Clear();
        Render_DrawTilemap(kWholeView, nullptr, map, 0, 0, 0);
        ExpectMap(cells, 4, 0, 0, kTileDefaultMask, "frame 1",
                  [](uint32_t i) -> uint32_t { return i == 1 ? 2 : i == 3 ? 1 : 0; });
        map.frame = 2;
        Clear();
        Render_DrawTilemap(kWholeView, nullptr, map, 0, 0, 0);
        ExpectMap(cells, 4, 0, 0, kTileDefaultMask, "frame 2", [](uint32_t) -> uint32_t { return 0; });
    }
}

// Only the cells inside the view are written on the raw-quad path, and no reserved vertex is left
// over: a view of one column draws that column (and its neighbour that the view's far edge reaches).
TEST_F(LayerElementPixelTest, RawQuadsVisitOnlyTheView) {
    std::vector<uint32_t> cells(6 * 6, 1);
    CLayerTilemapElement map;
    map.tileset = 0;
    map.width = 6;
    map.height = 6;
    map.cells = cells.data();
    InstallTileSet(Source::PlainTexture);
    const int32_t view[4] = {8, 0, 12, kH};
    Clear();
    Render_DrawTilemap(view, nullptr, map, 0, 0, 0);
    EXPECT_EQ(VertexBatch_PendingCount(), 2 * 6 * 6); // columns 2 and 3, six rows
    const std::vector<uint32_t> p = Pixels();
    EXPECT_EQ(p[static_cast<size_t>(1) * kW + 1], kBlack);
    EXPECT_EQ(p[static_cast<size_t>(1) * kW + 9], TileTexel(1, 1, 1));
    EXPECT_EQ(p[static_cast<size_t>(1) * kW + 20], kBlack);
    // Positions from scripts of any size, or none at all, visit nothing and stay defined.
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (float far : {1e30f, -1e30f, nan}) {
        Render_DrawTilemap(kWholeView, nullptr, map, far, 0, 0);
        Render_DrawTilemap(kWholeView, nullptr, map, 0, far, 0);
    }
    EXPECT_EQ(VertexBatch_PendingCount(), 0);
}

// Tiles wider than tall: a turned tile covers tile height by tile width from its cell's corner, the
// same through both paths.
TEST_F(LayerElementPixelTest, NonSquareTilesTurnAlikeOnBothPaths) {
    constexpr int tw = 4, th = 2;
    auto wide = std::make_unique<CBitmap32>();
    wide->InitFilled(2 * tw, th, kBorder);
    uint32_t* p = wide->GetPixelBlock().second;
    for (int y = 0; y < th; ++y)
        for (int x = 0; x < tw; ++x) p[y * 2 * tw + tw + x] = TileTexel(1, x, y);
    image = std::move(wide);
    const std::vector<uint32_t> cells = {1 | R, 1 | M | R, 1 | F | R, 1};
    std::vector<uint32_t> words = cells;
    CLayerTilemapElement map;
    map.tileset = 0;
    map.width = 4;
    map.height = 1;
    map.cells = words.data();
    // What each pixel shows: cells painted in order, a turned one th wide and tw tall.
    std::vector<uint32_t> expected(static_cast<size_t>(kW) * kH, kBlack);
    for (int i = 0; i < 4; ++i) {
        const uint32_t cell = cells[static_cast<size_t>(i)];
        const bool rotate = cell & R;
        const int w = rotate ? th : tw, h = rotate ? tw : th;
        for (int sy = 0; sy < h; ++sy)
            for (int sx = 0; sx < w; ++sx) {
                int a = sx, b = sy;
                if (rotate) {
                    a = sy;
                    b = th - 1 - sx;
                }
                if (cell & F) b = th - 1 - b;
                if (cell & M) a = tw - 1 - a;
                expected[static_cast<size_t>(3 + sy) * kW + 2 + i * tw + sx] = TileTexel(1, a, b);
            }
    }
    for (Source source : {Source::PlainTexture, Source::TrimmedEntry}) {
        CBackground* bg = InstallTileSet(source, {0, 1});
        bg->width = 2 * tw;
        bg->height = th;
        bg->tileWidth = tw;
        bg->tileHeight = th;
        bg->borderX = bg->borderY = 0;
        entry.sourceWidth = entry.targetWidth = static_cast<int16_t>(2 * tw);
        entry.boundingWidth = static_cast<int16_t>(2 * tw + 1);
        entry.sourceHeight = entry.targetHeight = entry.boundingHeight = static_cast<int16_t>(th);
        Clear();
        Render_DrawTilemap(kWholeView, nullptr, map, 2, 3, 0);
        EXPECT_EQ(Pixels(), expected) << (source == Source::PlainTexture ? "raw quads" : "per cell");
    }
}

// Sprites for the element tests: 4 x 4, distinct texels, origin (1, 1) (which background drawing
// ignores).
std::unique_ptr<CSprite> PatternSprite() {
    auto s = std::make_unique<CSprite>();
    s->width = s->height = 4;
    s->frameCount = 1;
    s->xOrigin = s->yOrigin = 1;
    auto b = std::make_unique<CBitmap32>();
    b->InitFilled(4, 4, 0);
    uint32_t* p = b->GetPixelBlock().second;
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) p[y * 4 + x] = TileTexel(5, x, y);
    s->frameBitmaps.push_back(std::move(b));
    s->CreateTextures();
    s->BuildTPEntries();
    s->UpdateBoundingBox();
    return s;
}

TEST_F(LayerElementPixelTest, BackgroundSpriteAndTileElements) {
    Sprite_ResetSlots(1);
    ASSERT_TRUE(Sprite_FillSlot(0, PatternSprite(), "spr_pattern"));
    CLayer layer;
    layer.x = 1;
    layer.y = 2;

    // A background tiled both ways from the layer's offset covers the whole view.
    CLayerBackgroundData data{};
    data.visible = true;
    data.sprite = 0;
    data.htiled = data.vtiled = true;
    data.xscale = data.yscale = 1;
    data.blend = 0xFFFFFF;
    data.alpha = 1;
    CLayerBackgroundElement background;
    background.data = &data;
    Clear();
    Render_DrawBackgroundElement(kWholeView, layer, background);
    {
        const std::vector<uint32_t> p = Pixels();
        int mismatches = 0;
        for (int py = 0; py < kH; ++py)
            for (int px = 0; px < kW; ++px)
                mismatches += p[static_cast<size_t>(py) * kW + px] != TileTexel(5, (px + 3) % 4, (py + 2) % 4);
        EXPECT_EQ(mismatches, 0);
    }
    EXPECT_EQ(Sprite_Data(0)->xOrigin, 1); // the origin is back

    // Tiled across only: one row of tiles at the layer's y.
    data.vtiled = false;
    Clear();
    Render_DrawBackgroundElement(kWholeView, layer, background);
    {
        const std::vector<uint32_t> p = Pixels();
        EXPECT_EQ(p[static_cast<size_t>(1) * kW + 5], kBlack);
        EXPECT_EQ(p[static_cast<size_t>(2) * kW + 5], TileTexel(5, 0, 0));
        EXPECT_EQ(p[static_cast<size_t>(5) * kW + 20], TileTexel(5, 3, 3));
        EXPECT_EQ(p[static_cast<size_t>(6) * kW + 5], kBlack);
    }

    // Without a sprite the whole target takes the colour, whatever the view.
    data.sprite = -1;
    data.blend = 0x00C08040;
    const int32_t smallView[4] = {100, 100, 104, 104};
    Clear();
    Render_DrawBackgroundElement(smallView, layer, background);
    for (uint32_t pixel : Pixels()) ASSERT_EQ(pixel, 0xFFC08040u);
    // Invisible: nothing.
    data.visible = false;
    Clear();
    Render_DrawBackgroundElement(kWholeView, layer, background);
    for (uint32_t pixel : Pixels()) ASSERT_EQ(pixel, kBlack);

    // A sprite element at its position plus the layer's, about the sprite's origin, mirrored.
    CLayerSpriteElement sprite;
    sprite.sprite = 0;
    sprite.x = 9;
    sprite.y = 6;
    sprite.xscale = -1;
    Clear();
    Render_DrawSpriteElement(layer, sprite);
    {
        const std::vector<uint32_t> p = Pixels();
        // Anchor (10, 8); mirrored about it, texel column u lands on pixel 10 - (u - 1) - 1.
        EXPECT_EQ(p[static_cast<size_t>(7) * kW + 10], TileTexel(5, 0, 0));
        EXPECT_EQ(p[static_cast<size_t>(7) * kW + 7], TileTexel(5, 3, 0));
        EXPECT_EQ(p[static_cast<size_t>(10) * kW + 9], TileTexel(5, 1, 3));
        EXPECT_EQ(p[static_cast<size_t>(7) * kW + 11], kBlack);
    }
    sprite.sprite = 3; // no such sprite: nothing
    Clear();
    Render_DrawSpriteElement(layer, sprite);
    for (uint32_t pixel : Pixels()) ASSERT_EQ(pixel, kBlack);

    // A tile element: its region of the first frame, scaled, at its position plus the layer's.
    CLayerTileElement tile;
    tile.visible = true;
    tile.sprite = 0;
    tile.x = 4;
    tile.y = 3;
    tile.left = 1;
    tile.top = 2;
    tile.width = 2;
    tile.height = 2;
    tile.xscale = 2;
    tile.blend = 0xFFFFFF;
    Clear();
    Render_DrawTileElement(kWholeView, layer, tile);
    {
        const std::vector<uint32_t> p = Pixels();
        EXPECT_EQ(p[static_cast<size_t>(5) * kW + 5], TileTexel(5, 1, 2));
        EXPECT_EQ(p[static_cast<size_t>(5) * kW + 6], TileTexel(5, 1, 2));
        EXPECT_EQ(p[static_cast<size_t>(6) * kW + 8], TileTexel(5, 2, 3));
        EXPECT_EQ(p[static_cast<size_t>(5) * kW + 9], kBlack);
        EXPECT_EQ(p[static_cast<size_t>(7) * kW + 5], kBlack);
    }
    // Wholly outside the view where it would be drawn: skipped (nothing reaches the batch).
    const int32_t farView[4] = {40, 40, 60, 60};
    VertexBatch_Flush();
    Render_DrawTileElement(farView, layer, tile);
    EXPECT_EQ(VertexBatch_PendingCount(), 0);
    // Scrolled into the view by the layer: drawn.
    layer.x = 40;
    layer.y = 40;
    Render_DrawTileElement(farView, layer, tile);
    EXPECT_EQ(VertexBatch_PendingCount(), 6);
}

} // namespace
