// The sprite-element and tile-element built-ins on a running room: creation with the defaults of a new
// element, the setters and getters with their defaults for missing elements, blend colours as unsigned
// numbers, the argument-count texts (plain and double-quoted), the quiet and loud missing layers,
// layer_tile_exists with one or two arguments, destruction by id of any kind.
#include "engine/library/layer_builtins.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_header.h"
#include "engine/core/instance_selection.h"
#include "engine/core/runtime_error.h"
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
using builtincall::ErrorOfReals;
using builtincall::RealsOf;

// Calls the sprite-element and tile-element built-ins by their registered names in a running room,
// and checks their return values, their messages and the elements they leave behind. The base
// fixture supplies the room and the registered functions, and SetUp adds the layer Things, on
// which the tests create their elements. Real runs a built-in that must return a number, and
// Element looks at the stored object, so a result can be checked from both sides. Both depend on
// which room is worked on: the built-ins follow the target room, while Element searches the
// current one. Console output is captured where a test has to tell a printed message from a raised
// error or from silence.
class LayerSpriteTileTest : public LayerRoomFixture {
protected:
    void SetUp() override {
        LayerRoomFixture::SetUp();
        // A failed ASSERT in the base SetUp leaves only that function, so control comes back here.
        // Without this check layer_create would run with no current room.
        if (HasFatalFailure()) return;
        // The layer id comes back as a real and is narrowed to the integer type used for ids. The
        // tests rely on the mixed-case name Things to show that letter case is ignored.
        layer = static_cast<int32_t>(Real("layer_create", {100, "Things"}));
    }
    // Reads the real member only when the result is of that kind. For another kind it records a
    // failure with the built-in's name and returns -12345.678, a value no test expects, so the
    // caller's own comparison fails too.
    static double Real(const char* name, std::initializer_list<Arg> args) {
        builtincall::Owned result = CallArgs(name, args);
        EXPECT_EQ(result.v.Kind(), VALUE_REAL) << name;
        return result.v.Kind() == VALUE_REAL ? result.v.real : -12345.678;
    }
    // Finds an element of whatever kind by id and gives null when there is none, so callers check
    // the kind before relying on a cast. It searches the current room only and can't see elements
    // made in another target room.
    static CLayerElement* Element(double id) { return Layer_FindElement(Room_GetCurrent(), static_cast<int32_t>(id), nullptr); }

    int32_t layer = -1;

private:
};

// Four arguments set the layer, x, y and sprite; the rest must start at neutral values: scale 1,
// speed 1, angle 0, alpha 1.
TEST_F(LayerSpriteTileTest, SpriteCreateGivesANewElementsDefaults) {
    const double id = Real("layer_sprite_create", {layer, 12.5, -3, 77});
    ASSERT_GE(id, 0);
    // Casting a null pointer gives null again, so the ASSERT on the next line still catches an
    // element that wasn't found.
    auto* e = static_cast<CLayerSpriteElement*>(Element(id));
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->kind, kLayerElementSprite);
    EXPECT_EQ(e->layer->id, layer);
    // A new element's blend has all 32 bits set and is read as an unsigned number, hence
    // 4294967295 and not -1.
    const struct {
        const char* getter;
        double expected;
    } rows[] = {
        {"layer_sprite_get_sprite", 77}, // not validated
        {"layer_sprite_get_x", 12.5},
        {"layer_sprite_get_y", -3},
        {"layer_sprite_get_index", 0},
        {"layer_sprite_get_speed", 1},
        {"layer_sprite_get_xscale", 1},
        {"layer_sprite_get_yscale", 1},
        {"layer_sprite_get_angle", 0},
        {"layer_sprite_get_blend", 4294967295.0},
        {"layer_sprite_get_alpha", 1},
    };
    for (const auto& row : rows) EXPECT_EQ(Real(row.getter, {id}), row.expected) << row.getter;
    // By name of the layer too, any letter case.
    EXPECT_GE(Real("layer_sprite_create", {"tHINGS", 0, 0, 1}), 0);
}

