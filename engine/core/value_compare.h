// Comparison of two script values.
//
// RValue_Compare is the one comparison behind the script operators ==, !=, <, <=, >, >= and switch,
// the value operators and engine code. It returns an ordering of a against b:
//    0  equal
//   -1  a below b
//    1  a above b, or simply not equal
//   -2  not comparable (undefined against a real, bool, int32, int64 or object)
//
// Two modes: equality tests use the lenient mode (strict false) and test the result for 0; ordering
// tests use the strict mode and treat -2 as false for every relation (see the helpers below). In the
// strict mode an array met by a number, bool or object raises "Illegal array use", and a string that
// cannot be read as the number or bool it meets raises its conversion error.
//
// Reals (and bools, whose payload is a double) are equal within the tolerance epsilon; callers pass
// MathEpsilon. NaN is never equal to anything, NaN included. The function keeps no state, never
// changes its operands and never allocates.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/shared_texts.h"

// The comparison epsilon: the absolute tolerance of real comparisons (math_set_epsilon and
// math_get_epsilon write and read it). 0.00001 at start.
extern double MathEpsilon;
inline constexpr double kDefaultMathEpsilon = 0.00001;

// The "not comparable" result.
inline constexpr int32_t kCompareNotComparable = -2;

int32_t RValue_Compare(const RValue* a, const RValue* b, double epsilon, bool strict);

// RValue_Compare(a, b, epsilon, false) == 0 for two string values, answered without the call where it
// is quick to: one record, two records the shared-text table keeps (they hold different texts), an
// absent text, texts whose first bytes differ.
inline bool RValue_StringsEqual(const RValue* a, const RValue* b) {
    const RefString* ra = a->str;
    const RefString* rb = b->str;
    if (ra == rb) return true;
    if (SharedText_KeptApart(ra, rb)) return false;
    const char* ta = ra ? ra->text : nullptr;
    const char* tb = rb ? rb->text : nullptr;
    // An absent text equals an empty one.
    if (!ta || !tb) {
        const char* present = ta ? ta : tb;
        return !present || *present == 0;
    }
    return *ta == *tb && std::strcmp(ta, tb) == 0;
}

// The relations as compiled code derives them from the result.
inline bool CompareResult_Equal(int32_t result) { return result == 0; }
inline bool CompareResult_Less(int32_t result) { return result != kCompareNotComparable && result < 0; }
inline bool CompareResult_LessEqual(int32_t result) {
    return result != kCompareNotComparable && result <= 0;
}
inline bool CompareResult_Greater(int32_t result) { return result > 0; }
inline bool CompareResult_GreaterEqual(int32_t result) { return result >= 0; }
