// The compiled game's link record: how the runtime finds the game's compiled scripts.
//
// The game's scripts are compiled into the program as ordinary functions. The compiled game fills one
// GameCodeLink, and the loader reads it once while it loads the game data: how many variable slots the
// compiled code expects, where its variable and function references are, where its table of compiled
// functions is and where it keeps its script call stack. While the game data loads, the loader writes
// the run-time ids of every referenced variable and function into those references; from then on the
// compiled code names variables, built-ins and scripts by id alone.
//
// Resolution happens in two phases around the reading of the game data's chunks:
//   GameCodeLink_BeginLoad   before the first chunk: variable registry reset, instance names at their
//                            slots, global names, built-in variable references, the global object;
//   GameCodeLink_Resolve     after the last chunk: final variable ids, function ids, script-table ids.
// A function reference that resolves to nothing keeps the id -1 (a call through it raises) and is named
// on the debug console ("Unable to find function %s"); an instance slot whose reference does not end
// with its slot's id makes the loader refuse the game (GameCodeLink_Resolve returns false).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/code/scripts.h"

struct ScriptStackFrame;

// NameIdRef and ScriptTableEntry are declared with the scripts (engine/core/code/scripts.h).

struct GameCodeLink {
    const void* embeddedData;       // game data compiled into the program; null: read from a file
    int32_t embeddedDataSize;       // bytes of embeddedData
    int32_t globalVariableCount;    // global variable slots the compiled code uses
    int32_t instanceVariableCount;  // instance variable slots (shared numbering with globals)
    int32_t scriptCount;            // entries of scriptTable
    NameIdRef** variableRefs;       // null-terminated; the first instanceVariableCount are the slots
    NameIdRef** functionRefs;       // null-terminated
    ScriptTableEntry* scriptTable;  // scriptCount entries; position = code index
    ScriptStackFrame** callStackHead; // the variable holding the compiled code's innermost frame
};

// Provided by the compiled game: writes the nine fields and returns the link.
using GameCodeLinkFillFn = GameCodeLink* (*)(GameCodeLink* link);

// The compiled game announces its fill routine (a program has one compiled game; tests install theirs).
void GameCodeLink_SetFillFunction(GameCodeLinkFillFn fill);

// Allocates the link, fills it through the installed fill routine and keeps it as the current link;
// the script call stack is read through the link's head variable from then on. Null when no fill
// routine is installed. An earlier link is freed first.
GameCodeLink* GameCodeLink_Load();
// The current link, or null.
GameCodeLink* GameCodeLink_Get();
// The current link's script-table entry at a code index, or null outside the table (no link, index
// negative or at/above scriptCount).
ScriptTableEntry* GameCodeLink_GetEntry(int32_t codeIndex);
// Number of script-table entries of the current link (0 without one).
int32_t GameCodeLink_GetScriptCount();
// Shutdown: frees the link; the engine's own call-stack head variable is used again.
void GameCodeLink_Free();

// Resolution before the first chunk (steps above). Nothing happens without a current link.
void GameCodeLink_BeginLoad();
// Resolution after the last chunk. Returns false and appends one line per problem to `errors` when an
// instance slot's reference did not end with its slot's id (the game data and the compiled code
// disagree on a name); a function reference that resolved to nothing stays -1 and is logged.
bool GameCodeLink_Resolve(std::string* errors);
