#include "game/editor/code_source.h"

#include "engine/core/code/script_helpers.h"
#include "game/editor/editor_names.h"
#include "game/lang/script_support.h"

namespace editor {

LANG_SCRIPT(twc_GlobalScript_script_code) {
    ScriptEntry s("twc_GlobalScript_script_code", self, other, result, argc, args);
    ResolveBuiltinNames();
    // (the default program: first form, until the source globals land)
    return s.Return();
}

LANG_SCRIPT(twc_Script_PageUpdateTokens) {
    ScriptEntry s("twc_Script_PageUpdateTokens", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_Line) {
    ScriptEntry s("twc_Script_Line", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_Pagify) {
    ScriptEntry s("twc_Script_Pagify", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_StringArray) {
    ScriptEntry s("twc_Script_StringArray", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_GlobalScript_script_ide_code_source) {
    ScriptEntry s("twc_GlobalScript_script_ide_code_source", self, other, result, argc, args);
    lang::DefineGlobalFunction(self, v_PageUpdateTokens, twc_Script_PageUpdateTokens);
    lang::DefineGlobalFunction(self, v_Line, twc_Script_Line);
    lang::DefineGlobalFunction(self, v_Pagify, twc_Script_Pagify);
    lang::DefineGlobalFunction(self, v_StringArray, twc_Script_StringArray);
    return s.Return();
}

} // namespace editor
