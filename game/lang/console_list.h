// The console list (script file script_console): the global gCONSOLE_PRINTS, the game's log, newest
// line first, at most 128 lines, and console_print, the only way lines are added.
//
// Main thread only.
#pragma once

#include "game/lang/lang_script.h"

namespace lang {

inline constexpr int kConsoleLineLimit = 128;

// console_print(line): the line, unchanged (any value; undefined when not passed), becomes element 0;
// then the oldest lines are popped until 128 remain.
LANG_SCRIPT(twc_Script_console_print);
// The file's initialiser (self: the global object): gCONSOLE_PRINTS := [""], then console_print as a
// method value bound to self.
LANG_SCRIPT(twc_GlobalScript_script_console);

} // namespace lang
