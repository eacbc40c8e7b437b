// The compile-error list (script file script_vm_errors): the global CODE_ERROR_ARRAY_LIST, an array of
// error records {message, short, line, column, width}, oldest first, at most 64; Report, through which
// the scanner, the compiler and the virtual machine record an error (and write its long text as a
// debug line); EmptyErrors, which gives the list a new empty array.
//
//   message  "[" + string(line) + "][" + string(column) + "] Error at " + origin + ": " + text
//   short    string(line) + ": " + text
//   line, column, width  the arguments as given
//
// Main thread only.
#pragma once

#include "game/lang/lang_script.h"

namespace lang {

inline constexpr int kErrorListLimit = 64;

// Report(line, column, origin, text, width). origin and text must be strings: otherwise the string
// addition raises "unable to add a number to string" before anything is written or recorded.
LANG_SCRIPT(twc_Script_Report);
// EmptyErrors(): CODE_ERROR_ARRAY_LIST := a new empty array (readers of the old array keep it).
LANG_SCRIPT(twc_Script_EmptyErrors);
// The file's initialiser (self: the global object): the empty list, then EmptyErrors and Report as
// method values bound to self.
LANG_SCRIPT(twc_GlobalScript_script_vm_errors);

} // namespace lang
