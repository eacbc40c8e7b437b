// Arithmetic on script values as compiled code does it.
//
// The compound operators (RValue::AddAssign, SubAssign, MulAssign, DivAssign, ModAssign, AddAssignInt,
// AddAssignReal, AddAssignCString, PostIncrement) are members of RValue (rvalue.h) and are defined in
// value_operators.cpp. The rules, by the left operand's kind (N(rhs) is the right operand as a double,
// converted with RValue_ToReal when it is not a real):
//
//   real, bool   += -= *= /= %= with N(rhs); the kind is kept (a bool stays a bool holding the sum).
//                *= a string repeats the string; /= and %= a pointer is a type error.
//   string       += a string concatenates into a new string, += anything else raises
//                "unable to add a number to string"; -= /= %= turn the value into the real result of
//                the string read as a number; *= is a type error.
//   int32, int64 integer arithmetic (wrapping) with integer right operands, the real result with a real
//                (or, for *, / and %, any other) right operand; *= a string repeats the string.
//   other kinds  type error ("invalid type for += lhs=... (type=2), rhs=... (type=0)").
//
// %= of a real divisor that is exactly 0 raises "unable to mod by 0"; real division by 0 gives an
// infinity or NaN. Integer division and remainder never trap: an integer divisor of 0 raises
// "unable to divide by 0" or "unable to mod by 0", and the lowest integer divided by -1 gives itself
// (the quotient wraps) with the remainder 0.
//
// While runtime errors are suppressed, a failing operator leaves its left operand as it was at the
// failing step (a failed conversion of the right operand counts as 0 and the operation goes on).
//
// Binary forms: copy the left operand into a temporary, apply the compound operator with the right
// operand, and copy the temporary into the raw result. The comparisons with a number compare through
// RValue_Compare with MathEpsilon: equality in the lenient mode, ordering in the strict mode, so that
// undefined against a number is neither equal, nor greater, nor greater or equal.
#pragma once

#include <cstdint>

#include "engine/core/rvalue.h"

// result (raw) = a op b.
void RValue_Add(RValue* result, const RValue* a, const RValue* b);
void RValue_Sub(RValue* result, const RValue* a, const RValue* b);
void RValue_Mul(RValue* result, const RValue* a, const RValue* b);
void RValue_Div(RValue* result, const RValue* a, const RValue* b);

// result (raw) = a op n. AddInt adds with RValue::AddAssignInt (an int32 stays an int32); SubInt and
// MulInt take n as a real (an int32 left operand gives a real).
void RValue_AddInt(RValue* result, const RValue* a, int32_t n);
void RValue_SubInt(RValue* result, const RValue* a, int32_t n);
void RValue_MulInt(RValue* result, const RValue* a, int32_t n);
// result (raw) = n op b, with n taken as a real.
void RValue_IntAdd(RValue* result, int32_t n, const RValue* b);
void RValue_IntSub(RValue* result, int32_t n, const RValue* b);
// result (raw) = a / d, with d taken as a real.
void RValue_DivReal(RValue* result, const RValue* a, double d);

bool RValue_EqualsInt(const RValue* value, int32_t n);
bool RValue_EqualsReal(const RValue* value, double d);
bool RValue_NotEqualsReal(const RValue* value, double d);
bool RValue_GreaterThanInt(const RValue* value, int32_t n);
bool RValue_GreaterEqualInt(const RValue* value, int32_t n);

// Raises "invalid type for %s lhs=%s (type=%d), rhs=%s (type=%d)" with both operands' text forms and
// kind numbers. Rendering an undefined operand raises "unable to add undefined to a string" first.
// Returns only while runtime errors are suppressed.
void RValue_TypeError(const char* op, const RValue* lhs, const RValue* rhs);

// lhs (a number kind) becomes a new string holding rhs's text repeated RValue_ToInt32(lhs) times; the
// empty string when that count is 0 or less.
void RValue_RepeatString(RValue* lhs, const RValue* rhs);
