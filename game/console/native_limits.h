// What the call bridge (game/console/native_bridge.h) checks before it calls an array built-in for a
// native, and the work it reports to the run for it.
//
// The built-ins read an index or a count through the engine's 32-bit conversion, which wraps: an
// index of 4294967297 reads item 1, NaN and the infinities read item 0, 2147483648 becomes the
// engine's "no index" marker. Their own behaviour stays as the rest of the engine relies on it; the
// natives refuse such numbers before the conversion sees them, and refuse to grow an array past
// lang::MaxArrayItems() (game/lang/program_limits.h). Every figure is computed in 64 bits.
//
//   array(size [, value])                    size
//   get(array, index [, create])             index
//   set(array, index, value)                 index
//   copy(dest, dest index, source, source index, length)
//                                            dest index, source index, length; and the
//                                            destination's length after the copy
//   delete(array, index, count)              index, count
//   push(array, value...)                    the array's length after the push
//
// An argument is checked as the number the conversion truncates: a real, a boolean, an int32 or
// int64, a string that begins with a digit (its number); any other value is left to the built-in,
// which reads or refuses it as before. With t that number truncated towards zero and L the limit:
//   - NaN:                                   "<native> :: <argument> nan is not a number"
//   - infinite, an index with |t| >= L, a size, length or count with |t| > L:
//         "<native> :: <argument> <number> is out of range (an array holds at most <L> items)"
//   - growth past L:
//         "<native> :: the array would hold <n> items (an array holds at most <L> items)"
// <argument> is "size", "index", "destination index", "source index", "length" or "count"; numbers
// are written with up to 15 significant digits. Every other value behaves as before: fractions
// truncate, and a negative number keeps its meaning or its error (get, set and delete refuse a
// negative index with their own texts; a negative size makes an empty array, a negative count
// removes nothing, copy skips the positions before 0 and copies nothing for a negative length).
//
// The work of a call is the number of items it makes, writes or moves; the bridge adds it to the
// run's count (lang::AddRunWork) after the call, so that a loop of long calls meets the run time
// limit and the collection.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/core/code/builtin_table.h"
#include "engine/core/rvalue.h"
#include "engine/library/array_builtins.h"

class PLObjectBase;

namespace console {

// Whether `body` is one of the array built-ins above (those CheckArrayNativeCall checks).
inline bool IsCheckedArrayBuiltin(BuiltinFunctionPtr body) {
    return body == F_ArrayGet || body == F_ArraySet || body == F_ArrayPush || body == F_ArrayCreate ||
           body == F_ArrayCopy || body == F_ArrayDelete;
}

// Checks a native's call of the built-in `body` with these `count` arguments, as above: the call's
// work (0 for a built-in that is none of these), or -1 after the runtime error of a refused argument
// or growth (Error_Runtime returns only while errors are suppressed; the call is then not made).
int64_t CheckArrayNativeCall(BuiltinFunctionPtr body, int count, const RValue* arguments);

} // namespace console
