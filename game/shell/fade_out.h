// The fade-out obj_fade_out (object 0): covers the screen for its first 30 steps, plays a sound and
// lets the cover fade away, then destroys itself.
//
// Main thread only.
#pragma once

#include "game/lang/lang_script.h"

namespace shell {

LANG_SCRIPT(twc_Object_obj_fade_out_Create_0);
LANG_SCRIPT(twc_Object_obj_fade_out_Alarm_0);
LANG_SCRIPT(twc_Object_obj_fade_out_Draw_73);
LANG_SCRIPT(twc_Object_obj_fade_out_PreCreate_0);

} // namespace shell
