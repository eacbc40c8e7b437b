// Typing, rescanning and the background syntax check (script file script_ide_code_updating). Each runs
// with the code editor instance as self and reads and writes its fields (page, tokens, scanner,
// compiler, cursor, typer, syntaxCheck, syntaxCheckWait) by name; none takes arguments or returns a
// value.
//
//   editor_code_scan    the compile-error list emptied, the caret clamped into the page, the caret's row
//                       (only that row) scanned again into tokens[row] with comments kept and the row as
//                       the scanner's line, syntaxCheck = 0
//   editor_code_write   on a step on which typer.press is set and Control is not held (left or right
//                       Control down live, keyboard_check_direct 162 / 163, without right Alt, 165):
//                       keyboard_lastchar, when it is a character of code 32 to 127, goes into the
//                       caret's row in front of the caret, the caret moves past it, the row is rescanned
//                       and the selection collapses onto the caret; any other character is dropped. In
//                       both cases keyboard_lastchar becomes "". With Control held it is left alone.
//   editor_code_syntax  syntaxCheck + 1; a key going down this step (any key, Shift and Control too)
//                       rescans as editor_code_scan does; on the step on which syntaxCheck equals
//                       syntaxCheckWait and no key is held, the page's token arrays are compiled once
//                       (the compiler's errors go to the list) and the compiler is cleared
//   editor_code_other   nothing (an empty hook of the editor's step)
//
// Main thread only.
#pragma once

#include "game/lang/lang_script.h"

namespace editor {

LANG_SCRIPT(twc_Script_editor_code_write);
LANG_SCRIPT(twc_Script_editor_code_scan);
LANG_SCRIPT(twc_Script_editor_code_syntax);
LANG_SCRIPT(twc_Script_editor_code_other);

} // namespace editor
