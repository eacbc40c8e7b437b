// The compiled game: the link record through which the engine finds the game's compiled scripts
// (engine/core/code/game_code_link.h), assembled from the game's areas (the language scripts, game/lang/,
// the console hardware, game/console/, the code editor, game/editor/, and
// the shell, game/shell/), and the description of what the game data must hold for this compiled code: its
// variable slots, code entries, script records and global scripts, in order. The game data itself is
// written from game/assets/morb.manifest.json; the loader checks its names against the link, and the
// game's data tests check the rest (script and constructor marks, initialiser order) against this
// description.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/code/game_code_link.h"

// The compiled game's fill routine (install it with GameCodeLink_SetFillFunction).
GameCodeLink* Game_FillCodeLink(GameCodeLink* link);

// What the game data lists for the compiled code.
struct GameScriptRecord {
    const char* name;   // the script's name (its code name)
    uint32_t codeIndex; // its position in the script table; kScriptConstructorBit for constructors
};
struct GameDataOutline {
    std::vector<const char*> variables; // instance slot k = variables[k]
    std::vector<const char*> codeNames; // position = code index
    std::vector<GameScriptRecord> scripts;
    std::vector<uint32_t> globalScripts; // code indices of the script-file initialisers, in run order
};
const GameDataOutline& Game_DataOutline();
