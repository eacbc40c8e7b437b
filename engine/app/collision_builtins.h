// The collision and placement built-ins (collision_*, place_*, position_*, instance_place, instance_position, point_in_*, rectangle_in_*, ...): their bodies by name, registered in the game family's order by Game_RegisterFunctions
// (engine/app/game_builtins.cpp).
//
// Main thread only.
#pragma once

#include <span>

#include "engine/core/code/builtin_table.h"

std::span<const BuiltinBody> CollisionBuiltins_Bodies();
