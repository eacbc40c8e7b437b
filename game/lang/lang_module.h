// The language scripts' share of the compiled game: their compiled functions (the script-table
// entries), which of them are scripts of the game data (with the constructor mark for Token and
// Scanner), the script-file initialisers in the order they run at start-up, and their variable and
// function references (game/lang/lang_names.h).
#pragma once

#include <cstdint>

#include "engine/core/code/scripts.h"

namespace lang {

struct ModuleScript {
    ScriptTableEntry entry; // compiled function (entry.name is also its code name)
    bool script;            // a script record of the game data names it
    bool constructor;       // usable with new
    bool initialiser;       // a script-file initialiser (global script), run once at start-up
};

// The language scripts, initialisers in start-up order among them; `count` receives their number.
const ModuleScript* ModuleScripts(int32_t* count);

} // namespace lang
