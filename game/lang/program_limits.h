// The limits a player's program runs within. The program runs in the same process as the editor that
// holds the player's only copy of it, so no program may take that process down: past these limits the
// program ends with a runtime error instead, and the game and the editor go on.
//
//   kMaxArrayItems          items one array may hold: 16,777,216, that is 256 MB of 16-byte values.
//                           The array natives refuse an index at or past it, a size or count above
//                           it, and any call that would grow an array past it (game/console/
//                           native_limits.h). Far above what a 128x128 console program needs, and
//                           small enough that one call's work stays a fraction of a second.
//   kProgramDataBudgetBytes the program's data, 1 GiB: what the process holds for the values and
//                           objects alive (ProgramDataBytes). The machine looks at it at its clock's
//                           turns; when it is above the budget it collects (with the automatic
//                           collection on) and ends the run when the data is still above it.
//   kStringLimit            the longest string a program makes, 256 MiB (a join with `+`, the text of
//                           a number, array or object joined to a string, `string()`): one that would be
//                           longer raises "String too long (the limit is 268435456 bytes)." Far more
//                           than any game text needs, well below the engine's 32-bit string length
//                           (2 GiB), and small enough that a few such strings do not threaten the game's
//                           memory. Lengths are added in 64 bits before they are checked, and the text
//                           of a value is made only up to the limit (game/lang/text_limits.h).
//   kPrintTextLimit         print writes at most 64 KiB of the text of one value; a longer text is
//                           written up to exactly that many bytes, followed by kPrintCutMark. A console
//                           line longer than that is no longer read (the console keeps 128 lines), and
//                           making the text stops there, however many items the value reaches.
//   kTextBytesPerWorkUnit   making or copying that many bytes of text counts as one instruction towards
//                           the run's clock (AddRunWork), so that a loop of long joins or texts still
//                           meets the run time limit.
//
// The test hooks lower a limit for a test, so that its edge is reached with little memory; 0 puts
// the real limit back.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/core/object_base.h"

struct RValue;

namespace lang {

inline constexpr int64_t kMaxArrayBytes = int64_t(256) << 20;
inline constexpr int64_t kMaxArrayItems = kMaxArrayBytes / 16;
inline constexpr int64_t kProgramDataBudgetBytes = int64_t(1) << 30;
inline constexpr int64_t kStringLimit = int64_t{256} << 20;
inline constexpr int64_t kPrintTextLimit = int64_t{64} << 10;
// What follows a printed text cut at kPrintTextLimit.
inline constexpr char kPrintCutMark[] = "... (cut at 64 KB)";
inline constexpr int64_t kTextBytesPerWorkUnit = 64;
// What the C heap takes for the record of one object that is no array: the record's size and the
// heap's 8-byte chunk header, rounded up to the heap's 16-byte grain (144 bytes for a plain object's
// record of 136). Array records are cells of the engine's allocator.
inline constexpr int64_t kObjectRecordBytes = (int64_t(sizeof(PLObjectBase)) + 8 + 15) / 16 * 16;

extern int64_t g_maxArrayItems;
extern int64_t g_programDataBudget;

// The limits in force.
inline int64_t MaxArrayItems() {
    return g_maxArrayItems;
}
inline int64_t ProgramDataBudget() {
    return g_programDataBudget;
}

// The program's data as the budget counts it: the allocator's heap blocks (their requested bytes)
// and pool cells in use (whole cells), the objects' value cells in use, kObjectRecordBytes for every
// live object whose record comes from the C heap, and the collector's bookkeeping for the objects
// (GCObjectTable::BookkeepingBytes). Everything the game holds counts, the editor and the program's
// text among it; the program's own objects and values are nearly all of it when it nears the budget.
int64_t ProgramDataBytes();

// The quick push (Array_PushQuick, engine/library/array_builtins.h) of an array below the item limit;
// an array at it goes to the bridge, which refuses the push. The decoded run loop knows this quick
// call and runs its common case in place.
bool Array_PushQuickWithinLimit(PLObjectBase* self, int argc, const RValue* args, RValue& result);

// Test hooks.
void SetMaxArrayItems(int64_t items);
void SetProgramDataBudget(int64_t bytes);

} // namespace lang
