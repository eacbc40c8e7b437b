// The tilemap, tile-data and tile-set built-ins called through the built-in table on a running room:
// tilemaps made, found, resized and destroyed; cells read and written by cell and by room position,
// with the tile index checked against the tile set; masks; tile words; tile-set names and textures.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_header.h"
#include "engine/core/instance_selection.h"
#include "engine/gpu/texture_handles.h"
#include "engine/gpu/texture_pages.h"
#include "engine/library/layer_builtins.h"
#include "engine/render/background.h"
#include "engine/render/background_table.h"
#include "engine/world/layer.h"
#include "engine/world/layer_pools.h"
#include "engine/world/object_table.h"
#include "engine/world/room.h"
#include "tests/library/builtin_call_support.h"
#include "tests/support/recording_console.h"
#include "tests/library/layer_room_fixture.h"

namespace {

using builtincall::Arg;
using builtincall::CallArgs;
using builtincall::ErrorOfArgs;
using builtincall::RealsOf;

constexpr int32_t kTileSet = 1; // 16 x 8 tiles, 4 of them
// The table has three slots, 0 to 2, so slot 7 is past the end and a map given it has no tile set.
constexpr int32_t kNoTileSet = 7;

// A running room with a layer "Ground" at (10, -4) and two tile sets (slot 0 empty).
class TilemapBuiltinsTest : public LayerRoomFixture {
protected:
    // GoogleTest calls TearDown even after a fatal failure here, so the mask is saved before the
    // base fixture runs; otherwise TearDown would put 0 back as the global mask.
    void SetUp() override {
        m_globalMask = g_TilemapGlobalMask;
        LayerRoomFixture::SetUp();
        // A fatal assertion in the base SetUp returns from that function alone, so this check is
        // needed to keep the rest from running without a room.
        if (HasFatalFailure()) return;
        Background_ResetSlots(3);
        auto set = std::make_unique<CBackground>();
        set->tileWidth = 16;
        set->tileHeight = 8;
        set->columns = 2;
        // Four tiles make 0 to 3 the valid indexes; the tests use 3 as the last good index and 4
        // as the first bad one.
        set->tileCount = 4;
        set->framesPerTile = 1;
        Background_FillSlot(kTileSet, std::move(set), "ts_ground");
        // Slot 2 stays without a texture page entry, which the texture test relies on.
        Background_FillSlot(2, std::make_unique<CBackground>(), "ts_plain");
        ground = Real("layer_create", {100, "Ground"});
        CLayer* layer = Layer_FindById(Room_GetCurrent(), static_cast<int32_t>(ground));
        // The layer is moved off the room's origin so that a map's own position differs from its
        // room position: 10 + 6 = 16 across and -4 + 4 = 0 down.
        layer->x = 10;
        layer->y = -4;
    }
    // The slots, texture handles, texture pages and global mask outlive a single test, so each is
    // reset here; the next test expects the default mask and fills the slots anew.
    void TearDown() override {
        LayerRoomFixture::TearDown();
        Background_Init();
        TextureHandle_ForgetAll();
        TexturePageTable_Clear();
        g_TilemapGlobalMask = m_globalMask;
    }

