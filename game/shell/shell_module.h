// The game shell's share of the compiled game: the events and methods of the controller, the program
// runner, the IDE and its tabs other than the code editor, the console window, the fade-out and the
// closing screen.
#pragma once

#include <cstdint>

#include "game/lang/lang_module.h"

namespace shell {

// The shell's scripts; `count` receives their number.
const lang::ModuleScript* ModuleScripts(int32_t* count);

} // namespace shell