// Each row writes a value and reads it back through the matching getter. All rows share one
// element, so a later row for the same field overwrites the earlier one, as with the two blend
// rows.
TEST_F(LayerSpriteTileTest, SpriteSettersReachTheirGetters) {
    const double id = Real("layer_sprite_create", {layer, 0, 0, 3});
    // The sprite is kept as a whole number, so 9.7 is read back as 9, while the image index keeps
    // its fraction and stays 5.5.
    const struct {
        const char* setter;
        const char* getter;
        double value, expected;
    } rows[] = {
        {"layer_sprite_change", "layer_sprite_get_sprite", 9.7, 9},
        {"layer_sprite_index", "layer_sprite_get_index", 5.5, 5.5}, // stored unwrapped without a frames track
        {"layer_sprite_speed", "layer_sprite_get_speed", -0.25, -0.25},
        {"layer_sprite_xscale", "layer_sprite_get_xscale", 2.5, 2.5},
        {"layer_sprite_yscale", "layer_sprite_get_yscale", -1, -1},
        {"layer_sprite_angle", "layer_sprite_get_angle", 45, 45},
        {"layer_sprite_blend", "layer_sprite_get_blend", 0x00FF8040, 0x00FF8040},
        {"layer_sprite_blend", "layer_sprite_get_blend", -1, 4294967295.0}, // read back unsigned
        {"layer_sprite_alpha", "layer_sprite_get_alpha", 0.5, 0.5},
        {"layer_sprite_x", "layer_sprite_get_x", 100.25, 100.25},
        {"layer_sprite_y", "layer_sprite_get_y", -7, -7},
    };
    for (const auto& row : rows) {
        builtincall::Owned set = CallArgs(row.setter, {id, row.value});
        EXPECT_EQ(set.v.Kind(), VALUE_REAL);
        // The setters return -1 on success, apart from layer_sprite_index, which returns 0. A
        // script can't take -1 from these built-ins as a sign of failure.
        EXPECT_EQ(set.v.real, std::string(row.setter) == "layer_sprite_index" ? 0 : -1) << row.setter;
        EXPECT_EQ(Real(row.getter, {id}), row.expected) << row.setter;
    }
}

// A missing element, or an element of another kind, gives each getter its default; setters change
// nothing and say nothing.
TEST_F(LayerSpriteTileTest, MissingElementsGiveTheGettersDefaults) {
    // One element of each kind is needed, because each getter is tried on an element of the
    // opposite kind as well as on an unknown id.
    const double tile = Real("layer_tile_create", {layer, 0, 0, 1, 0, 0, 4, 4});
    const double sprite = Real("layer_sprite_create", {layer, 0, 0, 1});
    // The defaults differ by field: -1 for the sprites, the image index and the region, 1 for the
    // scales and 0 for the rest. The region getter normally returns an array of four numbers, so
    // its default here is a plain number instead.
    const struct {
        const char* getter;
        double expected;
    } rows[] = {
        {"layer_sprite_get_sprite", -1}, {"layer_sprite_get_index", -1}, {"layer_sprite_get_speed", 0},
        {"layer_sprite_get_x", 0},       {"layer_sprite_get_y", 0},      {"layer_sprite_get_xscale", 1},
        {"layer_sprite_get_yscale", 1},  {"layer_sprite_get_angle", 0},  {"layer_sprite_get_blend", 0},
        {"layer_sprite_get_alpha", 0},   {"layer_tile_get_sprite", -1},  {"layer_tile_get_x", 0},
        {"layer_tile_get_y", 0},         {"layer_tile_get_xscale", 1},   {"layer_tile_get_yscale", 1},
        {"layer_tile_get_alpha", 0},     {"layer_tile_get_blend", 0},    {"layer_tile_get_visible", 0},
        {"layer_tile_get_region", -1},
    };
    // Captures from before the first lookup to the end of the test, so the final check covers the
    // getters and the setter alike.
    CapturingConsole console;
    for (const auto& row : rows) {
        // rfind with start position 0 can match only at the very beginning, which makes this a
        // prefix test: the tile getters are tried on the sprite and the sprite getters on the
        // tile.
        const bool tileGetter = std::string(row.getter).rfind("layer_tile_", 0) == 0;
        const double otherKind = tileGetter ? sprite : tile;
        EXPECT_EQ(Real(row.getter, {987654}), row.expected) << row.getter;
        EXPECT_EQ(Real(row.getter, {otherKind}), row.expected) << row.getter << " on another kind";
    }
    // The sprite setter returns its usual -1 even when given a tile, so the return value can't
    // show that nothing happened. The next line reads the tile's x, which must still be 0 and not
    // 50.
    EXPECT_EQ(Real("layer_sprite_x", {tile, 50}), -1);
    EXPECT_EQ(Real("layer_tile_get_x", {tile}), 0);
    EXPECT_TRUE(console.pieces.empty());
}