    // Calls a built-in that must return a real. The check is an EXPECT because a fatal assertion
    // cannot be used in a function that returns a value; on a wrong kind the odd number returned
    // matches no expected result. Setters go through here too, which also checks that they return
    // a real.
    static double Real(const char* name, std::initializer_list<Arg> args) {
        builtincall::Owned result = CallArgs(name, args);
        EXPECT_EQ(result.v.Kind(), VALUE_REAL) << name;
        return result.v.Kind() == VALUE_REAL ? result.v.real : -12345.678;
    }
    // A boolean result as 0 or 1 (the test fails for any other kind).
    static int Bool(const char* name, std::initializer_list<Arg> args) {
        builtincall::Owned result = CallArgs(name, args);
        EXPECT_EQ(result.v.Kind(), VALUE_BOOL) << name;
        // The -1 for a wrong kind equals neither 0 nor 1, so the caller's comparison fails as
        // well.
        return result.v.Kind() == VALUE_BOOL ? (result.v.real != 0 ? 1 : 0) : -1;
    }
    // A new tilemap on "Ground" at (6, 4): its origin in the room is (16, 0).
    int32_t Map(int32_t width, int32_t height, int32_t tileset = kTileSet) {
        // The layer was created as "Ground" and is named in lower case here, so each call also
        // relies on layer names being matched without regard to case.
        return static_cast<int32_t>(Real("layer_tilemap_create", {"ground", 6, 4, tileset, width, height}));
    }
    // Gives the element behind an id, or null when the room has none or it is of another kind. The
    // kind is tested before the downcast, which would be undefined for another element type.
    static CLayerTilemapElement* Element(int32_t id) {
        CLayerElement* e = Layer_FindElement(Room_GetCurrent(), id, nullptr);
        return e && e->kind == kLayerElementTilemap ? static_cast<CLayerTilemapElement*>(e) : nullptr;
    }

    // The layer's id as the built-in returned it, a real; it is cast to int32_t where the engine's
    // own lookup is called.
    double ground = -1;

private:
    // The global mask as it was before the test, put back by TearDown.
    uint32_t m_globalMask = 0;
};

TEST_F(TilemapBuiltinsTest, CreateAndFields) {
    const int32_t id = Map(3, 2);
    ASSERT_GE(id, 0);
    CLayerTilemapElement* t = Element(id);
    ASSERT_NE(t, nullptr);
    // The map was made by layer name, and this ties it to the layer that SetUp created.
    EXPECT_EQ(t->layer->id, ground);
    EXPECT_EQ(Real("tilemap_get_width", {id}), 3);
    EXPECT_EQ(Real("tilemap_get_height", {id}), 2);
    // The position is relative to the layer: 6 and 4 as passed to the creation call, not the room
    // position (16, 0).
    EXPECT_EQ(Real("tilemap_get_x", {id}), 6);
    EXPECT_EQ(Real("tilemap_get_y", {id}), 4);
    EXPECT_EQ(Real("tilemap_get_tileset", {id}), kTileSet);
    EXPECT_EQ(Real("tilemap_get_tile_width", {id}), 16);
    EXPECT_EQ(Real("tilemap_get_tile_height", {id}), 8);
    EXPECT_EQ(Real("tilemap_get_frame", {id}), 0);
    // A new map's mask has every bit set except bit 31.
    EXPECT_EQ(Real("tilemap_get_mask", {id}), 0x7FFFFFFF);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) EXPECT_EQ(Real("tilemap_get", {id, x, y}), 0);

    Real("tilemap_x", {id, 2.5});
    Real("tilemap_y", {id, -1});
    Real("tilemap_tileset", {id, 42}); // not checked
    EXPECT_EQ(Real("tilemap_get_x", {id}), 2.5);
    EXPECT_EQ(Real("tilemap_get_y", {id}), -1);
    EXPECT_EQ(Real("tilemap_get_tileset", {id}), 42);
    // Slot 42 does not exist, so there is no tile size to report. That raises an error, whereas an
    // unknown map id gives -1.
    EXPECT_EQ(ErrorOfArgs("tilemap_get_tile_width", {id}), "tilemap_get_tile_width() - could not find tileset for this map");
    EXPECT_EQ(ErrorOfArgs("tilemap_get_tile_height", {id}),
              "tilemap_get_tile_height() - could not find tileset for this map");
}

TEST_F(TilemapBuiltinsTest, CreateRefusesMissingLayersAndNegativeSizes) {
    EXPECT_EQ(ErrorOfArgs("layer_tilemap_create", {"nowhere", 0, 0, kTileSet, 2, 2}),
              "layer_tilemap_create() - could not find specified layer in current room\n");
    // Each side has to be checked by itself: -3 times -3 is 9, so a test of the cell count alone
    // would let the last pair through.
    for (auto [w, h] : {std::pair{-1, 2}, std::pair{2, -1}, std::pair{-3, -3}}) {
        SCOPED_TRACE(testing::Message() << w << " x " << h);
        // The next element id is read before the call; finding it unchanged afterwards shows that
        // the sizes are refused before an id is used up.
        const int32_t next = Layer_PeekElementId();
        EXPECT_EQ(ErrorOfArgs("layer_tilemap_create", {"Ground", 0, 0, kTileSet, w, h}),
                  "layer_tilemap_create() - the width and height must not be negative");
        EXPECT_EQ(Layer_PeekElementId(), next); // no element was made
    }
    EXPECT_EQ(ErrorOfArgs("layer_tilemap_create", {"Ground", 0, 0, kTileSet, 2}),
              "layer_tilemap_create() - wrong number of arguments");
}

