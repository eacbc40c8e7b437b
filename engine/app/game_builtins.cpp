/*
 * Registers the game's movement, collision, instance, room and related built-ins with the code
 * registry. The names and argument counts stand in one ordered table, while the function bodies
 * come from lists supplied by six other modules. Game_RegisterFunctions walks the table and joins
 * the two by name through FindBody, so the order of registration depends on the table alone and
 * not on how the modules arrange their lists.
 */
#include "engine/app/game_builtins.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <span>

#include "engine/app/collision_builtins.h"
#include "engine/app/instance_builtins.h"
#include "engine/app/motion_builtins.h"
#include "engine/app/motion_planning_builtins.h"
#include "engine/app/room_game_builtins.h"
#include "engine/app/saved_game_builtins.h"
#include "engine/core/code/builtin_table.h"

namespace {

// A built-in's name and declared argument count (-1: any number).
struct GameBuiltinSlot {
    // The key for finding the body: it must match the name in the module's list exactly, including
    // case.
    const char* name;
    int32_t argumentCount;
};

// Entries are registered from first to last, so moving one changes its place in the registration
// order. The argument count is stated here because FindBody returns only the function;
// instance_destroy and game_end use -1.
constexpr GameBuiltinSlot kOrder[] = {
    {"move_random", 2}, {"place_free", 2}, {"place_empty", 2}, {"place_meeting", 3}, {"place_snapped", 2},
    {"move_snap", 2}, {"move_towards_point", 3}, {"move_contact_solid", 2}, {"move_contact_all", 2},
    {"move_outside_solid", 2}, {"move_outside_all", 2}, {"move_bounce_solid", 1}, {"move_bounce_all", 1},
    {"move_wrap", 3}, {"motion_set", 2}, {"motion_add", 2}, {"distance_to_point", 2}, {"distance_to_object", 1},
    {"path_start", 4}, {"path_end", 0},
    {"mp_linear_step", 4}, {"mp_linear_path", 5}, {"mp_linear_step_object", 4}, {"mp_linear_path_object", 5},
    {"mp_potential_settings", 4}, {"mp_potential_step", 4}, {"mp_potential_path", 6},
    {"mp_potential_step_object", 4}, {"mp_potential_path_object", 6},
    {"mp_grid_create", 6}, {"mp_grid_destroy", 1}, {"mp_grid_clear_all", 1}, {"mp_grid_clear_cell", 3},
    {"mp_grid_clear_rectangle", 5}, {"mp_grid_add_cell", 3}, {"mp_grid_get_cell", 3},
    {"mp_grid_add_rectangle", 5}, {"mp_grid_add_instances", 3}, {"mp_grid_path", 7}, {"mp_grid_draw", 1},
    {"mp_grid_to_ds_grid", 1},
    {"collision_point", 5}, {"collision_point_list", 7}, {"collision_rectangle", 7},
    {"collision_rectangle_list", 9}, {"collision_circle", 6}, {"collision_circle_list", 8},
    {"collision_ellipse", 7}, {"collision_ellipse_list", 9}, {"collision_line", 7}, {"collision_line_list", 9},
    {"instance_find", 2}, {"instance_exists", 1}, {"instance_number", 1}, {"instance_position", 3},
    {"instance_position_list", 4}, {"instance_nearest", 3}, {"instance_furthest", 3}, {"instance_place", 3},
    {"instance_place_list", 5}, {"instance_create_depth", 4}, {"instance_create_layer", 4}, {"instance_copy", 1},
    {"instance_change", 2}, {"instance_destroy", -1},
    {"position_empty", 2}, {"position_meeting", 3}, {"position_destroy", 2}, {"position_change", 4},
    {"instance_id_get", 1}, {"instance_deactivate_all", 1}, {"instance_deactivate_object", 1},
    {"instance_deactivate_region", 6}, {"instance_activate_all", 0}, {"instance_activate_object", 1},
    {"instance_activate_region", 5},
    {"room_goto", 1}, {"room_goto_previous", 0}, {"room_goto_next", 0}, {"room_previous", 1}, {"room_next", 1},
    {"room_restart", 0}, {"game_end", -1}, {"game_restart", 0}, {"game_load", 1}, {"game_save", 1},
    {"game_save_buffer", 1}, {"game_load_buffer", 1}, {"transition_define", 2}, {"transition_exists", 1},
    {"sleep", 1}, {"scheduler_resolution_set", 1}, {"scheduler_resolution_get", 0},
    {"point_in_rectangle", 6}, {"point_in_triangle", 8}, {"point_in_circle", 5}, {"rectangle_in_rectangle", 8},
    {"rectangle_in_triangle", 10}, {"rectangle_in_circle", 7},
};
// Stops the build when an entry is added or dropped by accident; a deliberate change has to update
// this number too.
static_assert(std::size(kOrder) == 99);

// Searches the lists in the order given and returns the first match, so a name present in two
// modules resolves to the earlier one, for example collision before motion. The scan is linear and
// runs once for each table entry.
BuiltinFunctionPtr FindBody(const char* name) {
    const std::span<const BuiltinBody> sources[] = {CollisionBuiltins_Bodies(), MotionBuiltins_Bodies(),
                                                    MotionPlanningBuiltins_Bodies(), InstanceBuiltins_Bodies(),
                                                    RoomGameBuiltins_Bodies(), SavedGameBuiltins_Bodies()};
    for (std::span<const BuiltinBody> bodies : sources)
        for (const BuiltinBody& body : bodies)
            if (std::strcmp(body.name, name) == 0) return body.function;
    // Every name of the order has a body in one of the files above; a name without one is a build fault.
    std::fprintf(stderr, "game built-in %s has no body\n", name);
    // Ending the process here means that no built-in is ever registered with a missing function.
    std::abort();
}

} // namespace

// A body that a module supplies but the table does not name is not registered here, so a new
// built-in needs both a body in one of the lists and an entry in kOrder. For move_wrap, the call
// passes the name, the body found under it and the count 3.
void Game_RegisterFunctions() {
    for (const GameBuiltinSlot& slot : kOrder) Code_Function_Add(slot.name, FindBody(slot.name), slot.argumentCount);
}
