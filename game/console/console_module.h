// The console hardware's share of the compiled game: its compiled functions (script-table entries),
// all scripts of the game data, and its script-file initialiser.
#pragma once

#include <cstdint>

#include "game/lang/lang_module.h"

namespace console {

// The console hardware's scripts, the initialiser among them; `count` receives their number.
const lang::ModuleScript* ModuleScripts(int32_t* count);

} // namespace console
