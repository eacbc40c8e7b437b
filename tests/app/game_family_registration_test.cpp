// The game family's registration (its 99 built-ins in their fixed order with their counts, the
// bodies of the instance, room and game built-ins in place, the stand-ins naming themselves) and the
// room and game built-ins.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/game_builtins.h"
#include "engine/app/scheduler_resolution.h"
#include "engine/core/code/builtin_table.h"
#include "engine/world/frame_loop.h"
#include "engine/world/room.h"
#include "engine/world/room_names.h"
#include "tests/app/game_family_world.h"
#include "tests/support/error_of.h"

namespace {

using namespace game_family;

// Checks the game family's registration against a fixed table and then calls its built-ins by the
// index their name is found under. The first test needs no game: it empties the function table,
// registers the family and compares it entry by entry. The others use the GameFamilyWorld fixture,
// which loads a small game, and call Start() where they need live instances or a current room.
// Errors come back as text through ErrorOf. A room change is only a pending code until a frame
// step, so the tests clear it between calls.
struct Slot {
    const char* name;
    // Only instance_destroy and game_end have -1 here. It is no usable length, so code that sizes
    // an argument list from a count must clamp it first.
    int32_t count;
};

// Row i is compared with the entry at index i, so a built-in added in the middle of the family
// needs its row at the same place, or every later row fails. The test reads rows 0 to 98, so the
// table must keep at least 99.
const Slot kFamily[] = {
    {"move_random", 2}, {"place_free", 2}, {"place_empty", 2}, {"place_meeting", 3}, {"place_snapped", 2},
    {"move_snap", 2}, {"move_towards_point", 3}, {"move_contact_solid", 2}, {"move_contact_all", 2},
    {"move_outside_solid", 2}, {"move_outside_all", 2}, {"move_bounce_solid", 1}, {"move_bounce_all", 1},
    {"move_wrap", 3}, {"motion_set", 2}, {"motion_add", 2}, {"distance_to_point", 2}, {"distance_to_object", 1},
    {"path_start", 4}, {"path_end", 0}, {"mp_linear_step", 4}, {"mp_linear_path", 5}, {"mp_linear_step_object", 4},
    {"mp_linear_path_object", 5}, {"mp_potential_settings", 4}, {"mp_potential_step", 4}, {"mp_potential_path", 6},
    {"mp_potential_step_object", 4}, {"mp_potential_path_object", 6}, {"mp_grid_create", 6}, {"mp_grid_destroy", 1},
    {"mp_grid_clear_all", 1}, {"mp_grid_clear_cell", 3}, {"mp_grid_clear_rectangle", 5}, {"mp_grid_add_cell", 3},
    {"mp_grid_get_cell", 3}, {"mp_grid_add_rectangle", 5}, {"mp_grid_add_instances", 3}, {"mp_grid_path", 7},
    {"mp_grid_draw", 1}, {"mp_grid_to_ds_grid", 1}, {"collision_point", 5}, {"collision_point_list", 7},
    {"collision_rectangle", 7}, {"collision_rectangle_list", 9}, {"collision_circle", 6}, {"collision_circle_list", 8},
    {"collision_ellipse", 7}, {"collision_ellipse_list", 9}, {"collision_line", 7}, {"collision_line_list", 9},
    {"instance_find", 2}, {"instance_exists", 1}, {"instance_number", 1}, {"instance_position", 3},
    {"instance_position_list", 4}, {"instance_nearest", 3}, {"instance_furthest", 3}, {"instance_place", 3},
    {"instance_place_list", 5}, {"instance_create_depth", 4}, {"instance_create_layer", 4}, {"instance_copy", 1},
    {"instance_change", 2}, {"instance_destroy", -1}, {"position_empty", 2}, {"position_meeting", 3},
    {"position_destroy", 2}, {"position_change", 4}, {"instance_id_get", 1}, {"instance_deactivate_all", 1},
    {"instance_deactivate_object", 1}, {"instance_deactivate_region", 6}, {"instance_activate_all", 0},
    {"instance_activate_object", 1}, {"instance_activate_region", 5}, {"room_goto", 1}, {"room_goto_previous", 0},
    {"room_goto_next", 0}, {"room_previous", 1}, {"room_next", 1}, {"room_restart", 0}, {"game_end", -1},
    {"game_restart", 0}, {"game_load", 1}, {"game_save", 1}, {"game_save_buffer", 1}, {"game_load_buffer", 1},
    {"transition_define", 2}, {"transition_exists", 1}, {"sleep", 1}, {"scheduler_resolution_set", 1},
    {"scheduler_resolution_get", 0}, {"point_in_rectangle", 6}, {"point_in_triangle", 8}, {"point_in_circle", 5},
    {"rectangle_in_rectangle", 8}, {"rectangle_in_triangle", 10}, {"rectangle_in_circle", 7},
};

TEST(GameFamilyRegistration, NinetyNineBuiltinsInTheirOrderWithTheirCounts) {
    // The function table is shared by the whole process. Emptying it first puts the family's first
    // built-in at index 0 and makes the count the family's alone.
    Code_Function_FreeAll();
    Game_RegisterFunctions();
    // This check is fatal because the loop below dereferences entries 0 to 98, which a shorter
    // table would not have.
    ASSERT_EQ(Code_Function_GetCount(), 99);
    for (int32_t i = 0; i < 99; ++i) {
        const BuiltinFunction* entry = Code_Function_GetEntry(i);
        EXPECT_STREQ(entry->name, kFamily[i].name) << i;
        EXPECT_EQ(entry->argumentCount, kFamily[i].count) << entry->name;
        EXPECT_NE(entry->function, nullptr);
    }
    Code_Function_FreeAll();
}

class GameFamily : public GameFamilyWorld {};

// Every instance, room and game built-in has its body: called with zeros it may raise its own errors,
// never the stand-in's. (game_save and game_load, which would write and read a file named "0", are
// called by the saved-game tests.)
TEST_F(GameFamily, InstanceRoomAndGameBuiltinsHaveTheirBodies) {
    Start();
    const char* const kOwn[] = {
        "instance_find", "instance_exists", "instance_number", "instance_create_depth", "instance_create_layer",
        "instance_copy", "instance_change", "instance_destroy", "instance_id_get", "instance_deactivate_all",
        "instance_deactivate_object", "instance_deactivate_region", "instance_activate_all", "instance_activate_object",
        "instance_activate_region", "room_goto", "room_goto_previous", "room_goto_next", "room_previous", "room_next",
        "room_restart", "game_end", "game_restart", "game_save_buffer", "game_load_buffer", "transition_define",
        "transition_exists", "sleep", "scheduler_resolution_set", "scheduler_resolution_get"};
    for (const char* name : kOwn) {
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(name, &id)) << name;
        // The clamp turns a count of -1 into an empty list, so instance_destroy and game_end are
        // called with no arguments, while instance_deactivate_region gets six zeros.
        std::vector<ScriptValue> zeros(static_cast<size_t>(std::max(0, Code_Function_GetEntry(id)->argumentCount)), 0);
        std::vector<RValue*> pointers;
        // The pointers go straight into the elements of zeros, so that vector must not grow or be
        // destroyed before the call is over.
        for (ScriptValue& v : zeros) pointers.push_back(&v.Raw());
        // Fetched again for each name, since calls earlier in the list can destroy, change or
        // deactivate instances and a pointer kept from before them could be stale.
        CInstance* self = First(-3);
        const std::string error = ErrorOf([&] {
            ScriptValue out;
            Builtin_CallByIndex(self, self, out.Raw(), static_cast<int>(pointers.size()), id, pointers.data());
        });
        EXPECT_EQ(error.find("not available yet"), std::string::npos) << name << ": " << error;
        // Some of these calls, such as room_goto and game_restart, leave a room change pending.
        // Clearing it lets the next built-in start without one.
        Run_SetRoomChangeCode(kRoomChangeNone);
    }
    Scheduler_Release();
}

