#include "game/editor/code_hud.h"

#include "engine/core/code/script_helpers.h"
#include "game/editor/editor_names.h"
#include "game/lang/script_support.h"

namespace editor {

LANG_SCRIPT(twc_Script_editor_code_hud_tabs) {
    ScriptEntry s("twc_Script_editor_code_hud_tabs", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_Tab) {
    ScriptEntry s("twc_Script_Tab", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_TabDelete) {
    ScriptEntry s("twc_Script_TabDelete", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_GlobalScript_script_ide_code_hud) {
    ScriptEntry s("twc_GlobalScript_script_ide_code_hud", self, other, result, argc, args);
    lang::DefineGlobalFunction(self, v_editor_code_hud_tabs, twc_Script_editor_code_hud_tabs);
    lang::DefineGlobalFunction(self, v_Tab, twc_Script_Tab);
    lang::DefineGlobalFunction(self, v_TabDelete, twc_Script_TabDelete);
    return s.Return();
}

} // namespace editor
