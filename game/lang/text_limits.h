// The texts a player's program makes, within the string and print limits (game/lang/program_limits.h):
// the join check, the text of a value made only up to the string limit, and the text print writes.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

#include "engine/core/code/script_helpers.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "game/lang/program_limits.h"

namespace lang {

// The string limit in force: kStringLimit unless a test has lowered it.
int64_t StringLimit();
// Test hook: the string limit becomes `bytes`; 0 or less restores kStringLimit.
void SetStringLimit(int64_t bytes);

// True when a string of left + right bytes is within `limit`; the sum is taken in 64 bits.
constexpr bool JoinFits(int64_t left, int64_t right, int64_t limit) { return left <= limit - right; }
// The string limit in force, read inline by the joins (StringLimit, SetStringLimit).
extern int64_t g_stringLimit;
// True when the join of two strings' texts (an absent text counts 0) is within StringLimit().
inline bool JoinFits(const RefString* left, const RefString* right) {
    const int64_t l = left && left->text ? left->length : 0;
    const int64_t r = right && right->text ? right->length : 0;
    return JoinFits(l, r, g_stringLimit);
}
// Counts the making or copying of `bytes` bytes of text towards the run's clock (AddRunWork): a text
// shorter than one unit counts nothing.
extern int64_t g_runWork;
inline void CountTextWork(int64_t bytes) {
    if (bytes >= kTextBytesPerWorkUnit) [[unlikely]]
        g_runWork += bytes / kTextBytesPerWorkUnit;
}
// The runtime error's message for a string past the limit.
std::string StringTooLongMessage();

// The text `string` gives for a value, made only up to StringLimit(): a longer one raises the runtime
// error (the result is then the empty string, when errors are suppressed).
ScriptValue StringWithinLimit(const RValue& value);
// The text print writes for one value: the text `string` gives for it, cut to its first
// kPrintTextLimit bytes followed by kPrintCutMark when it is longer.
ScriptValue PrintTextOf(const RValue& value);

} // namespace lang
