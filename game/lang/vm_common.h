// The shared language globals (script file script_vm_common): the keyword table ___gKEYWORDS_STRUCT
// and the four printing and copying functions.
//
// ___gKEYWORDS_STRUCT is a plain struct from each reserved word's exact text to its token type (a 64-bit
// integer value); the scanner looks every word up in it with variable_struct_get. Its 29 entries, in
// the order they are set:
//   and 65, else 52, false 57, fn 53, fun 53, func 53, function 53, if 61, nil 58, null 58,
//   undefined 58, or 66, print 68, return 69, super 54, this 55, self 55, true 56, var 59, while 62,
//   mod 13, div 15, break 70, continue 71, switch 64, case 72, default 73, class 51, for 60.
//
//   structCopy(source, target)  every variable of source stored in target under the same name
//                               (shallow: arrays, structs and methods end up shared)
//   printMessage(pieces...)     console_print of string(piece) + " " for every piece, joined; a
//                               piece's text longer than 64 KB is cut there and marked
//                               (PrintTextOf, game/lang/text_limits.h)
//   printObject(object)         the printed form of a language object, by its `type`:
//                               0 bound method, 1 class "<class name >", 2 closure, 3 function,
//                               4 instance "<instance class-name >", 5 "<native fn>", 6 "<upvalue>";
//                               any other type prints nothing
//   printFunction(function)     "<script>" for the unnamed top-level function, else "<fn name >"
//
// Main thread only.
#pragma once

#include <cstdint>

#include "game/lang/lang_script.h"

namespace lang {

struct Keyword {
    const char* word;
    int64_t type;
};
// The keyword table's rows in order, and their number (29).
const Keyword* Keywords();
int KeywordCount();

LANG_SCRIPT(twc_Script_structCopy);
LANG_SCRIPT(twc_Script_printMessage);
LANG_SCRIPT(twc_Script_printObject);
LANG_SCRIPT(twc_Script_printFunction);
// The file's initialiser (self: the global object): the keyword struct, then the four functions as
// method values bound to self.
LANG_SCRIPT(twc_GlobalScript_script_vm_common);

} // namespace lang
