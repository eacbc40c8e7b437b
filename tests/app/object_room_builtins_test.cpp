// The object and room built-ins of the resource family over a small loaded game
// (tests/app/game_family_world.h): object queries and setters, parent changes with the handlers and
// event lists they rebuild (also when refused), adding and deleting objects, and the room records.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>
#include <vector>

#include "engine/core/instance.h"
#include "engine/core/script_array.h"
#include "engine/world/instance_commands.h"
#include "engine/world/object_event_lists.h"
#include "engine/world/object_table.h"
#include "engine/world/room.h"
#include "engine/world/room_names.h"
#include "tests/app/game_family_world.h"
#include "tests/support/error_of.h"
#include "tests/support/script_calls.h"

namespace {

using namespace game_family;

// Runs the built-ins by name through Call on a small loaded game and checks both what they return
// and what they leave in the object and room records. Tests that need event lists or live
// instances call Start first, while the plain queries, setters and room records work on the loaded
// data alone. Each test keeps changing the same game as it goes, so later checks rest on earlier
// calls and the order of the steps matters. Indexes 99 and 9 stand for an object and a room that
// do not exist.
class ObjectRoomBuiltins : public GameFamilyWorld {};

// Hands back the object indexes registered for one event. The tests compare the whole vector, so
// order and duplicates count as well as membership.
std::vector<int32_t> Listed(int32_t type, int32_t subtype) { return ObjectLists_Get(type, subtype); }

// Covers the answer for a missing object as well as a loaded one: -1 for sprite and parent, 0 for
// the yes-or-no queries. Ancestry is strict and runs upwards only, so kGrand is not its own
// ancestor and kBase does not descend from kChild.
TEST_F(ObjectRoomBuiltins, ObjectQueries) {
    const struct {
        const char* name;
        std::vector<double> args;
        double expected;
    } rows[] = {
        {"object_exists", {kGrand}, 1},         {"object_exists", {99}, 0},
        {"object_get_sprite", {kBase}, 0},      {"object_get_sprite", {kChild}, -1},
        {"object_get_sprite", {99}, -1},        {"object_get_mask", {kBase}, -1},
        {"object_get_parent", {kGrand}, kChild}, {"object_get_parent", {kBase}, -1},
        {"object_get_parent", {99}, -1},        {"object_get_visible", {kBase}, 1},
        {"object_get_visible", {99}, 0},        {"object_get_solid", {kBase}, 0},
        {"object_get_persistent", {kBase}, 0},  {"object_get_physics", {kBase}, 0},
        {"object_is_ancestor", {kGrand, kBase}, 1}, {"object_is_ancestor", {kGrand, kChild}, 1},
        {"object_is_ancestor", {kGrand, kGrand}, 0}, {"object_is_ancestor", {kBase, kChild}, 0},
        {"object_is_ancestor", {99, kBase}, 0}, {"object_is_ancestor", {kGrand, -1}, 0},
    };
    for (const auto& row : rows) {
        std::vector<ScriptValue> values(row.args.begin(), row.args.end());
        // The argument count is fixed in the braces of each call, so the row's size picks the
        // form. A row with three arguments would silently lose its third.
        ScriptValue out = row.args.size() == 1 ? Call(row.name, {values[0]}) : Call(row.name, {values[0], values[1]});
        EXPECT_EQ(out.Real(), row.expected) << row.name << "(" << row.args[0] << ")";
    }
    EXPECT_STREQ(Call("object_get_name", {kChild}).Text(), "obj_child");
    EXPECT_STREQ(Call("object_name", {99}).Text(), "<undefined>");
}

TEST_F(ObjectRoomBuiltins, ObjectSettersStoreUncheckedAndIgnoreMissingObjects) {
    const struct {
        const char* setter;
        const char* getter;
        double value, expected;
    } rows[] = {
        {"object_set_sprite", "object_get_sprite", 42, 42}, {"object_set_mask", "object_get_mask", -7, -7},
        {"object_set_solid", "object_get_solid", 1, 1},      {"object_set_visible", "object_get_visible", 0, 0},
        {"object_set_persistent", "object_get_persistent", 1, 1},
    };
    for (const auto& row : rows) {
        Call(row.setter, {kChild, row.value});
        // Reading back through the getter shows that the value is kept as given: sprite 42 and
        // mask -7 return unchanged.
        EXPECT_EQ(Call(row.getter, {kChild}).Real(), row.expected) << row.setter;
        EXPECT_EQ(ErrorOf([&] { Call(row.setter, {99, row.value}); }), "<no error>") << row.setter;
    }
    EXPECT_EQ(Call("object_get_solid", {kBase}).Real(), 0); // only the object named changes
}

// obj_child (parent obj_base) and obj_grand (its child) inherit obj_base's create and destroy handlers.
TEST_F(ObjectRoomBuiltins, ParentChangesRebuildHandlersAndEventListsBothWays) {
    using V = std::vector<int32_t>;
    Start(); // builds the event lists
    // An assertion rather than an expectation, because the later list checks mean nothing unless
    // all four objects start out with this event.
    ASSERT_EQ(Listed(0, 0), (V{kBase, kChild, kGrand, kOther}));

    // A cycle is refused: obj_child keeps its parent index but only its own handlers; obj_grand inherits
    // through it from obj_base still; the lists say so.
    EXPECT_EQ(ErrorOf([] { Call("object_set_parent", {kChild, kGrand}); }), "Creating a cycle in the parent relation.");
    EXPECT_EQ(Call("object_get_parent", {kChild}).Real(), kBase);
    const CObjectResource* child = Object_Find(kChild);
    // Both pointers are taken once and used again after further parent changes, so the test also
    // relies on a rebuild leaving the resources at the same address.
    const CObjectResource* grand = Object_Find(kGrand);
    EXPECT_EQ(child->GetEvent(0, 0), nullptr);
    EXPECT_NE(child->GetEvent(3, 0), nullptr);
    EXPECT_EQ(Listed(0, 0), (V{kBase, kGrand, kOther}));
    // kGrand is here only through kChild's own handler, which the refused change leaves in place.
    EXPECT_EQ(Listed(3, 0), (V{kChild, kGrand}));

    // A missing parent likewise.
    EXPECT_EQ(ErrorOf([] { Call("object_set_parent", {kChild, 99}); }), "Setting a non-existing parent.");
    EXPECT_EQ(Call("object_get_parent", {kChild}).Real(), kBase);

    // A new parent: the object and its descendants answer with the new ancestors' handlers.
    Call("object_set_parent", {kChild, kOther});
    EXPECT_EQ(Call("object_get_parent", {kChild}).Real(), kOther);
    EXPECT_EQ(Listed(0, 0), (V{kBase, kChild, kGrand, kOther}));
    // kOther brings no handler for this event, so kChild and kGrand drop out once their chain no
    // longer reaches kBase.
    EXPECT_EQ(Listed(1, 0), (V{kBase}));
    EXPECT_EQ(grand->GetEvent(1, 0), nullptr);
    // Compares pointers: the inherited handler is the very one kOther owns, not an equal copy.
    EXPECT_EQ(grand->GetEvent(0, 0), Object_Find(kOther)->GetOwnEvent(0, 0));
    EXPECT_EQ(Call("object_is_ancestor", {kGrand, kOther}).Real(), 1);
    // Instances made from now on count under the new ancestor.
    Command_InstanceCreateDepth(kGrand, 0, 0, 0);
    // The new kGrand instance counts for kOther by way of kChild, which makes two together with
    // the one already there.
    EXPECT_EQ(Call("instance_number", {kOther}).Real(), 2);

    // No parent: own handlers only.
    Call("object_set_parent", {kChild, -1});
    EXPECT_EQ(Call("object_get_parent", {kChild}).Real(), -1);
    // kGrand leaves the list too, since its chain now ends at kChild, which has no handler of its
    // own for this event.
    EXPECT_EQ(Listed(0, 0), (V{kBase, kOther}));
    // The same index as parent changes nothing.
    Call("object_set_parent", {kGrand, kGrand});
    EXPECT_EQ(Call("object_get_parent", {kGrand}).Real(), kChild);
}

TEST_F(ObjectRoomBuiltins, ObjectsAddedDeletedAndEventsCleared) {
    Start();
    const int32_t added = Call("object_add", {}).Int();
    // The new object takes the last index, so g_ObjectNumber has already grown by the time the
    // call returns.
    EXPECT_EQ(added, g_ObjectNumber - 1);
    EXPECT_EQ(Call("object_exists", {added}).Real(), 1);
    EXPECT_EQ(std::string(Call("object_get_name", {added}).Text()), "__PLInternalObject__" + std::to_string(added));

    EXPECT_EQ(ErrorOf([] { Call("object_delete", {99}); }), "Trying to delete non-existing object.");
    // Fetched before the deletion, so that the instance can be examined once its object no longer
    // exists.
    CInstance* other = First(kOther);
    EXPECT_EQ(Call("object_delete", {kOther}).Real(), 1);
    EXPECT_EQ(Call("object_exists", {kOther}).Real(), 0);
    // Its instance still refers to the object's resource, which lives on.
    ASSERT_NE(other->objectResource, nullptr);
    EXPECT_EQ(other->objectResource->name, "obj_other");
    // Runs the game on with an instance whose object is gone; the check is that stepping gets
    // through it.
    driver.Step(2);

    // Clearing a handler's actions keeps it listed; nothing for inherited or missing handlers.
    Call("object_event_clear", {kChild, 3, 0});
    Call("object_event_clear", {kChild, 0, 0});
    Call("object_event_clear", {99, 0, 0});
    // kGrand stays listed as well, because it inherits the cleared handler from kChild.
    EXPECT_EQ(Listed(3, 0), (std::vector<int32_t>{kChild, kGrand}));
    EXPECT_EQ(Call("object_event_add", {kChild, 0, 0, 0}).Kind(), VALUE_UNDEFINED);
}

TEST_F(ObjectRoomBuiltins, RoomRecords) {
    EXPECT_EQ(Call("room_exists", {kSecondRoom}).Real(), 1);
    EXPECT_EQ(Call("room_exists", {9}).Real(), 0);
    EXPECT_STREQ(Call("room_get_name", {kSecondRoom}).Text(), "rm_second");
    EXPECT_STREQ(Call("room_get_name", {9}).Text(), "<undefined>");

    // The same calls go to a real room and to the missing room 9, where they must pass without
    // effect or error.
    for (int32_t room : {kSecondRoom, 9}) {
        Call("room_set_width", {room, 300});
        Call("room_set_height", {room, 200});
        Call("room_set_caption", {room, "Hello"});
        Call("room_set_persistent", {room, 1});
        Call("room_set_background_colour", {room, 0x123456, 0});
        Call("room_set_view_enabled", {room, 1});
        Call("room_set_viewport", {room, 2, 1, 10, 20, 30, 40});
        // Sets the camera of view 3 only. View 2 therefore keeps camera -1, and view 3 keeps its
        // default port of 640 by 480, as the table below expects.
        Call("room_set_camera", {room, 3, 7});
    }
    Call("room_set_background_color", {kMainRoom, 0xABCDEF, 1});
    const CRoom* second = Room_Data(kSecondRoom);
    EXPECT_EQ(second->width, 300);
    EXPECT_EQ(second->height, 200);
    EXPECT_EQ(second->caption, "Hello");
    EXPECT_TRUE(second->persistent);
    EXPECT_EQ(second->colour, 0x123456);
    EXPECT_FALSE(second->showColour);
    EXPECT_TRUE(second->enableViews);
    EXPECT_EQ(Room_Data(kMainRoom)->colour, 0xABCDEF);

    const struct {
        double room, view;
        std::vector<double> port;
        double camera;
    } views[] = {
        {kSecondRoom, 2, {1, 10, 20, 30, 40}, -1},
        {kSecondRoom, 3, {0, 0, 0, 640, 480}, 7},
        {kSecondRoom, 8, {0, 0, 0, 0, 0}, -1},
        {kSecondRoom, -1, {0, 0, 0, 0, 0}, -1},
        {9, 0, {0, 0, 0, 0, 0}, -1},
    };
    // Views 8 and -1 and the missing room all give five zeros and camera -1, which differs from an
    // untouched view with its 640 by 480 port.
    for (const auto& v : views) {
        const ScriptValue port = Call("room_get_viewport", {v.room, v.view});
        std::vector<double> got;
        // Goes by the length of the returned array, so an array with too few or too many items
        // fails the comparison.
        for (int32_t i = 0; i < scriptcall::Length(port); ++i)
            got.push_back(RValue_ToReal(Array_GetItem(RValue_GetArray(&port.Raw()), i)));
        EXPECT_EQ(got, v.port) << v.room << " " << v.view;
        EXPECT_EQ(Call("room_get_camera", {v.room, v.view}).Real(), v.camera) << v.room << " " << v.view;
    }

    const int32_t added = Call("room_add", {}).Int();
    EXPECT_STREQ(Room_Name(added), ("__newroom" + std::to_string(added)).c_str());
    EXPECT_EQ(Call("room_duplicate", {9}).Real(), -1);
    const int32_t copy = Call("room_duplicate", {kSecondRoom}).Int();
    EXPECT_EQ(Room_Data(copy)->width, 300);
    // The first argument is the room written to. A missing one raises an error here, whereas
    // room_duplicate answers -1 for a missing source.
    EXPECT_EQ(ErrorOf([] { Call("room_assign", {9, kMainRoom}); }), "Error assigning a room.");
    Call("room_assign", {added, kSecondRoom});
    EXPECT_EQ(Room_Data(added)->caption, "Hello");

    EXPECT_EQ(Call("room_instance_add", {9, 0, 0, kOther}).Real(), -1);
    const int32_t id = Call("room_instance_add", {kSecondRoom, 5.9, 6, kOther}).Int();
    EXPECT_GT(id, 100000);
    ASSERT_EQ(Room_Data(kSecondRoom)->instances.size(), 1u);
    // The fraction is cut off, not rounded: 5.9 is stored as 5.
    EXPECT_EQ(Room_Data(kSecondRoom)->instances[0].x, 5);
    // Positions beyond the integers (and NaN) give the integer indefinite value.
    Call("room_instance_add", {kSecondRoom, 1e30, std::nan(""), kOther});
    ASSERT_EQ(Room_Data(kSecondRoom)->instances.size(), 2u);
    EXPECT_EQ(Room_Data(kSecondRoom)->instances[1].x, INT32_MIN);
    EXPECT_EQ(Room_Data(kSecondRoom)->instances[1].y, INT32_MIN);
    Call("room_instance_clear", {kSecondRoom});
    EXPECT_EQ(Room_Data(kSecondRoom)->instances.size(), 2u);

    // The record's instance is made when the room starts.
    Start();
    Call("room_goto", {kSecondRoom});
    // The room change is looked for only after a step has run. The live instance then carries the
    // id that room_instance_add returned earlier.
    driver.Step();
    ASSERT_NE(CInstance_Find(id), nullptr);
    EXPECT_EQ(Instance_GetObjectIndex(CInstance_Find(id)), kOther);
}

} // namespace
