// The program runner obj_game (object 6, in the run room): compiles the player's program from every
// code page, runs its top-level code once, then update every step and draw every frame on the screen.
//
// Main thread only.
#pragma once

#include "game/lang/lang_script.h"

namespace shell {

LANG_SCRIPT(twc_Object_obj_game_Create_0);
LANG_SCRIPT(twc_Object_obj_game_Step_0);
LANG_SCRIPT(twc_Object_obj_game_Draw_0);
LANG_SCRIPT(twc_Object_obj_game_Other_5);
LANG_SCRIPT(twc_Object_obj_game_PreCreate_0);

} // namespace shell
