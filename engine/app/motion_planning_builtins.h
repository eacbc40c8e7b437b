// The motion-planning built-ins of the game family (mp_grid_*, mp_linear_*, mp_potential_*): their
// bodies by name, registered in the family's order by Game_RegisterFunctions
// (engine/app/game_builtins.cpp). Self is the moving instance; the path forms raise "Trying to assign
// to a non-existing path." for a path that does not exist.
//
// Main thread only.
#pragma once

#include <span>

#include "engine/core/code/builtin_table.h"

std::span<const BuiltinBody> MotionPlanningBuiltins_Bodies();
