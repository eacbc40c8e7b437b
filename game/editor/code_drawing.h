// The code editor's views (script file script_ide_code_drawing): the error markers, the syntax-coloured
// words, the file markers and caret, the selection highlight, each drawn from the view origin.
//
// Main thread only.
#pragma once

#include "game/lang/lang_script.h"

namespace editor {

LANG_SCRIPT(twc_Script_editor_code_draw_errors);
LANG_SCRIPT(twc_Script_editor_code_draw_words);
LANG_SCRIPT(twc_Script_editor_code_draw_other);
LANG_SCRIPT(twc_Script_editor_code_draw_select);
LANG_SCRIPT(twc_Script_DrawWord);
LANG_SCRIPT(twc_GlobalScript_script_ide_code_drawing);

} // namespace editor
