// The console window obj_console (object 10, in the console room): the console lines with the
// newest at the bottom, the compile errors copied in at creation, a blinking prompt, wheel scrolling.
//
// On the 128 x 128 screen, in the editor's palette bank (master entries 32 to 47, background 0): the
// banner at (4, 4) and the title "Console. " at (4, 12) in colour 5; console line i (0 the newest) at
// (2, B - 7i) and the prompt ">" at (2, B + 7) in colour 6, where B = Screen.height - 32 + 7 * scroll.
// The wheel moves `scroll` one line per notch (down: the text moves down), within -4 ... n + 4 for n
// lines; the frame after the turn shows it.
//
// Main thread only.
#pragma once

#include "game/lang/lang_script.h"

namespace shell {

// The first line of the console window.
inline constexpr char kConsoleBanner[] = "m-orb v.0.0.1 - fantasy console";

// Whether the prompt shows at this clock reading (current_time, in milliseconds): hidden for the first
// half of every 40 ticks of 1/60 s, shown once the phase is past the half by more than the math
// epsilon.
bool ConsolePromptShown(double milliseconds);

LANG_SCRIPT(twc_Object_obj_console_Create_0);
LANG_SCRIPT(twc_Object_obj_console_Draw_0);
LANG_SCRIPT(twc_Object_obj_console_PreCreate_0);

} // namespace shell
