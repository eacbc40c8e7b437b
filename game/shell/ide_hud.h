// The IDE obj_ide_hud (object 11, in the IDE room): owns the five editor tabs, drives the active one
// through its Init, Update, Draw and Hud, and draws the top and bottom bars and the tab icons.
//
// Main thread only.
#pragma once

#include "game/lang/lang_script.h"

namespace shell {

LANG_SCRIPT(twc_Object_obj_ide_hud_Create_0);
LANG_SCRIPT(twc_Object_obj_ide_hud_Step_0);
LANG_SCRIPT(twc_Object_obj_ide_hud_Draw_0);
LANG_SCRIPT(twc_Object_obj_ide_hud_Draw_73);
LANG_SCRIPT(twc_Object_obj_ide_hud_PreCreate_0);
LANG_SCRIPT(twc_Script_anon_twc_Object_obj_ide_hud_Create_0_562152_twc_Object_obj_ide_hud_Create_0);

} // namespace shell
