#include "game/editor/code_scroll.h"

#include "engine/core/code/script_helpers.h"

namespace editor {

LANG_SCRIPT(twc_Script_editor_code_scroll) {
    ScriptEntry s("twc_Script_editor_code_scroll", self, other, result, argc, args);
    return s.Return();
}

} // namespace editor
