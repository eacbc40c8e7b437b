// Scrolling of the code view (script file script_ide_code_updating): the mouse wheel, Page Up, Page
// Down, Home and End, and the scroll limits.
//
// Main thread only.
#pragma once

#include "game/lang/lang_script.h"

namespace editor {

LANG_SCRIPT(twc_Script_editor_code_scroll);

} // namespace editor
