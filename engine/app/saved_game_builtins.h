// The saved-game built-ins of the game family (game_save, game_load, game_save_buffer,
// game_load_buffer): their bodies by name, registered in the game family's order by
// Game_RegisterFunctions (engine/app/game_builtins.cpp). Each gives true when it saved or queued the
// game and false otherwise (engine/app/saved_game.h).
//
// Main thread only.
#pragma once

#include <span>

#include "engine/core/code/builtin_table.h"

std::span<const BuiltinBody> SavedGameBuiltins_Bodies();
