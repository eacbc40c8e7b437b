// The background-element built-ins called through the built-in table on a running room: backgrounds
// made by scripts and by room data, their fields set and read, found by layer name and by layer, and
// destroyed.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_header.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/library/layer_builtins.h"
#include "engine/world/instance_commands.h"
#include "engine/world/instance_state.h"
#include "engine/world/layer.h"
#include "engine/world/layer_pools.h"
#include "engine/world/object_table.h"
#include "engine/world/room.h"
#include "tests/library/builtin_call_support.h"
#include "tests/library/layer_room_fixture.h"

namespace {

using builtincall::Arg;
using builtincall::CallArgs;
using builtincall::ErrorOfArgs;

// A running room with a layer "Sky" holding a background as room data makes it: the element bears the
// layer's name and its blend is a 24-bit colour.
class BackgroundBuiltinsTest : public LayerRoomFixture {
protected:
    void SetUp() override {
        LayerRoomFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone, so without this
        // check the code below would go on with a room that may not have started.
        if (HasFatalFailure()) return;
        sky = static_cast<int32_t>(Real("layer_create", {200, "Sky"}));
        CLayer* layer = Layer_FindById(Room_GetCurrent(), sky);
        // The element is filled in by hand because layer_background_create leaves the name null,
        // and the look-up by layer name needs an element that has one.
        auto* e = Layer_TakeElementOf<CLayerBackgroundElement>();
        e->data = static_cast<CLayerBackgroundData*>(
            MemoryManager_Alloc(sizeof(CLayerBackgroundData), __FILE__, __LINE__, true));
        e->data->visible = true;
        e->data->sprite = 3;
        // The top byte is zero here, so the getter gives back the positive number 4227327. A
        // background made by script starts at 0xFFFFFFFF instead, which reads as -1.
        e->data->blend = 0x4080FF;
        e->data->alpha = 0.5f;
        e->data->xscale = e->data->yscale = 1;
        // Only the pointer is assigned, so element and layer share one text. This is the name
        // layer_background_get_id matches on, and without it fromData could not be found.
        e->name = layer->name;
        fromData = Layer_AddElement(Room_GetCurrent(), layer, e, true);
    }
    // A result of the wrong kind is reported by name, and the odd number returned for it equals no
    // expected value in these tests, so the caller's comparison fails as well. Setters go through
    // here too, since they also leave a real.
    static double Real(const char* name, std::initializer_list<Arg> args) {
        builtincall::Owned result = CallArgs(name, args);
        EXPECT_EQ(result.v.Kind(), VALUE_REAL) << name;
        return result.v.Kind() == VALUE_REAL ? result.v.real : -12345.678;
    }

