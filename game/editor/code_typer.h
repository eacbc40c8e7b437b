// The key auto-repeat record Typer (script file script_ide_code_updating): whether the held key acts
// on this step, and which key it is.
//
// Main thread only.
#pragma once

#include "game/lang/lang_script.h"

namespace editor {

LANG_SCRIPT(twc_Script_Typer);
LANG_SCRIPT(twc_Script_Typer_Update);
LANG_SCRIPT(twc_Script_Typer_Release);

} // namespace editor