// The wording isn't uniform, and the comparison is exact: some tile built-ins put their name in
// double quotes and others don't, and layer_tile_exists has a text of its own because it accepts
// two counts. Keep each text as it stands when changing an argument check.
TEST_F(LayerSpriteTileTest, ArgumentCountTexts) {
    const struct {
        const char* name;
        std::vector<double> args;
        const char* text;
    } rows[] = {
        {"layer_sprite_create", {0, 1, 2}, "layer_sprite_create() - wrong number of arguments"},
        {"layer_sprite_get_x", {}, "layer_sprite_get_x() - wrong number of arguments"},
        {"layer_sprite_blend", {1}, "layer_sprite_blend() - wrong number of arguments"},
        {"layer_tile_create", {0}, "layer_tile_create() - wrong number of arguments"},
        {"layer_tile_destroy", {}, "layer_tile_destroy() - wrong number of arguments"},
        {"layer_tile_region", {1, 2}, "layer_tile_region() - wrong number of arguments"},
        {"layer_tile_get_region", {1, 2}, "layer_tile_get_region() - wrong number of arguments"},
        {"layer_tile_x", {1}, "\"layer_tile_x\"() - wrong number of arguments"},
        {"layer_tile_alpha", {1, 2, 3}, "\"layer_tile_alpha\"() - wrong number of arguments"},
        {"layer_tile_get_visible", {}, "\"layer_tile_get_visible\"() - wrong number of arguments"},
        {"layer_tile_exists", {}, "layer_tile_exists() - takes one or two parameters"},
        {"layer_tile_exists", {1, 2, 3}, "layer_tile_exists() - takes one or two parameters"},
    };
    for (const auto& row : rows) EXPECT_EQ(ErrorOfReals(row.name, row.args), row.text) << row.name;
}

// layer_sprite_create raises for a missing layer; layer_tile_create only prints and leaves -1.
TEST_F(LayerSpriteTileTest, MissingLayerOnCreate) {
    EXPECT_EQ(ErrorOfArgs("layer_sprite_create", {"nowhere", 0, 0, 1}),
              "layer_sprite_create() - could not find specified layer in current room\n");
    CapturingConsole console;
    EXPECT_EQ(Real("layer_tile_create", {"nowhere", 0, 0, 1, 0, 0, 8, 8}), -1);
    EXPECT_EQ(console.pieces, std::vector<std::string>{"layer_tile_create() - could not find specified layer in current room\n"});
    // For the exists built-ins an unknown layer is an ordinary answer of 0.
    EXPECT_EQ(Real("layer_sprite_exists", {"nowhere", 1}), 0);
    EXPECT_EQ(Real("layer_tile_exists", {"nowhere", 1}), 0);
    // The count is still the one message from layer_tile_create, so neither exists call printed
    // anything.
    EXPECT_EQ(console.pieces.size(), 1u);
}

