#include "game/editor/code_typer.h"

#include "engine/core/code/script_helpers.h"

namespace editor {

LANG_SCRIPT(twc_Script_Typer) {
    ScriptEntry s("twc_Script_Typer", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_Typer_Update) {
    ScriptEntry s("twc_Script_Typer_Update", self, other, result, argc, args);
    return s.Return();
}

LANG_SCRIPT(twc_Script_Typer_Release) {
    ScriptEntry s("twc_Script_Typer_Release", self, other, result, argc, args);
    return s.Return();
}

} // namespace editor
