// The code editor's share of the compiled game: the scripts of its script files (script_code,
// script_ide_code_source, script_ide_code_cursor, script_ide_code_updating, script_ide_code_hud,
// script_ide_code_drawing) with their initialisers, and the events and methods of obj_ide_editor_code.
#pragma once

#include <cstdint>

#include "game/lang/lang_module.h"

namespace editor {

// The editor's scripts, initialisers in start-up order among them; `count` receives their number.
const lang::ModuleScript* ModuleScripts(int32_t* count);

} // namespace editor
