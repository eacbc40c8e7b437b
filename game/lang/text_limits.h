// The limits on the texts a player's program makes: the longest string it may make, and how much of
// one value print writes. The program runs in the game's own process, beside the editor that holds
// the player's only copy of it, so no text it asks for may take the game's memory or outlast its run
// time limit.
//
//   strings  no string a program makes (a join with `+`, the text of a number, array or object joined
//            to a string) is longer than kStringLimit bytes: one that would be raises the runtime error
//            "String too long (the limit is 268435456 bytes)." Lengths are added in 64 bits before they
//            are checked, and the text of a value is made only up to the limit: its making stops there.
//   print    print writes at most kPrintTextLimit bytes of the text of one value; a longer text is
//            written up to exactly that many bytes, followed by kPrintCutMark. Making the text stops at
//            the limit, so printing a value costs time in proportion to the limit at most, however
//            many items the value reaches.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/code/script_helpers.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"

namespace lang {

// 256 MiB: far more than any game text needs, well below the engine's 32-bit string length (2 GiB),
// and small enough that a few such strings do not threaten the game's memory.
inline constexpr int64_t kStringLimit = int64_t{256} << 20;
// 64 KiB: a console line longer than that is no longer read, and the console keeps 128 lines.
inline constexpr int64_t kPrintTextLimit = int64_t{64} << 10;
// What follows a printed text cut at kPrintTextLimit.
inline constexpr char kPrintCutMark[] = "... (cut at 64 KB)";

// The string limit in force: kStringLimit unless a test has lowered it.
int64_t StringLimit();
// Test hook: the string limit becomes `bytes`; 0 or less restores kStringLimit.
void SetStringLimit(int64_t bytes);

// True when a string of left + right bytes is within `limit`; the sum is taken in 64 bits.
constexpr bool JoinFits(int64_t left, int64_t right, int64_t limit) { return left <= limit - right; }
// True when the join of two strings' texts (an absent text counts 0) is within StringLimit().
bool JoinFits(const RefString* left, const RefString* right);
// The runtime error's message for a string past the limit.
std::string StringTooLongMessage();

// The text `string` gives for a value, made only up to StringLimit(): a longer one raises the runtime
// error (the result is then the empty string, when errors are suppressed).
ScriptValue StringWithinLimit(const RValue& value);
// The text print writes for one value: the text `string` gives for it, cut to its first
// kPrintTextLimit bytes followed by kPrintCutMark when it is longer.
ScriptValue PrintTextOf(const RValue& value);

} // namespace lang
