// The closing screen obj_end (object 4): the first palette bank, the screen filled while its alarm
// runs, then "Closed.".
//
// Main thread only.
#pragma once

#include "game/lang/lang_script.h"

namespace shell {

LANG_SCRIPT(twc_Object_obj_end_Create_0);
LANG_SCRIPT(twc_Object_obj_end_Alarm_0);
LANG_SCRIPT(twc_Object_obj_end_Draw_0);
LANG_SCRIPT(twc_Object_obj_end_PreCreate_0);

} // namespace shell