TEST_F(GameFamily, RoomChangesAndTheirErrors) {
    Start();
    // No frame is stepped between rows, so rm_main stays the current room for all of them. That is
    // why room_goto_next still gives kSecondRoom after the first row asked for that room, and why
    // room_goto_previous finds no room before it.
    const struct {
        const char* name;
        std::vector<double> args;
        const char* error;
        int code; // the room-change code afterwards, when no error was raised
    } rows[] = {
        {"room_goto", {kSecondRoom}, "<no error>", kSecondRoom},
        {"room_goto", {7}, "Unexisting room number: 7", 0},
        {"room_restart", {}, "<no error>", kMainRoom},
        {"room_goto_next", {}, "<no error>", kSecondRoom},
        {"room_goto_previous", {}, "Moving to previous room before the first room.", 0},
        {"game_restart", {}, "<no error>", kRoomChangeRestart},
    };
    for (const auto& row : rows) {
        std::vector<ScriptValue> values(row.args.begin(), row.args.end());
        std::vector<RValue*> pointers;
        for (ScriptValue& v : values) pointers.push_back(&v.Raw());
        int32_t id = -1;
        ASSERT_TRUE(Code_Function_Find(row.name, &id));
        const std::string error = ErrorOf([&] {
            ScriptValue out;
            // Self and other are null: these built-ins work on the game as a whole and need no
            // calling instance.
            Builtin_CallByIndex(nullptr, nullptr, out.Raw(), static_cast<int>(pointers.size()), id, pointers.data());
        });
        // The expected text is searched for inside the error, so the message may carry more around
        // it. A row without an error must match "<no error>".
        EXPECT_NE(error.find(row.error), std::string::npos) << row.name << ": " << error;
        if (error == "<no error>") {
            EXPECT_EQ(Run_GetRoomChangeCode(), row.code) << row.name;
        }
        Run_SetRoomChangeCode(kRoomChangeNone);
    }
    Call("room_goto", {kSecondRoom});
    // The pending change is carried out in the frame step. Afterwards rm_second is current, and as
    // it is last in the room order, room_goto_next must now raise its error.
    driver.Step();
    EXPECT_EQ(Room_GetCurrentIndex(), kSecondRoom);
    EXPECT_NE(ErrorOf([] { Call("room_goto_next", {}); }).find("Moving to next room after the last room."),
              std::string::npos);
    Run_SetRoomChangeCode(kRoomChangeNone);
}

TEST_F(GameFamily, TransitionsSleepAndTheSchedulerResolution) {
    // Start() is not called here, so these built-ins have to work before any room has been
    // entered.
    EXPECT_EQ(Call("transition_define", {"fade", 0}).Real(), -1);
    EXPECT_EQ(Call("transition_exists", {"fade"}).Real(), -1);
    EXPECT_EQ(Call("sleep", {0}).Kind(), VALUE_UNDEFINED);
    // No result is checked; the call only has to return, as a negative time must not turn into a
    // long wait.
    Call("sleep", {-5});
    // -1 is the answer while no resolution is set.
    EXPECT_EQ(Call("scheduler_resolution_get", {}).Real(), -1);
    Call("scheduler_resolution_set", {4});
    EXPECT_EQ(Call("scheduler_resolution_get", {}).Real(), 4);
    // Setting 0 drops the resolution of 4, and the getter answers -1 again as it did before the
    // first set.
    Call("scheduler_resolution_set", {0});
    EXPECT_EQ(Call("scheduler_resolution_get", {}).Real(), -1);
}

} // namespace
