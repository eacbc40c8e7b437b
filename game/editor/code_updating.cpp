/*
 * Binds the script file's functions to global names, so that code which knows only a name can find
 * them. Nothing is run or constructed here; each call just stores a function value.
 */
#include "game/editor/code_updating.h"

#include "engine/core/code/script_helpers.h"
#include "game/editor/code_commands.h"
#include "game/editor/code_errors.h"
#include "game/editor/code_scroll.h"
#include "game/editor/code_typer.h"
#include "game/editor/code_typing.h"
#include "game/editor/editor_names.h"
#include "game/lang/script_support.h"

namespace editor {

LANG_SCRIPT(twc_GlobalScript_script_ide_code_updating) {
    ScriptEntry s("twc_GlobalScript_script_ide_code_updating", self, other, result, argc, args);
    // Typer, like CodeErrors below, is a constructor but is bound as the plain functions are. The
    // editor's Create event reads both through their globals for `new`, so this initialiser must
    // run before an editor instance is created.
    lang::DefineGlobalFunction(self, v_Typer, twc_Script_Typer);
    lang::DefineGlobalFunction(self, v_editor_code_move, twc_Script_editor_code_move);
    lang::DefineGlobalFunction(self, v_editor_code_write, twc_Script_editor_code_write);
    lang::DefineGlobalFunction(self, v_editor_code_scan, twc_Script_editor_code_scan);
    lang::DefineGlobalFunction(self, v_editor_code_syntax, twc_Script_editor_code_syntax);
    lang::DefineGlobalFunction(self, v_editor_code_scroll, twc_Script_editor_code_scroll);
    lang::DefineGlobalFunction(self, v_editor_code_other, twc_Script_editor_code_other);
    lang::DefineGlobalFunction(self, v_CodeErrors, twc_Script_CodeErrors);
    return s.Return();
}

} // namespace editor
