// Typing, rescanning and the background syntax check (script file script_ide_code_updating):
// editor_code_write types the step's character, editor_code_scan rescans the caret's line,
// editor_code_syntax compiles the page once the player pauses, editor_code_other keeps the caret on the page.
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
