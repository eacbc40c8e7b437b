// The room and game built-ins of the game family (room_goto, room_goto_next, room_goto_previous,
// room_restart, room_next, room_previous, game_end, game_restart, transition_define,
// transition_exists, sleep, scheduler_resolution_set, scheduler_resolution_get): their bodies by name,
// registered in the game family's order by Game_RegisterFunctions (engine/app/game_builtins.cpp).
//
// Main thread only.
#pragma once

#include <span>

#include "engine/core/code/builtin_table.h"

std::span<const BuiltinBody> RoomGameBuiltins_Bodies();
