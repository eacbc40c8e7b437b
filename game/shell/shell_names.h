// The names through which the game shell's objects reach variables that no other area of the game
// holds: the controller's pointer switch, the IDE's tab fields, the program runner's fields and the
// fade-out's flag. Instance slots of the compiled game, after the code editor's
// (game/editor/editor_names.h), in the order of VariableRefs(). The shell also uses the names of the
// language (compiler, vm, name, Init), the console (Draw) and the editor (mouse, top, bottom, tab,
// Update, Hud, scroll).
#pragma once

#include "engine/core/code/scripts.h"

namespace shell {

// Control (game/shell/control.h).
extern NameIdRef v_MOUSE;
// obj_ide_hud (game/shell/ide_hud.h).
extern NameIdRef v_active, v_editor, v_Activate;
// obj_game (game/shell/program_runner.h).
extern NameIdRef v_program, v_GameUpdate, v_GameDraw;
// obj_fade_out (game/shell/fade_out.h).
extern NameIdRef v_go;

// Null-terminated list of the references above.
NameIdRef** VariableRefs();

} // namespace shell