    int32_t sky = -1;
    int32_t fromData = -1;

private:
};

// The layer is named "sky" although it was created as "Sky", so the call also covers the
// letter-case rule. Sprite 12 is passed on to the new element, and the remaining rows are values
// the built-in chose itself.
TEST_F(BackgroundBuiltinsTest, CreatedBackgroundDefaults) {
    const int32_t id = static_cast<int32_t>(Real("layer_background_create", {"sky", 12}));
    ASSERT_GE(id, 0);
    const struct {
        const char* getter;
        double value;
    } rows[] = {
        {"layer_background_get_visible", 1}, {"layer_background_get_sprite", 12},
        {"layer_background_get_htiled", 0},  {"layer_background_get_vtiled", 0},
        {"layer_background_get_stretch", 0}, {"layer_background_get_xscale", 1},
        {"layer_background_get_yscale", 1},  {"layer_background_get_blend", -1}, // 0xFFFFFFFF read as signed
        {"layer_background_get_alpha", 1},   {"layer_background_get_index", 0},
        {"layer_background_get_speed", 1},
    };
    for (const auto& row : rows) EXPECT_EQ(Real(row.getter, {id}), row.value) << row.getter;
    EXPECT_EQ(Real("layer_background_get_blend", {fromData}), 0x4080FF);
    // The element is fetched straight from the room to reach the name, the foreground flag and the
    // speed type, for which the rows above have no getter. The null name is what later keeps such
    // a background out of layer_background_get_id.
    auto* e = static_cast<CLayerBackgroundElement*>(Layer_FindElement(Room_GetCurrent(), id, nullptr));
    EXPECT_EQ(e->name, nullptr);
    EXPECT_FALSE(e->data->foreground);
    EXPECT_EQ(e->data->speedType, 0);
    // An unknown layer name raises an error here, whereas layer_background_get_id and
    // layer_background_exists answer the same mistake with -1 and 0.
    EXPECT_EQ(ErrorOfArgs("layer_background_create", {"nowhere", 1}),
              "layer_background_create() - could not find specified layer in current room");
}

TEST_F(BackgroundBuiltinsTest, SettersAndGetters) {
    const struct {
        const char* setter;
        const char* getter;
        // The two differ in one row: 4294967295 sets all 32 bits of the blend, and the getter
        // reads those bits as signed, giving -1. 0x123456 stays below the sign bit and comes back
        // unchanged.
        double value, readBack;
    } rows[] = {
        {"layer_background_visible", "layer_background_get_visible", 0, 0},
        {"layer_background_htiled", "layer_background_get_htiled", 1, 1},
        {"layer_background_vtiled", "layer_background_get_vtiled", 1, 1},
        {"layer_background_stretch", "layer_background_get_stretch", 1, 1},
        {"layer_background_xscale", "layer_background_get_xscale", 2.5, 2.5},
        {"layer_background_yscale", "layer_background_get_yscale", -0.25, -0.25},
        {"layer_background_blend", "layer_background_get_blend", 0x123456, 0x123456},
        {"layer_background_blend", "layer_background_get_blend", 4294967295.0, -1},
        {"layer_background_alpha", "layer_background_get_alpha", 0.75, 0.75},
        {"layer_background_index", "layer_background_get_index", 7.5, 7.5},
        {"layer_background_speed", "layer_background_get_speed", -2, -2},
        {"layer_background_sprite", "layer_background_get_sprite", 44, 44},   // not checked
        {"layer_background_change", "layer_background_get_sprite", 45, 45},   // a second name
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.setter);
        // A setter that worked leaves -1, and so does one whose element is missing, so the result
        // says nothing about success. The getter on the next line is the real check. The rows
        // share one element, and each is read back before the next row writes.
        EXPECT_EQ(Real(row.setter, {fromData, row.value}), -1);
        EXPECT_EQ(Real(row.getter, {fromData}), row.readBack);
    }
    EXPECT_EQ(ErrorOfArgs("layer_background_alpha", {fromData}), "layer_background_alpha() - wrong number of arguments");
    EXPECT_EQ(ErrorOfArgs("layer_background_get_alpha", {}),
              "layer_background_get_alpha() - wrong number of arguments");
}

// A missing element, or one of another kind, gives each getter its own default.
TEST_F(BackgroundBuiltinsTest, GettersOfMissingBackgrounds) {
    // Creating a background and destroying it at once gives an id that was valid a moment ago and
    // now leads to nothing. Despite the variable's name, no tilemap is involved.
    const int32_t tilemapLike = static_cast<int32_t>(Real("layer_background_create", {sky, 1}));
    Real("layer_background_destroy", {tilemapLike});
    const struct {
        const char* getter;
        double value;
    } rows[] = {
        {"layer_background_get_visible", 1}, {"layer_background_get_sprite", -1},
        {"layer_background_get_htiled", 0},  {"layer_background_get_vtiled", 0},
        {"layer_background_get_stretch", 0}, {"layer_background_get_xscale", 1},
        {"layer_background_get_yscale", 1},  {"layer_background_get_blend", 0},
        {"layer_background_get_alpha", 0},   {"layer_background_get_index", -1},
        {"layer_background_get_speed", 0},
    };
    // The defaults are not uniform: a missing background reads as visible with scale 1, just like
    // a fresh one, but with sprite -1 and alpha 0. The stale id and the negative id must both end
    // in the same default.
    for (const auto& row : rows) {
        EXPECT_EQ(Real(row.getter, {tilemapLike}), row.value) << row.getter;
        EXPECT_EQ(Real(row.getter, {-5}), row.value) << row.getter;
    }
    // A setter on a missing element changes nothing and keeps its preset.
    EXPECT_EQ(Real("layer_background_visible", {-5, 0}), -1);
}