TEST_F(TilemapBuiltinsTest, MapWithoutCells) {
    // A width of 0 leaves the map without a cell array, yet its height of 3 is kept, as the resize
    // at the end shows.
    const int32_t id = Map(0, 3);
    CapturingConsole console;
    EXPECT_EQ(ErrorOfArgs("tilemap_get", {id, 0, 0}), "tilemap_get() - tilemap element corrupted");
    // Unlike the calls around it, tilemap_set raises no error for a map without cells; it returns
    // false and writes a debug line.
    EXPECT_EQ(Bool("tilemap_set", {id, 1, 0, 0}), 0);
    EXPECT_EQ(console.pieces, std::vector<std::string>{"tilemap_set() - tilemap is 0 by 0, not setting anything\n"});
    EXPECT_EQ(ErrorOfArgs("tilemap_clear", {id, 1}), "tilemap_clear() - tilemap element corrupted");
    EXPECT_EQ(ErrorOfArgs("tilemap_get_at_pixel", {id, 16, 0}), "tilemap_get_at_pixel() - tilemap element corrupted");
    EXPECT_EQ(ErrorOfArgs("tilemap_set_at_pixel", {id, 1, 16, 0}),
              "tilemap_set_at_pixel() - tilemap element corrupted\n");
    // The same size changes nothing; a width of 2 gives zero-filled cells.
    Real("tilemap_set_width", {id, 0});
    // The comparison with the current width comes before the raise of 0 to 1 seen in
    // ResizeKeepsTheOverlap; in the other order this call would have allocated a one-column map.
    EXPECT_EQ(Element(id)->cells, nullptr);
    Real("tilemap_set_width", {id, 2});
    EXPECT_EQ(Real("tilemap_get_width", {id}), 2);
    EXPECT_EQ(Real("tilemap_get_height", {id}), 3);
    // Cell (1, 2) is the last one of the new 2 by 3 map.
    EXPECT_EQ(Real("tilemap_get", {id, 1, 2}), 0);
}

TEST_F(TilemapBuiltinsTest, ResizeKeepsTheOverlap) {
    const int32_t id = Map(3, 2);
    // The rows become 1 2 3 and 2 3 1. All are valid indexes below 4, and none is 0, so a kept
    // cell can be told from a newly zeroed one.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 3; ++x) ASSERT_EQ(Bool("tilemap_set", {id, 1 + (x + y) % 3, x, y}), 1);
    Real("tilemap_set_width", {id, 0}); // becomes 1: the first column stays
    EXPECT_EQ(Real("tilemap_get_width", {id}), 1);
    EXPECT_EQ(Real("tilemap_get", {id, 0, 0}), 1);
    EXPECT_EQ(Real("tilemap_get", {id, 0, 1}), 2);
    // Growing from two rows to three keeps the old cells, here the 2 in row 1, and fills the added
    // row with 0.
    Real("tilemap_set_height", {id, 3});
    EXPECT_EQ(Real("tilemap_get", {id, 0, 1}), 2);
    EXPECT_EQ(Real("tilemap_get", {id, 0, 2}), 0);
    EXPECT_EQ(ErrorOfArgs("tilemap_set_width", {id}), "tilemap_set_width() - wrong number of arguments");
}

