#include "game/editor/code_typing.h"

#include "engine/core/code/script_helpers.h"

namespace editor {

LANG_SCRIPT(twc_Script_editor_code_write) {
    ScriptEntry s("twc_Script_editor_code_write", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_editor_code_scan) {
    ScriptEntry s("twc_Script_editor_code_scan", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_editor_code_syntax) {
    ScriptEntry s("twc_Script_editor_code_syntax", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_editor_code_other) {
    ScriptEntry s("twc_Script_editor_code_other", self, other, result, argc, args);
    return s.Return();
}

} // namespace editor