TEST_F(BackgroundBuiltinsTest, FoundByTheLayersNameAndByLayer) {
    // Sky now holds two backgrounds, one bearing the layer's name and one without a name. Both
    // look-ups below must pick the named one, whatever the order of the elements.
    const int32_t made = static_cast<int32_t>(Real("layer_background_create", {sky, 2}));
    EXPECT_EQ(Real("layer_background_get_id", {"SKY"}), fromData);
    EXPECT_EQ(Real("layer_background_get_id", {sky}), fromData);
    const int32_t other = static_cast<int32_t>(Real("layer_create", {10, "Other"}));
    Real("layer_background_create", {other, 2});
    EXPECT_EQ(Real("layer_background_get_id", {other}), -1); // a made background has no name
    EXPECT_EQ(Real("layer_background_get_id", {"missing"}), -1);

    EXPECT_EQ(Real("layer_background_exists", {"Sky", made}), 1);
    EXPECT_EQ(Real("layer_background_exists", {"Sky", fromData}), 1);
    // The element exists, but on Sky. The built-in asks whether it is on the given layer, so the
    // answer for the other layer is 0.
    EXPECT_EQ(Real("layer_background_exists", {other, made}), 0);
    EXPECT_EQ(Real("layer_background_exists", {"missing", made}), 0);
}

TEST_F(BackgroundBuiltinsTest, DestroyRemovesElementsOfAnyKind) {
    Real("layer_background_destroy", {fromData});
    EXPECT_EQ(Layer_FindElement(Room_GetCurrent(), fromData, nullptr), nullptr);
    EXPECT_NE(Layer_FindById(Room_GetCurrent(), sky), nullptr); // not an automatic layer

    // An instance element goes; the instance stays, off its layer.
    const int32_t object = Object_Add();
    // The object is registered with the world, -1 standing for no parent, before an instance of it
    // is created.
    World_AddObject(object, -1);
    CInstance* instance = Command_InstanceCreateDepth(object, 0, 0, 0);
    ASSERT_NE(instance, nullptr);
    Real("layer_add_instance", {sky, instance->id});
    // The layer is reached through the id stored in the instance rather than through sky, so this
    // also shows that adding the instance recorded a layer that exists in the room.
    CLayer* layer = Layer_FindById(Room_GetCurrent(), instance->layerId);
    ASSERT_NE(layer, nullptr);
    // The start value -1 survives the walk if no instance element is found, and the assertion
    // after it then stops the test before a meaningless id is destroyed.
    int32_t elementId = -1;
    for (CLayerElement* e = layer->elements.first; e; e = e->next)
        if (e->kind == kLayerElementInstance) elementId = e->id;
    ASSERT_GE(elementId, 0);
    const int32_t instanceId = instance->id;
    Real("layer_background_destroy", {elementId});
    EXPECT_EQ(Layer_FindElement(Room_GetCurrent(), elementId, nullptr), nullptr);
    EXPECT_NE(CInstance_Find(instanceId), nullptr);
    // Destroying the element has to clear this flag too. Otherwise the instance would still count
    // as being on a layer that no longer has an element for it.
    EXPECT_FALSE(instance->flags & kInstanceFlagOnLayer);
}

} // namespace
