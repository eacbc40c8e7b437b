// Type conversions of the object runtime (ECMAScript ToBoolean, ToNumber, ToObject, ToPrimitive and
// [[DefaultValue]], ToString, ToInteger, ToInt32, ToUint32, extended to the engine's value kinds) and
// the built-ins that are these conversions (Boolean, String, isNaN, isFinite).
//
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

// ToObject: an object value is copied into out (initialised); numbers become a new Number object, bools
// a new Boolean object and strings a new String object; undefined and null give kJSConvertFailed.
// Any other kind raises "unhandled type (%d) for F_JS_ToObject" and gives kJSConvertFailed.
int F_JS_ToObject(RValue* out, const RValue* value);
// ToObject for the Object function: by the whole kind word, real and int32 give a Number object, bool a
// Boolean object, string a String object, an object value a counted copy; undefined and null kJSConvertFailed; any other kind
// word (int64 included) raises "Calling ToObject on an unhandled type %d".
int JS_ToObjectValue(RValue* result, const RValue* value);
// An object value is copied into out (kJSConvertOk); every other kind gives kJSConvertFailed (numbers
// and strings with a note on the debug console; engine-only kinds raise "unhandled type for
// F_JS_ToObject").
int JS_RequireObject(RValue* out, const RValue* value);

// ToNumber read as a double: int64 results converted; kinds ToNumber leaves alone give NaN. Returns
// ToNumber's code (*out is NaN unless it is kJSConvertOk).
int JS_ToDouble(double* out, const RValue* value);
// ToInteger: NaN gives 0, infinities and zeros stay, others sign x floor(|x|). Codes are not looked at.
double JS_ToInteger(const RValue* value);
// ToInt32 into out (a real): NaN, infinities and 0 give 0; otherwise y = sign x floor(|x|) reduced
// modulo 2^32 to u, and u - 2^32 when u > 2^31 (2^31 itself stays 2147483648). The reduction is
// exact for every finite y (no out-of-range float-to-integer cast). Passes on ToNumber's code.
int JS_ToInt32(RValue* out, const RValue* value);
// ToUint32 into out (a real): y reduced modulo 2^32 as above, 0 for NaN and infinities.
int JS_ToUint32(RValue* out, const RValue* value);
// ToString into out (initialised): numbers by their shortest round-trip text ("NaN", "Infinity",
// "-Infinity", "0" for both zeros), strings copied, "undefined", "null", "true", "false"; objects
// through ToPrimitive with the string hint (its failure and exception codes passed on); any other
// kind "[[unknown]]".
int JS_ToString(RValue* out, const RValue* value);
// ToString for the standard functions: kJSConvertFailed raises the TypeError with `failure`. True
// when out holds the text; false when the caller must stop (the TypeError raised, or an exception
// under way).
bool JS_ToStringOrThrow(RValue* out, const RValue* value, const char* failure);
// Strict equality's type test: 0 when the kinds are equal or both are among real, int32, int64 and
// bool; else 1.
int JS_KindsDiffer(uint32_t a, uint32_t b);

// Built-ins: Boolean called (ToBoolean of argument 0, false without), String called ("" without an
// argument or with an unset one, else ToString; a failure raises the TypeError "NoMessage"), isNaN and
// isFinite of argument 0 converted by ToNumber.
void JS_BooleanFunction(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_StringFunction(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_IsNaNFunction(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_IsFiniteFunction(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);

// ToPrimitive: a primitive is copied into out (initialised; old contents released); an object value
// goes to JS_Object_DefaultValue with the hint (a value kind: 1 string, 0/7/10 number, else by class
// name). Any other kind raises "unhandled type for F_JS_ToPrimitive (%d)" and gives kJSConvertFailed.
int F_JS_ToPrimitive(RValue* out, const RValue* value, uint32_t hint);

// [[DefaultValue]]: tries "toString" and "valueOf" (in hint order) as callable properties with the
// object as self; the first primitive result goes into out (initialised). kJSConvertFailed when neither
// gives a primitive, kJSConvertException when a call ended with a script exception being unwound.
int JS_Object_DefaultValue(PLObjectBase* object, RValue* out, uint32_t hint);
