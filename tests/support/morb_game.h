// M-ORB's game for tests, fuzz targets and benchmarks: its scripts started headless on the data file
// the build writes from its manifest (MORB_DATA_FILE, set by the game library's build).
#pragma once

#include <cstring>
#include <string>

#include "engine/app/game_data_file.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/code/scripts.h"
#include "game/game_code.h"
#include "game/game_start.h"

inline bool MorbGame_Start(std::string* error) { return Game_StartFile(MORB_DATA_FILE, error); }

// Frees what a start of the game's scripts made (by any of the Game_Start functions): the scripts, the
// game data, the game's link and the built-in table.
inline void MorbGame_Free() {
    Script_Free();
    GameData_Free();
    GameCodeLink_SetFillFunction(nullptr);
    Code_Function_FreeAll();
}

// The entry of the compiled game's script table with that name, or null; a test may swap its function
// for the length of a run (and must put it back).
inline ScriptTableEntry* MorbGame_ScriptEntry(const char* name) {
    GameCodeLink link{};
    Game_FillCodeLink(&link);
    for (int32_t i = 0; i < link.scriptCount; ++i)
        if (std::strcmp(link.scriptTable[i].name, name) == 0) return &link.scriptTable[i];
    return nullptr;
}
