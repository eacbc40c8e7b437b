// The drawing layer (script file script_drawing): the game font and the five drawing wrappers every
// M-ORB screen draws with, each one engine drawing operation in one colour into the current target.
// Colours pass unchanged: callers give palette indices, so the virtual screen's picture holds indices
// that its palette shader turns into colours.
//
//   DrawText(x, y, c, text)                   draw_text_color(x, y, text, c, c, c, c, 1)
//   DrawTextExt(x, y, c, text, width)         draw_text_ext_color(x, y, text, -1, width, c, c, c, c, 1)
//   DrawSprite(sprite, frame, x, y, c)        the sprite frame at scale 1, angle 0, blend colour c, alpha
//                                             1; each argument a number (else converted: a missing one
//                                             raises "REAL argument is undefined"); sprite, frame and c
//                                             truncated, x and y single precision; a negative frame is the
//                                             calling instance's image
//   DrawRectangle(x1, y1, x2, y2, c, outline) draw_rectangle_color(x1, y1, x2, y2, c, c, c, c, outline)
//   DrawCircle(x, y, r, c, outline)           draw_circle_color(x, y, r, c, c, outline)
//
// Arguments other than DrawSprite's reach the built-in exactly as given (a missing one as undefined),
// so its own checks raise its errors; but the text of DrawText and DrawTextExt is made within the print
// limit (lang::PrintTextOf: a string longer than 64 KiB, or the text of any other value, as print
// writes it), so that drawing a value costs no more than printing it. Each returns undefined. Where
// the engine has not registered the drawing built-ins (a run without graphics, such as the headless
// program runner), a wrapper draws nothing.
//
// The file's initialiser (self: the global object) sets the drawing state once for the whole run:
// alpha test on at 128, the application surface drawn, surfaces with depth, depth test and write on;
// gBACKGROUND_COLOR = 0 (a 64-bit integer); gFONT = font_add_sprite(7, 33, 0, 1), the monospaced game
// font whose frame i is character 33 + i; the draw font gFONT and the draw colour white; then it
// defines DrawText and DrawTextExt, centres the window, makes its colour black and defines DrawSprite,
// DrawRectangle and DrawCircle, each a method value bound to self. Steps whose built-in the engine has
// not registered are passed over.
//
// Main thread only.
#pragma once

#include "game/lang/lang_script.h"

namespace console {

LANG_SCRIPT(twc_Script_DrawText);
LANG_SCRIPT(twc_Script_DrawTextExt);
LANG_SCRIPT(twc_Script_DrawSprite);
LANG_SCRIPT(twc_Script_DrawRectangle);
LANG_SCRIPT(twc_Script_DrawCircle);
LANG_SCRIPT(twc_GlobalScript_script_drawing);

} // namespace console
