#include "game/editor/code_commands.h"

#include "engine/core/code/script_helpers.h"

namespace editor {

LANG_SCRIPT(twc_Script_editor_code_move) {
    ScriptEntry s("twc_Script_editor_code_move", self, other, result, argc, args);
    return s.Return();
}

} // namespace editor
