// The game data's string table (the texts that bytecode pushes and names by position).
//
// First form: the game data loader completes it when it reads the string table; until then there are
// no strings.
#pragma once

#include <cstdint>

// The position of the first string equal to text, or -1.
int32_t GameData_FindString(const char* text);
