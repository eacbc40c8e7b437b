// The controller Control (object 5): one persistent instance that writes the frame rate into the
// window caption, moves the game between the shell's rooms (F5, Escape, Ctrl+Shift+R, the pass-through
// room) and draws the mouse pointer on the screen at the end of every frame.
//
// Main thread only.
#pragma once

#include "game/lang/lang_script.h"

namespace shell {

LANG_SCRIPT(twc_Object_Control_Create_0);
LANG_SCRIPT(twc_Object_Control_Step_0);
LANG_SCRIPT(twc_Object_Control_Other_4);
LANG_SCRIPT(twc_Object_Control_Draw_73);
LANG_SCRIPT(twc_Object_Control_KeyPress_116);
LANG_SCRIPT(twc_Object_Control_KeyRelease_27);
LANG_SCRIPT(twc_Object_Control_PreCreate_0);

} // namespace shell