TEST_F(TilemapBuiltinsTest, SetChecksTheTileIndexAgainstTheTileSet) {
    const int32_t id = Map(3, 2);
    // A map can be created with a tile set that does not exist; the index check is then skipped
    // for want of a tile count.
    const int32_t bare = Map(2, 1, kNoTileSet);
    // One tilemap_set call with the mask set just before it. The rows run in order on shared maps,
    // so a cell may already hold a word from an earlier row.
    struct Case {
        const char* what;
        int32_t map;
        // Must fit in int32_t, since the expected word is made by casting to int32_t and then to
        // uint32_t. Casting a negative double straight to an unsigned type would be undefined.
        double data;
        int cx, cy;
        // The map's own mask, which affects the index check but not the stored word. With mask 0x3
        // the word 0x13 is checked as index 3 and passes against 4 tiles, yet 0x13 is what the
        // cell then holds.
        uint32_t mask;
        int stored;         // the boolean result
        const char* line;   // the debug line, "" for none
    };
    // The index is the low 19 bits of the masked word and must be below the tile count of 4. For
    // 0x70000002 that leaves 2, which fits although the whole word is huge. A cell outside the map
    // is refused without a debug line, unlike a bad index.
    const Case cases[] = {
        {"last tile", id, 3, 2, 1, 0x7FFFFFFF, 1, ""},
        {"index equal to the count", id, 4, 0, 0, 0x7FFFFFFF, 0, "tilemap_set() - tile index outside tile set size\n"},
        {"flag bits do not count", id, 0x70000002, 1, 0, 0x7FFFFFFF, 1, ""},
        {"bit 31 through a negative number", id, -2147483645.0, 1, 1, 0x7FFFFFFF, 1, ""},
        {"mask 0 lets any word pass", id, 0x7FFFF, 0, 1, 0, 1, ""},
        {"the mask hides index bits", id, 0x13, 0, 0, 0x3, 1, ""},
        {"cell outside across", id, 1, 3, 0, 0x7FFFFFFF, 0, ""},
        {"cell outside up", id, 1, 0, -1, 0x7FFFFFFF, 0, ""},
        {"no tile set: no check", bare, 0x7FFFF, 1, 0, 0x7FFFFFFF, 1, ""},
    };
    CapturingConsole console;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each row, so the comparison below sees the output of that row alone.
        console.pieces.clear();
        Real("tilemap_set_mask", {c.map, static_cast<double>(c.mask)});
        // The old word is what a refused write must leave behind. Negative cells are not read; the
        // -1 is a filler that is never compared, because the check after the write has the same
        // condition.
        const double before = c.cx >= 0 && c.cy >= 0 ? Real("tilemap_get", {c.map, c.cx, c.cy}) : -1;
        EXPECT_EQ(Bool("tilemap_set", {c.map, c.data, c.cx, c.cy}), c.stored);
        // An empty line in the table means that nothing at all may be written to the console.
        EXPECT_EQ(console.pieces, std::string(c.line).empty() ? std::vector<std::string>{}
                                                              : std::vector<std::string>{c.line});
        // A stored word is the unmasked data, read back as an unsigned number.
        const double expected = c.stored ? static_cast<double>(static_cast<uint32_t>(static_cast<int32_t>(c.data))) : before;
        if (c.cx >= 0 && c.cy >= 0) {
            EXPECT_EQ(Real("tilemap_get", {c.map, c.cx, c.cy}), expected);
        }
    }
    // The row with -2147483645 stored 0x80000003; read back as unsigned that is 4294967296 -
    // 2147483645 = 2147483651.
    EXPECT_EQ(Real("tilemap_get", {id, 1, 1}), 2147483651.0);
    console.pieces.clear();
    // An id that belongs to no element gives false and a debug line, not an error; a wrong
    // argument count does raise one.
    EXPECT_EQ(Bool("tilemap_set", {-5, 1, 0, 0}), 0);
    EXPECT_EQ(console.pieces, std::vector<std::string>{"tilemap_set() - couldn't find specified tilemap\n"});
    EXPECT_EQ(ErrorOfArgs("tilemap_set", {id, 1, 0}), "tilemap_set() - wrong number of arguments\n");
}

