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
// First forms. The console hardware's scripts (the starred ones) are first forms until the game
// console hardware (subsystem 14) is built over the input devices, the render pipeline and the audio
// engine: each raises "<name> is not available yet: the console hardware is not built". The input
// built-ins keyboard_check, keyboard_check_pressed and keyboard_check_released belong to the input
// devices (subsystem 12); while the engine has none of that name, defineNatives registers a first form
// under the name that raises "<name> is not available yet: the input devices are not built".
//
// The file's initialiser (self: the global object) makes its functions global, each a method value
// bound to self: defineNative, defineNatives, nativePalette, KeyboardLeft, KeyboardRight, KeyboardUp,
// KeyboardDown, KeyboardSpace, MouseX, MouseY, MouseLeft, clockNative, PlaySound, PlayMusic.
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
LANG_SCRIPT(twc_Script_DrawRectangle);
LANG_SCRIPT(twc_Script_DrawCircle);
LANG_SCRIPT(twc_Script_DrawText);
LANG_SCRIPT(twc_GlobalScript_script_vm_natives);

} // namespace console
