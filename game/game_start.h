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
// Game_StartFile for a run of the language's programs that plays no sound and enters no room (the
// program runner): the sounds' data stays on disk until a sound is prepared (engine/app/
// game_data_image.h), and the rooms' layers are not read (engine/app/world_chunks.h).
bool Game_StartFileForPrograms(const std::string& path, std::string* error);
// Game_StartFile with the built-ins that `registerBuiltins` registers in place of the script families.
bool Game_StartFileRegistering(const std::string& path, std::string* error, void (*registerBuiltins)());
// Game_StartFile with every built-in family of the engine and the built-in variables registered, as
// the program registers them: for running the game's rooms, whose objects (the screen first) draw,
// keep buffers and drive the window (game/game_start_engine.cpp, so that what links only the scripts
// does not link the engine's every family).
bool Game_StartFileWithEngine(const std::string& path, std::string* error);