// The global mask joins each map's own mask in the index check.
TEST_F(TilemapBuiltinsTest, GlobalMaskTakesPartInTheCheck) {
    // The map keeps its default mask of 0x7FFFFFFF, so the narrowing below comes from the global
    // mask alone.
    const int32_t id = Map(2, 2);
    EXPECT_EQ(Real("tilemap_get_global_mask", {}), 0x7FFFFFFF);
    Real("tilemap_set_global_mask", {3});
    EXPECT_EQ(Real("tilemap_get_global_mask", {1, 2, 3}), 3); // any arguments
    EXPECT_EQ(Bool("tilemap_set", {id, 0x17, 0, 0}), 1);       // 0x17 & 3 = 3 fits
    // The global mask, like the map's own, takes part in the check only; the word is stored whole.
    EXPECT_EQ(Real("tilemap_get", {id, 0, 0}), 0x17);
    // All 32 bits set. Both masks read back as unsigned numbers, so the result is 4294967295 and
    // not -1.
    Real("tilemap_set_global_mask", {4294967295.0});
    EXPECT_EQ(Real("tilemap_get_global_mask", {}), 4294967295.0);
    Real("tilemap_set_mask", {id, 4294967295.0});
    EXPECT_EQ(Real("tilemap_get_mask", {id}), 4294967295.0);
}

TEST_F(TilemapBuiltinsTest, CellsByRoomPosition) {
    const int32_t id = Map(3, 2);
    // Two opposite corners get different words, so a mix-up of rows and columns would show in the
    // lookups below.
    ASSERT_EQ(Bool("tilemap_set", {id, 1, 0, 0}), 1);
    ASSERT_EQ(Bool("tilemap_set", {id, 2, 2, 1}), 1);
    // Origin (16, 0); cells of 16 x 8; the map covers x 16 .. 63, y 0 .. 15.
    struct Case {
        double x, y;
        double cell, cx, cy; // -1: outside
    };
    // The origin is subtracted, then the rest is divided by the tile size: (63.5, 15.5) gives 47.5
    // / 16 = 2.97 and 15.5 / 8 = 1.94, so cell (2, 1). The points at x 15.5 and y -0.5 lie half a
    // pixel outside; cutting -0.5 / 16 towards zero would wrongly put them in cell 0.
    const Case cases[] = {
        {16, 0, 1, 0, 0},
        {63.5, 15.5, 2, 2, 1},
        {64, 15, -1, -1, -1}, // the right edge is outside
        {40, 16, -1, -1, -1}, // the bottom edge is outside
        {15.5, 4, -1, -1, -1},
        {20, -0.5, -1, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        EXPECT_EQ(Real("tilemap_get_at_pixel", {id, c.x, c.y}), c.cell);
        EXPECT_EQ(Real("tilemap_get_cell_x_at_pixel", {id, c.x, c.y}), c.cx);
        EXPECT_EQ(Real("tilemap_get_cell_y_at_pixel", {id, c.x, c.y}), c.cy);
    }
    // (40 - 16) / 16 = 1.5 and 9 / 8 = 1.125, so this writes cell (1, 1).
    EXPECT_EQ(Bool("tilemap_set_at_pixel", {id, 3, 40, 9}), 1);
    EXPECT_EQ(Real("tilemap_get", {id, 1, 1}), 3);
    // A position outside the map is refused with false and no error.
    EXPECT_EQ(Bool("tilemap_set_at_pixel", {id, 3, 64, 9}), 0);
    {
        CapturingConsole console;
        // Index 4 equals the tile count, so the write is refused and the cell keeps its 3.
        EXPECT_EQ(Bool("tilemap_set_at_pixel", {id, 4, 40, 9}), 0);
        EXPECT_EQ(console.pieces, std::vector<std::string>{"tilemap_set_at_pixel() - tile index outside tile set count\n"});
        EXPECT_EQ(Real("tilemap_get", {id, 1, 1}), 3);
        console.pieces.clear();
        EXPECT_EQ(Real("tilemap_get_at_pixel", {-5, 16, 0}), -1);
        EXPECT_EQ(Real("tilemap_get_cell_x_at_pixel", {-5, 16, 0}), -1);
        EXPECT_EQ(console.pieces, (std::vector<std::string>{
                                      "tilemap_get_at_pixel() - couldn't find specified tilemap\n",
                                      "tilemap_get_cell_x_at_pixel() - couldn't find specified tilemap\n"}));
    }
    // Without a tile set there is no tile size to turn a room position into a cell, so the three
    // calls raise errors instead of returning -1 or false.
    Real("tilemap_tileset", {id, kNoTileSet});
    EXPECT_EQ(ErrorOfArgs("tilemap_get_at_pixel", {id, 16, 0}),
              "tilemap_get_at_pixel() - could not find tileset for this map");
    EXPECT_EQ(ErrorOfArgs("tilemap_get_cell_y_at_pixel", {id, 16, 0}),
              "tilemap_get_cell_y_at_pixel() - could not find tileset for this map");
    EXPECT_EQ(ErrorOfArgs("tilemap_set_at_pixel", {id, 1, 16, 0}),
              "tilemap_set_at_pixel() - could not find tileset for this map\n");
}

TEST_F(TilemapBuiltinsTest, ClearWritesEveryCellUnchecked) {
    const int32_t id = Map(2, 2);
    Real("tilemap_set_mask", {id, 0});
    Real("tilemap_clear", {id, 99}); // beyond the tile count, and the mask is 0
    // Were the mask applied to the stored word, the cells would read 0; were the index checked, 99
    // would be refused against 4 tiles.
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 2; ++x) EXPECT_EQ(Real("tilemap_get", {id, x, y}), 99);
}

