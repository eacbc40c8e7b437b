// The editor's per-step mouse and command-key handler editor_code_move (script file
// script_ide_code_updating): caret placing and dragging with the mouse, the caret keys, the editing
// keys and the Ctrl commands of the clipboard and the program exchange.
//
// Main thread only.
#pragma once

#include "game/lang/lang_script.h"

namespace editor {

LANG_SCRIPT(twc_Script_editor_code_move);

} // namespace editor
