// The console window obj_console (object 10, in the console room): the console lines with the
// newest at the bottom, the compile errors copied in at creation, a blinking prompt, wheel scrolling.
//
// Main thread only.
#pragma once

#include "game/lang/lang_script.h"

namespace shell {

LANG_SCRIPT(twc_Object_obj_console_Create_0);
LANG_SCRIPT(twc_Object_obj_console_Draw_0);
LANG_SCRIPT(twc_Object_obj_console_PreCreate_0);

} // namespace shell