// The sprite lookups with a layer need three things to fit at once: the layer, the kind and the id
// or name. Each check that expects 0 or -1 changes one of these, using the second layer or the
// element of the other kind.
TEST_F(LayerSpriteTileTest, ExistsAndGetIdLookOnTheLayer) {
    const int32_t other = static_cast<int32_t>(Real("layer_create", {200, "Other"}));
    const double sprite = Real("layer_sprite_create", {layer, 0, 0, 1});
    const double tile = Real("layer_tile_create", {layer, 0, 0, 1, 0, 0, 8, 8});
    // The stored name is in capitals and is looked up below as hero, so the search must ignore
    // letter case.
    Element(sprite)->name = "HERO";
    Element(tile)->name = "wall";
    EXPECT_EQ(Real("layer_sprite_exists", {layer, sprite}), 1);
    EXPECT_EQ(Real("layer_sprite_exists", {layer, tile}), 0);
    EXPECT_EQ(Real("layer_sprite_exists", {other, sprite}), 0);
    EXPECT_EQ(Real("layer_sprite_get_id", {layer, "hero"}), sprite);
    EXPECT_EQ(Real("layer_sprite_get_id", {layer, "wall"}), -1); // a tile of that name
    EXPECT_EQ(Real("layer_sprite_get_id", {other, "hero"}), -1);
    // One argument: any element of the room; two: a tile on that layer.
    EXPECT_EQ(Real("layer_tile_exists", {sprite}), 1);
    EXPECT_EQ(Real("layer_tile_exists", {layer, sprite}), 0);
    EXPECT_EQ(Real("layer_tile_exists", {layer, tile}), 1);
    EXPECT_EQ(Real("layer_tile_exists", {"things", tile}), 1);
    EXPECT_EQ(Real("layer_tile_exists", {other, tile}), 0);
    EXPECT_EQ(Real("layer_tile_exists", {987654}), 0);
    // The names point at string literals, which must never be freed, so the pointers are taken
    // back before the fixture tears the room and its elements down.
    Element(sprite)->name = nullptr;
    Element(tile)->name = nullptr;
}

// Covers creation, the region as a group of four, and then the single setters with values that
// show how numbers are converted.
TEST_F(LayerSpriteTileTest, TileCreateSettersAndRegion) {
    // The arguments are layer, x, y, sprite and then the region as left, top, width and height:
    // position 4.5, 6, sprite 21 and region 1, 2, 3, 4.
    const double id = Real("layer_tile_create", {layer, 4.5, 6, 21, 1, 2, 3, 4});
    auto* e = static_cast<CLayerTileElement*>(Element(id));
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->visible);
    EXPECT_EQ(RealsOf(CallArgs("layer_tile_get_region", {id})), (std::vector<double>{1, 2, 3, 4}));
    EXPECT_EQ(Real("layer_tile_get_sprite", {id}), 21);
    EXPECT_EQ(Real("layer_tile_get_x", {id}), 4.5);
    EXPECT_EQ(Real("layer_tile_get_blend", {id}), 4294967295.0);
    EXPECT_EQ(Real("layer_tile_get_alpha", {id}), 1);
    EXPECT_EQ(Real("layer_tile_get_visible", {id}), 1);
    // Region parts are whole numbers and lose their fraction, so 10.9 becomes 10; a negative top
    // of -2 is kept. The fields are checked below as well, which ties the array's order to left,
    // top, width and height.
    EXPECT_EQ(Real("layer_tile_region", {id, 10.9, -2, 30, 40}), -1);
    EXPECT_EQ(RealsOf(CallArgs("layer_tile_get_region", {id})), (std::vector<double>{10, -2, 30, 40}));
    EXPECT_EQ(e->left, 10);
    EXPECT_EQ(e->top, -2);
    EXPECT_EQ(e->width, 30);
    EXPECT_EQ(e->height, 40);

    // NaN is not equal to zero, so it makes a useful test value for the visible flag below.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The blend drops its fraction first, so 255.9 gives 255, and -1 reads back as 4294967295.
    // Visible is true for a value other than zero, so 0.5 and NaN give 1, while 0 and -0.0 give 0.
    // The element starts visible and these rows expect 0, 1, 0, 1, so each one flips the flag and
    // a setter that did nothing would fail.
    const struct {
        const char* setter;
        const char* getter;
        double value, expected;
    } rows[] = {
        {"layer_tile_change", "layer_tile_get_sprite", 5, 5},
        {"layer_tile_x", "layer_tile_get_x", -8.5, -8.5},
        {"layer_tile_y", "layer_tile_get_y", 9, 9},
        {"layer_tile_xscale", "layer_tile_get_xscale", 2, 2},
        {"layer_tile_yscale", "layer_tile_get_yscale", 0.5, 0.5},
        {"layer_tile_alpha", "layer_tile_get_alpha", 0.25, 0.25},
        {"layer_tile_blend", "layer_tile_get_blend", 255.9, 255},
        {"layer_tile_blend", "layer_tile_get_blend", 4294967296.0 + 7, 7}, // low 32 bits of the 64-bit value
        {"layer_tile_blend", "layer_tile_get_blend", -1, 4294967295.0},
        {"layer_tile_visible", "layer_tile_get_visible", 0, 0},
        {"layer_tile_visible", "layer_tile_get_visible", 0.5, 1},
        {"layer_tile_visible", "layer_tile_get_visible", -0.0, 0},
        {"layer_tile_visible", "layer_tile_get_visible", nan, 1},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(Real(row.setter, {id, row.value}), -1) << row.setter;
        EXPECT_EQ(Real(row.getter, {id}), row.expected) << row.setter << " " << row.value;
    }
}

