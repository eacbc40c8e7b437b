#include "game/editor/code_errors.h"

#include "engine/core/code/script_helpers.h"

namespace editor {

LANG_SCRIPT(twc_Script_CodeErrors) {
    ScriptEntry s("twc_Script_CodeErrors", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_CodeErrors_Update) {
    ScriptEntry s("twc_Script_CodeErrors_Update", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_CodeErrors_Draw) {
    ScriptEntry s("twc_Script_CodeErrors_Draw", self, other, result, argc, args);
    return s.Return();
}

} // namespace editor
