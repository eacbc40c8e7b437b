// The error panel record CodeErrors (script file script_ide_code_updating): the shared blinking colour,
// the error icon, and the panel that lists the compile errors while the pointer rests on the icon.
//
// Fields, in the order the constructor sets them (all numbers): blink 0, blinking 0, show 0, scroll 0,
// x = Screen.width - 9 (119), y = Screen.height - 14 (114); a Screen instance must exist. Every record's
// prototype is the constructor's shared object, which holds the methods Update and Draw (stored by the
// first construction).
//
//   Update()  blinking + 1; blink = 4 + 4 * round(dsin(3 * blinking)), a palette index of 0, 4 or 8 on
//             a 120-step cycle; blinking = 0 while any key is held (so blink stays 4)
//   Draw()    with the screen's surface as the target, once a frame: show = 0; when the error list
//             holds errors, the icon (sprite 3, frame 15 in gBACKGROUND_COLOR under frame 14 in blink)
//             at (x, y), and, while device 0's mouse is on the icon's 8 x 8 square, first the open
//             panel: Control.mouse = 9 (when a Control exists), the rectangle (8, 0)-(120, 128)
//             filled in 0 and outlined in blink, the list as lines "L" + short, wrapped at 112 pixels
//             in colour 8 from (9, 9 - 6 * scroll); then the wheel moves scroll by 3 rows a notch (1
//             with Control held), kept within -4 and max(0, string_height(list) / 6 - 4), and
//             show = 1. scroll goes back to 0 whenever the panel is not open.
//
// Main thread only.
#pragma once

#include "game/lang/lang_script.h"

namespace editor {

LANG_SCRIPT(twc_Script_CodeErrors);
LANG_SCRIPT(twc_Script_CodeErrors_Update);
LANG_SCRIPT(twc_Script_CodeErrors_Draw);

} // namespace editor
