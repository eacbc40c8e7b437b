// The background (tile-set) table read from builder-made game data files: records with and without a
// tile set, games before version 2, names, the frame table, and records that do not fit the file,
// which must fail the load.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/background_chunk.h"
#include "engine/app/game_data_bytes.h"
#include "engine/app/game_file_header.h"
#include "engine/core/code/game_header.h"
#include "engine/gpu/bitmap32.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/texture_handles.h"
#include "engine/gpu/texture_pages.h"
#include "engine/render/background.h"
#include "engine/render/background_table.h"
#include "tests/support/built_file_bytes.h"
#include "tools/game_data_builder/game_data_image.h"

namespace {

using Bytes = std::vector<uint8_t>;
using gamedata::BackgroundDef;
using gamedata::GameDataContents;

using testsupport::Chunk;
using testsupport::Get;
using testsupport::Set;

// A tile set of 16 x 8 tiles with a border of 2 and 1, 3 columns, 4 tiles of 2 frames each.
BackgroundDef TileSet(const std::string& name, int32_t item) {
    BackgroundDef d;
    d.name = name;
    d.item = item;
    d.tileWidth = 16, d.tileHeight = 8;
    d.borderX = 2, d.borderY = 1;
    d.columns = 3;
    d.framesPerTile = 2;
    d.tileCount = 4;
    d.frameLength = 0x100000002LL; // both words matter
    d.frames = {0, 0, 1, 5, 2, 6, 3, 7};
    return d;
}

// A game with two texture items on one page: item 1 has a bounding size of 48 x 20.
GameDataContents Game(std::vector<std::optional<BackgroundDef>> backgrounds) {
    GameDataContents g;
    g.texturePages.push_back({0, 0, {'R', 'A', 'W', ' '}});
    for (int16_t k = 0; k < 2; ++k) {
        gamedata::TextureItem item;
        item.fields[8] = static_cast<int16_t>(k == 1 ? 48 : 5);
        item.fields[9] = static_cast<int16_t>(k == 1 ? 20 : 6);
        g.textureItems.push_back(item);
    }
    g.backgrounds = std::move(backgrounds);
    return g;
}

class BackgroundTableTest : public ::testing::Test {
protected:
    void TearDown() override {
        Background_Init();
        GameHeader_Reset();
    }
    // Builds the file, reads its header (first pass) and its background chunk; `patch` may change the
    // bytes first (given the chunk body's offset). `versionTwo` false reads the chunk as a game before
    // version 2.
    bool Load(const GameDataContents& g, const std::function<void(Bytes&, size_t bgnd)>& patch = nullptr,
              bool versionTwo = true) {
        EXPECT_EQ(gamedata::CheckGameData(g), "");
        bytes = gamedata::WriteGameData(g);
        error.clear();
        const auto [bgnd, length] = Chunk(bytes, "BGND");
        if (patch) patch(bytes, bgnd); // may grow the file
        GameDataView view{bytes.data(), bytes.size()};
        const auto [gen8, gen8Length] = Chunk(bytes, "GEN8");
        EXPECT_TRUE(GameHeader_ReadFirstPass(bytes.data() + gen8, gen8Length, view, &error)) << error;
        if (!versionTwo) GameHeader_SetVersionTwoMode(false);
        return Background_Load(bytes.data() + bgnd, length, view, &error);
    }
    // The file offset of background k's record.
    uint32_t Record(int k) { return Get(bytes, Chunk(bytes, "BGND").first + 4 + 4 * static_cast<size_t>(k)); }
    const uint8_t* Item(int k) {
        const auto [tpag, length] = Chunk(bytes, "TPAG");
        (void)length;
        return bytes.data() + Get(bytes, tpag + 4 + 4 * static_cast<size_t>(k));
    }
    Bytes bytes;
    std::string error;
};

TEST_F(BackgroundTableTest, TileSetRecordReachesEveryField) {
    BackgroundDef plain;
    plain.name = "bg_plain";
    plain.transparent = true;
    plain.preload = true;
    plain.item = 0;
    plain.tileSetVersion = 1;
    BackgroundDef set = TileSet("ts_ground", 1);
    set.smooth = true;
    ASSERT_TRUE(Load(Game({plain, std::nullopt, set}))) << error;

    ASSERT_EQ(Background_Number(), 3);
    EXPECT_FALSE(Background_Exists(1));
    EXPECT_EQ(Background_Data(1), nullptr);
    EXPECT_STREQ(Background_GetName(1), "<undefined>");

    const CBackground* p = Background_Data(0);
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(Background_GetName(0), "bg_plain");
    EXPECT_TRUE(p->transparent);
    EXPECT_FALSE(p->smooth);
    EXPECT_TRUE(p->preload);
    EXPECT_EQ(p->width, 5);
    EXPECT_EQ(p->height, 6);
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(p->entry), Item(0));
    // Tile-set data version 1: no tile set.
    EXPECT_EQ(p->tileWidth, 0);
    EXPECT_EQ(p->tileCount, 0);
    EXPECT_EQ(p->frameTable, nullptr);

