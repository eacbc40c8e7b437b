// The caret and selection record Cursor (script file script_ide_code_cursor): blink, clamping to the
// page, moves with wrapping at line ends and token jumps along a line.
//
// Main thread only.
#pragma once

#include "game/lang/lang_script.h"

namespace editor {

LANG_SCRIPT(twc_Script_Cursor);
LANG_SCRIPT(twc_Script_Cursor_Animate);
LANG_SCRIPT(twc_Script_Cursor_Clamp);
LANG_SCRIPT(twc_Script_Cursor_RowMax);
LANG_SCRIPT(twc_Script_Cursor_PageEnd);
LANG_SCRIPT(twc_Script_Cursor_SelectReset);
LANG_SCRIPT(twc_Script_Cursor_Move);
LANG_SCRIPT(twc_Script_Cursor_Jump);
LANG_SCRIPT(twc_GlobalScript_script_ide_code_cursor);

} // namespace editor
