#include "game/editor/code_drawing.h"

#include "engine/core/code/script_helpers.h"
#include "game/editor/editor_names.h"
#include "game/lang/script_support.h"

namespace editor {

LANG_SCRIPT(twc_Script_editor_code_draw_errors) {
    ScriptEntry s("twc_Script_editor_code_draw_errors", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_editor_code_draw_words) {
    ScriptEntry s("twc_Script_editor_code_draw_words", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_editor_code_draw_other) {
    ScriptEntry s("twc_Script_editor_code_draw_other", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_editor_code_draw_select) {
    ScriptEntry s("twc_Script_editor_code_draw_select", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_DrawWord) {
    ScriptEntry s("twc_Script_DrawWord", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_GlobalScript_script_ide_code_drawing) {
    ScriptEntry s("twc_GlobalScript_script_ide_code_drawing", self, other, result, argc, args);
    lang::DefineGlobalFunction(self, v_editor_code_draw_errors, twc_Script_editor_code_draw_errors);
    lang::DefineGlobalFunction(self, v_editor_code_draw_words, twc_Script_editor_code_draw_words);
    lang::DefineGlobalFunction(self, v_editor_code_draw_other, twc_Script_editor_code_draw_other);
    lang::DefineGlobalFunction(self, v_editor_code_draw_select, twc_Script_editor_code_draw_select);
    lang::DefineGlobalFunction(self, v_DrawWord, twc_Script_DrawWord);
    return s.Return();
}

} // namespace editor