    const CBackground* t = Background_Data(2);
    ASSERT_NE(t, nullptr);
    EXPECT_FALSE(t->transparent);
    EXPECT_TRUE(t->smooth);
    EXPECT_EQ(t->width, 48);
    EXPECT_EQ(t->height, 20);
    EXPECT_EQ(t->tileWidth, 16);
    EXPECT_EQ(t->tileHeight, 8);
    EXPECT_EQ(t->borderX, 2);
    EXPECT_EQ(t->borderY, 1);
    EXPECT_EQ(t->columns, 3);
    EXPECT_EQ(t->framesPerTile, 2);
    EXPECT_EQ(t->tileCount, 4);
    EXPECT_EQ(t->frameLength, 0x100000002LL);
    // The frame table is used in place.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(t->frameTable), bytes.data() + Record(2) + 64);
    EXPECT_EQ(t->textureId, -1);
}

TEST_F(BackgroundTableTest, GameBeforeVersionTwoReadsNoTileSet) {
    ASSERT_TRUE(Load(Game({TileSet("ts", 1)}), nullptr, false)) << error;
    const CBackground* t = Background_Data(0);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->width, 48);
    for (int32_t field : {t->tileWidth, t->tileHeight, t->borderX, t->borderY, t->columns, t->framesPerTile,
                          t->tileCount})
        EXPECT_EQ(field, 0);
    EXPECT_EQ(t->frameLength, 0);
    EXPECT_EQ(t->frameTable, nullptr);
}

// A record of just 20 bytes at the very end of the file is whole for a game before version 2.
TEST_F(BackgroundTableTest, ShortRecordAtTheEndOfTheFile) {
    BackgroundDef d;
    d.name = "bg";
    ASSERT_TRUE(Load(Game({d}), [](Bytes& b, size_t bgnd) {
        // Copy the first 20 bytes of the record to the end of the file and point the slot at them.
        const uint32_t at = Get(b, bgnd + 4);
        const Bytes record(b.begin() + at, b.begin() + at + 20);
        Set(b, bgnd + 4, static_cast<uint32_t>(b.size()));
        b.insert(b.end(), record.begin(), record.end());
    }, false)) << error;
    EXPECT_EQ(Background_Data(0)->width, 0);
}

TEST_F(BackgroundTableTest, NoEntryMeansNoSize) {
    BackgroundDef d = TileSet("ts", -1);
    ASSERT_TRUE(Load(Game({d}))) << error;
    const CBackground* t = Background_Data(0);
    EXPECT_EQ(t->entry, nullptr);
    EXPECT_EQ(t->width, 0);
    EXPECT_EQ(t->height, 0);
    // Without an entry the texture is the texture id.
    EXPECT_EQ(t->GetTexture(), -1);
}

