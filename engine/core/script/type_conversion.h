// Type conversions of the object runtime (ECMAScript ToBoolean, ToNumber, ToObject, ToPrimitive and
// [[DefaultValue]], extended to the engine's value kinds).
//
// First form: the object runtime completes it (ToString, ToInteger, ToInt32, ToUint32, the wrapper
// objects that ToObject makes of numbers, strings and bools, and the conversion built-ins).
#pragma once

#include <cstdint>
#include <cstring>

struct RValue;
class PLObjectBase;

// Result codes of the object runtime's conversions and calls.
inline constexpr int kJSConvertOk = 0;
inline constexpr int kJSConvertFailed = 1;    // cannot convert: the caller raises a TypeError
inline constexpr int kJSConvertException = 2; // a script exception is being unwound

// The NaN that the object runtime's conversions produce, and the test for exactly that bit pattern.
inline constexpr uint64_t kJSNaNBits = 0x7FFFFFFFFFFFFFFFull;
inline double JS_NaN() {
    double value;
    std::memcpy(&value, &kJSNaNBits, sizeof value);
    return value;
}
inline bool JS_IsConversionNaN(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits == kJSNaNBits;
}

// ToBoolean: numbers are false for zero and NaN; undefined and null false; a string false when empty;
// bool its value; an object value true. Any other kind raises "unhandled type (%d) for JS_ToBoolean"
// and gives false.
bool JS_ToBoolean(const RValue* value);

// Converts a value to a number in `out` (initialised; its old contents are released when it is
// written). Real, bool, int32 and int64 give the real; null gives 0; undefined gives JS_NaN(). An
// instance gives its instance id; any other object goes through ToPrimitive with the number hint. A
// string (C locale): empty or white-space-only text gives 0; "0x"/"0X" hexadecimal digits (an int64
// when int64Flag is set or the value does not fit int32); "Infinity", "+Infinity", "-Infinity"; a
// decimal number; white space may surround the number, anything else gives JS_NaN(). Other kinds leave
// `out` unchanged. Returns a result code.
int JS_ToNumber(RValue* out, const RValue* value, bool int64Flag);

// True for real, string, undefined, int32, int64, null and bool.
bool JS_IsPrimitive(const RValue* value);

// ToObject: an object value is copied into out (initialised); undefined and null give
// kJSConvertFailed. First form: numbers, strings and bools give kJSConvertFailed until their wrapper
// objects exist. Any other kind raises "unhandled type (%d) for F_JS_ToObject" and gives
// kJSConvertFailed.
int F_JS_ToObject(RValue* out, const RValue* value);

// ToPrimitive: a primitive is copied into out (initialised; old contents released); an object value
// goes to JS_Object_DefaultValue with the hint (a value kind: 1 string, 0/7/10 number, else by class
// name). Any other kind raises "unhandled type for F_JS_ToPrimitive (%d)" and gives kJSConvertFailed.
int F_JS_ToPrimitive(RValue* out, const RValue* value, uint32_t hint);

// [[DefaultValue]]: tries "toString" and "valueOf" (in hint order) as callable properties with the
// object as self; the first primitive result goes into out (initialised). kJSConvertFailed when neither
// gives a primitive, kJSConvertException when a call ended with a script exception being unwound.
int JS_Object_DefaultValue(PLObjectBase* object, RValue* out, uint32_t hint);
