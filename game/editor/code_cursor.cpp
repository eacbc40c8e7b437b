#include "game/editor/code_cursor.h"

#include "engine/core/code/script_helpers.h"
#include "game/editor/editor_names.h"
#include "game/lang/script_support.h"

namespace editor {

LANG_SCRIPT(twc_Script_Cursor) {
    ScriptEntry s("twc_Script_Cursor", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_Cursor_Animate) {
    ScriptEntry s("twc_Script_Cursor_Animate", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_Cursor_Clamp) {
    ScriptEntry s("twc_Script_Cursor_Clamp", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_Cursor_RowMax) {
    ScriptEntry s("twc_Script_Cursor_RowMax", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_Cursor_PageEnd) {
    ScriptEntry s("twc_Script_Cursor_PageEnd", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_Cursor_SelectReset) {
    ScriptEntry s("twc_Script_Cursor_SelectReset", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_Cursor_Move) {
    ScriptEntry s("twc_Script_Cursor_Move", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_Cursor_Jump) {
    ScriptEntry s("twc_Script_Cursor_Jump", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_GlobalScript_script_ide_code_cursor) {
    ScriptEntry s("twc_GlobalScript_script_ide_code_cursor", self, other, result, argc, args);
    lang::DefineGlobalFunction(self, v_Cursor, twc_Script_Cursor);
    return s.Return();
}

} // namespace editor