TEST_F(BackgroundTableTest, FindTakesTheLowestSlotAndIsCaseSensitive) {
    BackgroundDef a, b, c;
    a.name = "other";
    b.name = "same";
    c.name = "same";
    ASSERT_TRUE(Load(Game({a, b, c}))) << error;
    EXPECT_EQ(Background_Find("same"), 1);
    EXPECT_EQ(Background_Find("SAME"), -1);
    EXPECT_EQ(Background_Find("missing"), -1);
    EXPECT_STREQ(Background_GetName(-1), "<undefined>");
    EXPECT_STREQ(Background_GetName(3), "<undefined>");
    EXPECT_EQ(Background_Data(-1), nullptr);
    EXPECT_EQ(Background_Data(3), nullptr);
}

TEST_F(BackgroundTableTest, FrameTableAndTilePlaces) {
    BackgroundDef d = TileSet("ts", 1);
    d.framesPerTile = 4;
    d.tileCount = 5;
    d.frames.clear();
    for (uint32_t k = 0; k < 20; ++k) d.frames.push_back(100 + k);
    ASSERT_TRUE(Load(Game({d}))) << error;
    const CBackground& t = *Background_Data(0);
    struct Case {
        uint32_t index;
        float frame;
        uint32_t tile;
    };
    const Case cases[] = {
        {3, 1.0f, 113},  // entry 3 x 4 + 1
        {3, 1.9f, 113},  // the frame is truncated
        {4, 3.0f, 119},  // the last entry
        {0, 0.0f, 0},    // the empty tile is never drawn
        {5, 0.0f, 0},    // an index equal to the tile count names nothing
        {0x7FFFF, 0.0f, 0},
        {2, 4.0f, 0},    // a frame outside the tile's frames
        {2, -1.0f, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.index << " " << c.frame);
        EXPECT_EQ(t.ImageTile(c.index, c.frame), c.tile);
    }
    // Image tile n: column n mod 3, row n div 3, each cell (16 + 4) x (8 + 2) with the tile inside.
    int32_t left = 0, top = 0;
    ASSERT_TRUE(t.TileOrigin(5, &left, &top));
    EXPECT_EQ(left, 20 * 2 + 2);
    EXPECT_EQ(top, 10 * 1 + 1);
    CBackground none;
    EXPECT_FALSE(none.TileOrigin(0, &left, &top));
    EXPECT_EQ(none.ImageTile(1, 0), 0u);
}

