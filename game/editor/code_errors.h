// The error panel record CodeErrors (script file script_ide_code_updating): the shared blinking colour,
// the error icon, and the panel that lists the compile errors while the pointer rests on the icon.
//
// Main thread only.
#pragma once

#include "game/lang/lang_script.h"

namespace editor {

LANG_SCRIPT(twc_Script_CodeErrors);
LANG_SCRIPT(twc_Script_CodeErrors_Update);
LANG_SCRIPT(twc_Script_CodeErrors_Draw);

} // namespace editor
