// The natives of the game language (script file script_vm_natives): the 39 built-in functions a
// player's program can call, each a global of the language whose value is a native object
// (game/lang/vm_objects.h, kind 5) wrapping one engine function, an engine built-in or a game script.
//
//   defineNative(name, fn)  with a compiler as self (game/lang/compiler.h): n = the length of its
//                           globals; globals[n] = new ObjNative(fn); globalNames[n] = name;
//                           globalTable.<name> = n. No checks: a name defined twice gets two slots and
//                           the table names the second.
//   defineNatives()         defineNative for each row below, in order (slots 0 to 38 of a new compile):
//
//     0 clock clockNative*      10 my MouseY*            20 down KeyboardDown*     30 sign sign
//     1 array array_create      11 mpress MouseLeft*     21 rect DrawRectangle*    31 floor floor
//     2 set array_set           12 key keyboard_check    22 circle DrawCircle*     32 ceil ceil
//     3 get array_get           13 press keyboard_check_pressed                    33 rand random
//     4 pop array_pop           14 release keyboard_check_released                 34 irand irandom
//     5 push array_push         15 ord ord               23 text DrawText*         35 min min
//     6 copy array_copy         16 space KeyboardSpace*  24 sound PlaySound*       36 max max
//     7 delete array_delete     17 left KeyboardLeft*    25 music PlayMusic*       37 clamp clamp
//     8 length array_length     18 right KeyboardRight*  26 sin sin                38 plte nativePalette*
//     9 mx MouseX*              19 up KeyboardUp*        27 cos cos   28 tan tan   29 abs abs
//
//   (* a game script, named twc_Script_<name>; the rest are engine built-ins, found by name when
//   defineNatives runs.)
//
// The input and clock natives read one engine function each and keep no state; arguments a program
// passes them are ignored:
//   left, right, up, down, space  keyboard_check(37, 39, 38, 40, 32) as a number, 1 or 0
//   mx, my, mpress                device_mouse_x(0), device_mouse_y(0),
//                                 device_mouse_check_button(0, mb_left), unchanged
//   clock                         current_time / 1000: seconds since the timer base, in steps of 0.001
// The mouse natives read 0 while the engine has not registered the device-mouse built-ins. The clock
// reads current_time when the engine registers it, else the process clock it counts from.
//
//   plte(slot, colour) (nativePalette)  0 when slot < 0, slot >= 16, colour < 0 or colour >= the length
//                       of gCOLOR_PALETTE (the value comparison: an undefined value passes every check);
//                       else screen palette entry int(slot) shows gCOLOR_PALETTE[int(colour)]
//                       (Screen::UpdatePalette, game/console/screen.h) and the result is 1. An undefined slot or colour
//                       raises the conversion's error ("I32 argument is undefined").
//
// rect, circle and text are the drawing wrappers DrawRectangle, DrawCircle and DrawText
// (game/console/drawing.h); the sound and music natives (PlaySound, PlayMusic) are defined with the
// console's sounds (game/console/sounds.h).
//
// The natives are called through the call bridge (game/console/native_bridge.h), which the file's
// initialiser installs in the virtual machine.
//
// The file's initialiser (self: the global object) makes its functions global, each a method value
// bound to self: defineNative, defineNatives, nativePalette, KeyboardLeft, KeyboardRight, KeyboardUp,
// KeyboardDown, KeyboardSpace, MouseX, MouseY, MouseLeft, clockNative, PlaySound, PlayMusic; then it
// installs the call bridge.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "game/lang/lang_script.h"

namespace console {

inline constexpr int kNativeCount = 39;
// The native's name and the name of the function it is bound to (a built-in's name, or the game
// script's name without "twc_Script_"), and whether that function is a game script.
struct NativeRow {
    const char* name;
    const char* function;
    bool script;
};
const NativeRow* Natives();

LANG_SCRIPT(twc_Script_defineNative);
LANG_SCRIPT(twc_Script_defineNatives);
LANG_SCRIPT(twc_Script_nativePalette);
LANG_SCRIPT(twc_Script_KeyboardLeft);
LANG_SCRIPT(twc_Script_KeyboardRight);
LANG_SCRIPT(twc_Script_KeyboardUp);
LANG_SCRIPT(twc_Script_KeyboardDown);
LANG_SCRIPT(twc_Script_KeyboardSpace);
LANG_SCRIPT(twc_Script_MouseX);
LANG_SCRIPT(twc_Script_MouseY);
LANG_SCRIPT(twc_Script_MouseLeft);
LANG_SCRIPT(twc_Script_clockNative);
LANG_SCRIPT(twc_Script_PlaySound);
LANG_SCRIPT(twc_Script_PlayMusic);
LANG_SCRIPT(twc_GlobalScript_script_vm_natives);

} // namespace console