TEST_F(TilemapBuiltinsTest, MissingTilemapsAndTheirLines) {
    // This test creates no tilemap, so none of the ids in the table can be found.
    CapturingConsole console;
    const struct {
        const char* name;
        std::vector<double> args;
        // The real that the built-in must return when the map is missing: -1 in each row but
        // layer_tilemap_exists, which answers 0.
        double preset;
        const char* line; // "" for a silent built-in
    } rows[] = {
        {"tilemap_get", {-5, 0, 0}, -1, "tilemap_get() - couldn't find specified tilemap\n"},
        {"tilemap_get_frame", {-5}, -1, "tilemap_get_frame() - couldn't find specified tilemap\n"},
        {"tilemap_set_mask", {-5, 1}, -1, "tilemap_set_mask() - couldn't find specified tilemap\n"},
        {"tilemap_get_mask", {-5}, -1, "tilemap_get_mask() - couldn't find specified tilemap\n"},
        {"tilemap_get_width", {-5}, -1, ""},
        {"tilemap_get_tile_width", {-5}, -1, ""},
        {"tilemap_set_width", {-5, 3}, -1, ""},
        {"tilemap_clear", {-5, 3}, -1, ""},
        {"layer_tilemap_destroy", {-5}, -1, ""},
        {"layer_tilemap_exists", {99999, 1}, 0, "layer_tilemap_exists() - specified tilemap not found\n"},
        {"layer_tilemap_get_id", {99999}, -1, "layer_tilemap_get_id() - specified tilemap not found\n"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        console.pieces.clear();
        builtincall::Owned result = builtincall::CallReals(row.name, row.args);
        // The kind is asserted first, because the real member is meaningful only for a numeric
        // value.
        ASSERT_EQ(result.v.Kind(), VALUE_REAL);
        EXPECT_EQ(result.v.real, row.preset);
        EXPECT_EQ(console.pieces,
                  std::string(row.line).empty() ? std::vector<std::string>{} : std::vector<std::string>{row.line});
    }
}

TEST_F(TilemapBuiltinsTest, ExistsGetIdAndDestroy) {
    const int32_t id = Map(1, 1);
    const double other = Real("layer_create", {50, "Other"});
    CapturingConsole console;
    // Unlike tilemap_set, this built-in answers with a real 1 or 0, hence Real and not Bool.
    EXPECT_EQ(Real("layer_tilemap_exists", {"Ground", id}), 1);
    // The map exists but sits on "Ground", so the answer for the other layer is 0. No debug line
    // appears, since the tilemap itself was found.
    EXPECT_EQ(Real("layer_tilemap_exists", {other, id}), 0); // silent
    EXPECT_TRUE(console.pieces.empty());
    // The id is found by the element that bears the layer's name.
    EXPECT_EQ(Real("layer_tilemap_get_id", {"Ground"}), -1);
    // A new tilemap does not bear its layer's name, so the lookup above gave -1. The name is set
    // directly on the element here, after which the same lookup finds it, again without regard to
    // case.
    CLayerTilemapElement* t = Element(id);
    t->name = t->layer->name;
    EXPECT_EQ(Real("layer_tilemap_get_id", {"GROUND"}), id);

    // An automatic layer left empty goes with its last element.
    CLayer* automatic = Layer_CreateAuto(Room_GetCurrent(), 300);
    // The id is copied now because the layer is gone after the destroy call below, and the pointer
    // must not be used then.
    const int32_t autoId = automatic->id;
    const int32_t onAuto = static_cast<int32_t>(Real("layer_tilemap_create", {autoId, 0, 0, kTileSet, 1, 1}));
    Real("layer_tilemap_destroy", {onAuto});
    EXPECT_EQ(Layer_FindById(Room_GetCurrent(), autoId), nullptr);
    Real("layer_tilemap_destroy", {id});
    EXPECT_EQ(Element(id), nullptr);
    // "Ground" has lost its only element too, but it was made by layer_create and is not
    // automatic, so it stays.
    EXPECT_NE(Layer_FindById(Room_GetCurrent(), static_cast<int32_t>(ground)), nullptr);
}

TEST_F(TilemapBuiltinsTest, TileWords) {
    // A word with the mirror bit and index 5. The tile_set_index row starts from 0x10000009 and
    // must swap the 9 for 5 while keeping the mirror bit.
    const uint32_t mirrorAnd5 = 0x10000000u | 5;
    struct Case {
        const char* name;
        std::vector<double> args;
        double result;
    };
    // The rows show the layout of a word: the low 19 bits (0x7FFFF) are the index, 0x10000000 is
    // mirror, 0x20000000 flip and 0x40000000 rotate. A tile counts as empty when its index is 0,
    // whatever its flags, and tile_set_empty clears the index alone: -1 becomes 0xFFF80000, which
    // is -524288 as a signed number. Likewise 0x80000005 with the mirror bit added is 0x90000005,
    // or -1879048187.
    const Case cases[] = {
        {"tile_get_index", {static_cast<double>(0x70080005)}, 5},
        {"tile_get_index", {-1}, 0x7FFFF},
        {"tile_get_empty", {static_cast<double>(0x70000000)}, 1},
        {"tile_get_empty", {1}, 0},
        {"tile_get_mirror", {static_cast<double>(0x10000000)}, 1},
        {"tile_get_flip", {static_cast<double>(0x10000000)}, 0},
        {"tile_get_flip", {static_cast<double>(0x20000000)}, 1},
        {"tile_get_rotate", {static_cast<double>(0x40000000)}, 1},
        {"tile_set_index", {static_cast<double>(mirrorAnd5 - 5 + 9), 5}, mirrorAnd5},
        {"tile_set_index", {static_cast<double>(0x10000000), static_cast<double>(0x80000)}, 0x10080000},
        {"tile_set_empty", {static_cast<double>(0x30000007)}, 0x30000000},
        {"tile_set_mirror", {3, 1}, 0x10000003},
        {"tile_set_mirror", {3, 0.5}, 3}, // not above one half
        {"tile_set_flip", {static_cast<double>(0x20000003), 0}, 3},
        {"tile_set_rotate", {3, 0.75}, 0x40000003},
        // A word with bit 31 comes back negative from the setters.
        {"tile_set_mirror", {-2147483643.0, 1}, -1879048187.0},
        {"tile_set_empty", {-1}, -524288},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        builtincall::Owned result = builtincall::CallReals(c.name, c.args);
        ASSERT_EQ(result.v.Kind(), VALUE_REAL);
        EXPECT_EQ(result.v.real, c.result);
    }
    // The expected text is written out per row because the getters report themselves with a
    // tilemap_ prefix that the setters do not have.
    const struct {
        const char* name;
        std::vector<double> args;
        const char* error;
    } counts[] = {
        {"tile_get_index", {}, "tilemap_tile_get_index() - wrong number of arguments"},
        {"tile_get_empty", {1, 2}, "tilemap_tile_get_empty() - wrong number of arguments"},
        {"tile_get_mirror", {}, "tilemap_tile_get_mirror() - wrong number of arguments"},
        {"tile_get_flip", {}, "tilemap_tile_get_flip() - wrong number of arguments"},
        {"tile_get_rotate", {}, "tilemap_tile_get_rotate() - wrong number of arguments"},
        {"tile_set_index", {1}, "tile_set_index() - wrong number of arguments"},
        {"tile_set_rotate", {1}, "tile_set_rotate() - wrong number of arguments"},
    };
    for (const auto& c : counts) EXPECT_EQ(builtincall::ErrorOfReals(c.name, c.args), c.error);
}

TEST_F(TilemapBuiltinsTest, TileSetNamesAndTextures) {
    EXPECT_EQ(builtincall::Text("tileset_get_name", {kTileSet}), "ts_ground");
    // An empty slot and a slot number outside the table both give the same placeholder name and no
    // error.
    EXPECT_EQ(builtincall::Text("tileset_get_name", {0}), "<undefined>");
    EXPECT_EQ(builtincall::Text("tileset_get_name", {-1}), "<undefined>");
    for (const char* name : {"tileset_get_texture", "tileset_get_uvs"})
        EXPECT_EQ(ErrorOfArgs(name, {0}), "Trying to get texture from non-existing background.");

    // Without an entry: the texture id, and the whole texture.
    builtincall::Owned none = CallArgs("tileset_get_texture", {2});
    ASSERT_EQ(none.v.Kind(), VALUE_PTR);
    // The pointer carries the number -1 and is compared as an integer; it must not be
    // dereferenced.
    EXPECT_EQ(reinterpret_cast<intptr_t>(none.v.ptr), -1);
    EXPECT_EQ(RealsOf(CallArgs("tileset_get_uvs", {2})), (std::vector<double>{0, 0, 1, 1, 0, 0, 1, 1}));

    // With an entry: a handle of the handle table, and the entry's place on its 64 x 32 page.
    const int page = TexturePage_Register(nullptr, 64, 32);
    ASSERT_GE(page, 0);
    // The page index is cast because brace initialization does not allow an int variable to narrow
    // to int16_t. On the 64 x 32 page the entry covers x 8 to 24 and y 4 to 12, so the first four
    // results are 0.125, 0.125, 0.375 and 0.375; the offsets 2 and 1 come back as they are, and
    // the last two are 16 / 20 = 0.8 and 8 / 16 = 0.5.
    TexturePageEntry entry{8, 4, 16, 8, 2, 1, 16, 8, 20, 16, static_cast<int16_t>(page)};
    // The background now points at a local variable, so the link has to be removed before the test
    // returns.
    Background_Data(kTileSet)->entry = &entry;
    builtincall::Owned texture = CallArgs("tileset_get_texture", {kTileSet});
    ASSERT_EQ(texture.v.Kind(), VALUE_PTR);
    // The returned pointer is a handle, not the entry's address; looking it up in the handle table
    // must lead back to this very entry.
    EXPECT_EQ(TextureHandle_Find(reinterpret_cast<intptr_t>(texture.v.ptr)), &entry);
    EXPECT_EQ(RealsOf(CallArgs("tileset_get_uvs", {kTileSet})),
              (std::vector<double>{8.0 / 64, 4.0 / 32, 24.0 / 64, 12.0 / 32, 2, 1, 16.0 / 20, 8.0 / 16}));
    // Both the handle table and the background refer to the local entry. They are cleared here,
    // since TearDown runs after the entry has gone out of scope.
    TextureHandle_Forget(&entry);
    Background_Data(kTileSet)->entry = nullptr;
}

} // namespace
