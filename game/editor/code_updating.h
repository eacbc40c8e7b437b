// The initialiser of the script file script_ide_code_updating: binds the file's functions (Typer, the
// step's handlers, CodeErrors) as global function values.
//
// Main thread only.
#pragma once

#include "game/lang/lang_script.h"

namespace editor {

LANG_SCRIPT(twc_GlobalScript_script_ide_code_updating);

} // namespace editor
