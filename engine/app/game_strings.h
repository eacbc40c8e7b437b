// The game data's string table (the texts that bytecode pushes and names by position).
// It is read from the game data's string chunk (engine/app/game_data_file.h); empty while no game
// data is loaded.
#pragma once

#include <cstdint>

// The position of the first string equal to text, or -1.
int32_t GameData_FindString(const char* text);
