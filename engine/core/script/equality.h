// Abstract equality (==), strict equality (===) and the abstract relational comparison (<) of the
// object runtime over the engine's value kinds.
//
// The comparisons that convert return a result code (type_conversion.h): kJSConvertOk, or
// kJSConvertFailed after a TypeError was raised (a runtime error while the object runtime is off), or
// kJSConvertException when a conversion left a script exception under way.
//
// Main thread only.
#pragma once

struct RValue;

// x == y into result (a real, 1 or 0). Same kinds: undefined and null equal, reals by IEEE, bools by
// payload, strings byte for byte, objects by identity, every other kind (int32 and int64 included)
// unequal. Mixed kinds: undefined/null equal each other; a number and a string compare as numbers; a
// bool becomes a number; an object against a number or string becomes a primitive (number hint); any
// other pair is unequal.
int JS_AbstractEquals(RValue* result, const RValue* x, const RValue* y);
// x === y: real, int32, int64 and bool form one type; the left operand's kind decides the comparison
// (int32 and int64 on the left are never equal to anything).
bool JS_StrictEquals(const RValue* x, const RValue* y);
// x < y into result: a real 1 or 0, or undefined when a NaN is involved. Both operands become
// primitives (number hint; the left first when leftFirst); two strings compare by prefix, then by code
// point; anything else as numbers.
int JS_AbstractLessThan(RValue* result, const RValue* x, const RValue* y, bool leftFirst);