// Destroying by id removes any kind; an automatic layer left empty goes with it.
TEST_F(LayerSpriteTileTest, DestroyRemovesAnyKindById) {
    CRoom* room = Room_GetCurrent();
    auto* map = Layer_TakeElementOf<CLayerTilemapElement>();
    const int32_t mapId = Layer_AddElement(room, Layer_FindById(room, layer), map, true);
    // The map was the only element on Things, so the layer is now empty. The sprite created on it
    // next would raise an error if the layer were gone, which shows that a layer made by
    // layer_create outlives its last element.
    EXPECT_EQ(Real("layer_sprite_destroy", {mapId}), -1);
    EXPECT_EQ(Element(mapId), nullptr);

    const double sprite = Real("layer_sprite_create", {layer, 0, 0, 1});
    const double tile = Real("layer_tile_create", {layer, 0, 0, 1, 0, 0, 8, 8});
    EXPECT_EQ(Real("layer_tile_destroy", {sprite}), -1);
    EXPECT_EQ(Element(sprite), nullptr);
    EXPECT_EQ(Real("layer_sprite_destroy", {tile}), -1);
    EXPECT_EQ(Element(tile), nullptr);
    EXPECT_EQ(Real("layer_tile_destroy", {987654}), -1); // silent

    CLayer* automatic = Layer_CreateAuto(room, 555);
    // The layer is expected to vanish with its element, so its id is kept here and the check at
    // the end doesn't touch the old pointer.
    const int32_t autoId = automatic->id;
    const double lone = Real("layer_tile_create", {autoId, 0, 0, 1, 0, 0, 8, 8});
    // The result isn't compared, but Real still checks that it is a number.
    Real("layer_tile_destroy", {lone});
    EXPECT_EQ(Layer_FindById(room, autoId), nullptr);
}

