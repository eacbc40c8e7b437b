// Starts the compiled game's scripts headless on a game data file: an empty built-in table gets the
// families the game's scripts call, the game's link is installed (game/game_code.h), the data is
// loaded and the scripts are prepared (the script-file initialisers run). The data file is M-ORB's,
// written from its manifest (game/assets/morb.manifest.json) by the game-data builder; the loader checks
// every name in it against the compiled game.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// False with the reason in `error` (when given).
bool Game_Start(const uint8_t* data, size_t size, std::string* error);
// Reads the data file first; a file that cannot be read is a failure too.
bool Game_StartFile(const std::string& path, std::string* error);
