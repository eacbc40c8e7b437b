// The native call bridge: how the virtual machine calls a native (game/console/natives.h).
//
// NativeExecute(native, function, count, arguments, result) calls the native's bound function (its
// `funktion`, a method value) with the `count` values at `arguments` (the program's arguments on the
// machine's stack, first one first), as copies: strings, arrays and structs stay shared, so a native
// that changes an array changes the program's own. The call is made with the native object as self
// and the global object as other; a game script bound as a native runs with the native object as self
// either way, through its method value.
//
//   - 0 to 8 arguments: one call with exactly those arguments, in source order; its result is the
//     result. A built-in that reads more arguments than were passed reads undefined for the missing
//     ones (up to its declared count), never a value the program did not pass.
//   - 9 or more: console_print("Error at Native function "), then console_print("> Too many
//     arguments.") (two lines; the second ends up first in the console list), no call, and the result
//     is undefined. No argument is read.
//
// A call of an array built-in is checked first: an index or count the engine's 32-bit conversion would
// wrap, and growth past the array size limit, are refused with a runtime error naming the native, and
// the call is not made (game/console/native_limits.h); after the call its work (the items it made,
// wrote or moved) is added to the run's count (lang::AddRunWork).
//
// `ord`, the one bound built-in that reads an argument as text, gets a struct argument as its text
// within the print limit (lang::PrintTextOf): the first character is the same, and making the text
// costs no more than printing it.
//
// A runtime error raised by the bound function passes through unchanged: the machine ends the run with
// it as a runtime error of the program. The values at `arguments` are never changed.
//
// The machine finds the bridge through lang::SetNativeCaller; the natives script's initialiser
// installs it when the game starts.
//
// Main thread only.
#pragma once

#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"
#include "game/lang/lang_script.h"
#include "game/lang/vm.h"

namespace console {

inline constexpr int kMaxNativeArguments = 8;

void NativeExecute(PLObjectBase* native, const RValue& function, int count, const RValue* arguments,
                   RValue& result);

// The quick call (lang::NativeQuickCall) that stands for NativeExecute's call of the native bound to
// `function`, with the self NativeExecute calls it with, or null: the array built-ins get, set, push,
// pop and length have one (the quick forms of engine/library/array_builtins.h; push's leaves an array
// at the size limit to the bridge). The natives script's initialiser installs it with the bridge.
lang::NativeQuickCall NativeQuickCallOf(PLObjectBase* native, const RValue& function, PLObjectBase*& self);

// The bridge as a script, the global native_execute (stored unbound by the natives script's
// initialiser), for scripts that drive a VirtualMachine front (game/lang/vm_front.h):
// native_execute(function, count, first) runs with the machine as self and calls the function as
// NativeExecute does with the `count` values of self's `stack` from index `first` on. A count that is
// none of the whole numbers 0 to 8 is the too-many-arguments case. Arguments outside self's `stack`
// raise a runtime error; nothing past them is read.
LANG_SCRIPT(twc_Script_native_execute);

} // namespace console