// The target room set by layer_set_target_room is the one worked on.
TEST_F(LayerSpriteTileTest, TargetRoomIsUsed) {
    Room_SetData(1, new CRoom);
    Room_SetOrder({0, 1});
    CRoom* other = Room_Data(1);
    // The layer exists only in room 1. layer_sprite_create raises an error for an unknown layer,
    // so finding it by name already proves that the target room is searched.
    CLayer* far = Layer_Create(other, 0, "far");
    Layer_SetTargetRoomIndex(1);
    const double id = Real("layer_sprite_create", {"far", 3, 4, 2});
    EXPECT_GE(id, 0);
    // Looks in the layer directly, because Element searches the current room and wouldn't find
    // this id.
    EXPECT_EQ(Layer_FindElementInLayer(far, static_cast<int32_t>(id))->kind, kLayerElementSprite);
    EXPECT_EQ(Real("layer_sprite_get_x", {id}), 3);
    Layer_SetTargetRoomIndex(-1);
    // With the target set back to -1 the current room is used again. It has no element with this
    // id, so the getter gives its default 0 and not the stored 3.
    EXPECT_EQ(Real("layer_sprite_get_x", {id}), 0);
}

} // namespace

namespace {

// draw_tile and draw_tilemap: what they say and raise before anything is drawn.
TEST_F(LayerSpriteTileTest, DrawTileAndTilemapMessages) {
    // One slot is enough for the tile set below and leaves index 5 without one, which the first
    // draw_tile call needs.
    Background_ResetSlots(1);
    auto tiles = std::make_unique<CBackground>();
    // With a tile count of 4 the valid tile indexes run from 0 to 3, so 4 is the first one outside
    // and 3 the last one that draws.
    tiles->tileWidth = tiles->tileHeight = 8;
    tiles->columns = 2;
    tiles->tileCount = 4;
    // The slot takes over the tile set through the move, so tiles is empty afterwards and must not
    // be used again.
    ASSERT_TRUE(Background_FillSlot(0, std::move(tiles), "ts"));
    CapturingConsole console;
    EXPECT_EQ(Real("draw_tile", {5, 1, 0, 0, 0}), -1);
    EXPECT_EQ(Real("draw_tile", {0, 4, 0, 0, 0}), -1);                     // index equal to the count
    EXPECT_EQ(Real("draw_tile", {0, 0x10000000 | 4, 0, 0, 0}), -1);        // flag bits do not hide it
    // The high bit is set aside before the index is compared with the count: 3 | 0x40000000 is a
    // huge number but still means tile 3, which is below 4.
    EXPECT_EQ(Real("draw_tile", {0, 3 | 0x40000000, 0, 0, 0}), -1);        // drawn: nothing to say
    EXPECT_EQ(Real("draw_tilemap", {987654, 0, 0}), -1);
    const double sprite = Real("layer_sprite_create", {layer, 0, 0, 1});
    EXPECT_EQ(Real("draw_tilemap", {sprite, 0, 0}), -1);
    // Six calls leave five messages, in the order of the calls. The valid tile adds none, and a
    // sprite's id is answered with the same text as an unknown one.
    EXPECT_EQ(console.pieces, (std::vector<std::string>{"draw_tile() - couldn't find specified tilemap\n",
                                                        "draw_tile() - tile index outside tile set count\n",
                                                        "draw_tile() - tile index outside tile set count\n",
                                                        "draw_tilemap() - couldn't find specified tilemap\n",
                                                        "draw_tilemap() - couldn't find specified tilemap\n"}));
    CRoom* room = Room_GetCurrent();
    auto* map = Layer_TakeElementOf<CLayerTilemapElement>();
    // The map comes straight from the pool with nothing set on it, so the lookup succeeds and
    // draw_tilemap gets as far as checking the element itself. That failure is raised as an error,
    // unlike the printed messages above.
    const int32_t mapId = Layer_AddElement(room, Layer_FindById(room, layer), map, true);
    EXPECT_EQ(ErrorOfArgs("draw_tilemap", {mapId, 0, 0}), "draw_tilemap() - tilemap element corrupted");
    EXPECT_EQ(ErrorOfReals("draw_tile", {0, 1}), "draw_tile() - wrong number of arguments");
    EXPECT_EQ(ErrorOfReals("draw_tilemap", {0}), "draw_tilemap() - wrong number of arguments");
    // The fixture's TearDown doesn't deal with the background table, so the test resets it here
    // after its own changes.
    Background_Init();
}

} // namespace
