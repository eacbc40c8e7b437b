// The page tab strip (script file script_ide_code_hud): editor_code_hud_tabs draws the strip and
// handles the mouse on it, Tab makes a page the current one, TabDelete deletes an empty page.
//
// Main thread only.
#pragma once

#include "game/lang/lang_script.h"

namespace editor {

LANG_SCRIPT(twc_Script_editor_code_hud_tabs);
LANG_SCRIPT(twc_Script_Tab);
LANG_SCRIPT(twc_Script_TabDelete);
LANG_SCRIPT(twc_GlobalScript_script_ide_code_hud);

} // namespace editor
