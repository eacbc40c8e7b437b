// The motion built-ins (motion_set, motion_add, move_*, ...): their bodies by name, registered in the game family's order by Game_RegisterFunctions
// (engine/app/game_builtins.cpp).
//
// Main thread only.
#pragma once

#include <span>

#include "engine/core/code/builtin_table.h"

std::span<const BuiltinBody> MotionBuiltins_Bodies();