// Corrupted chunks and records fail the load with a message naming the slot, and leave the table empty.
TEST_F(BackgroundTableTest, RecordsThatDoNotFitFailTheLoad) {
    struct Case {
        const char* what;
        std::function<void(Bytes&, size_t bgnd)> patch;
        const char* message;
    };
    const Case cases[] = {
        {"count beyond the chunk", [](Bytes& b, size_t bgnd) { Set(b, bgnd, 1000); },
         "Background chunk: the background count runs past the end of the chunk"},
        {"record beyond the file", [](Bytes& b, size_t bgnd) { Set(b, bgnd + 8, static_cast<uint32_t>(b.size() - 8)); },
         "Background 1: the record runs past the end of the file"},
        {"name outside the file", [](Bytes& b, size_t bgnd) { Set(b, Get(b, bgnd + 8), 0xFFFFFFF0u); },
         "Background 1: the name lies outside the file"},
        {"entry outside the file",
         [](Bytes& b, size_t bgnd) { Set(b, Get(b, bgnd + 8) + 16, static_cast<uint32_t>(b.size() - 4)); },
         "Background 1: the texture-page item lies outside the file"},
        {"frame table beyond the file", [](Bytes& b, size_t bgnd) { Set(b, Get(b, bgnd + 8) + 48, 0x10000000u); },
         "Background 1: the tile set's frame table runs past the end of the file"},
        {"tile count times frames overflows 32 bits",
         [](Bytes& b, size_t bgnd) {
             Set(b, Get(b, bgnd + 8) + 44, 0x10000u);
             Set(b, Get(b, bgnd + 8) + 48, 0x10000u);
         },
         "Background 1: the tile set's frame table runs past the end of the file"},
        {"negative tile count", [](Bytes& b, size_t bgnd) { Set(b, Get(b, bgnd + 8) + 48, 0xFFFFFFFFu); },
         "Background 1: a tile-set field is negative"},
        {"tile set cut off by the file's end",
         [](Bytes& b, size_t bgnd) {
             const uint32_t at = Get(b, bgnd + 8);
             const Bytes record(b.begin() + at, b.begin() + at + 40);
             Set(b, bgnd + 8, static_cast<uint32_t>(b.size()));
             b.insert(b.end(), record.begin(), record.end());
         },
         "Background 1: the tile set runs past the end of the file"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_FALSE(Load(Game({TileSet("a", 0), TileSet("b", 1)}), c.patch));
        EXPECT_NE(error.find(c.message), std::string::npos) << error;
        EXPECT_EQ(Background_Number(), 0);
    }
}

TEST_F(BackgroundTableTest, EmptyChunkAndReload) {
    ASSERT_TRUE(Load(Game({TileSet("a", 0)}))) << error;
    ASSERT_EQ(Background_Number(), 1);
    GameDataView view{bytes.data(), bytes.size()};
    EXPECT_TRUE(Background_Load(bytes.data(), 0, view, &error));
    EXPECT_EQ(Background_Number(), 0);
    EXPECT_EQ(Background_Find("a"), -1);
}

TEST(BackgroundRecordTest, OwnedEntryCoversTheBitmapAndFollowsTheTexture) {
    CBackground b;
    b.BuildTPEntry();
    EXPECT_EQ(b.entry, nullptr); // neither entry nor bitmap
    EXPECT_EQ(b.GetTexture(), -1);
    b.textureId = 7;
    EXPECT_EQ(b.GetTexture(), 7);
    b.textureId = -1;
}

} // namespace

namespace {

// At graphics start every background makes its texture and, unless its entry comes from the game
// data, an entry of its own covering its bitmap.
TEST(BackgroundTexturesTest, GraphicsStartGivesBitmapsEntries) {
    ASSERT_TRUE(GR_Init(nullptr, 64, 48, 0));
    TexturePageTable_Clear();
    TexturePageEntry fromFile{0, 0, 4, 4, 0, 0, 4, 4, 4, 4, 0};
    Background_ResetSlots(4);
    auto file = std::make_unique<CBackground>();
    file->entry = &fromFile;
    Background_FillSlot(0, std::move(file), "from_file");
    auto made = std::make_unique<CBackground>();
    made->bitmap = new CBitmap32;
    made->bitmap->InitFilled(8, 3, 0xFF00FF);
    Background_FillSlot(1, std::move(made), "made");
    Background_FillSlot(2, std::make_unique<CBackground>(), "bare");

    Background_PrepareTextures();
    EXPECT_EQ(Background_Data(0)->entry, &fromFile);
    EXPECT_FALSE(Background_Data(0)->entryOwned);
    const CBackground& m = *Background_Data(1);
    ASSERT_NE(m.entry, nullptr);
    EXPECT_TRUE(m.entryOwned);
    EXPECT_EQ(m.entry->sourceWidth, 8);
    EXPECT_EQ(m.entry->sourceHeight, 3);
    EXPECT_EQ(m.entry->targetWidth, 8);
    EXPECT_EQ(m.entry->boundingHeight, 3);
    EXPECT_EQ(m.entry->texture, m.textureId);
    // Its texture value is the handle of its own entry.
    EXPECT_EQ(TextureHandle_Find(m.GetTexture()), m.entry);
    EXPECT_EQ(Background_Data(2)->entry, nullptr);

    Background_FreeAll();
    EXPECT_EQ(Background_Number(), 0);
    TexturePages_FreeAll();
    GR_Shutdown();
}

} // namespace
