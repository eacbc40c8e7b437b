// Type conversions of the object runtime (ECMAScript ToNumber and friends, extended to the engine's
// value kinds).
//
// First form: the object runtime completes it (ToPrimitive of objects through valueOf/toString,
// instance ids, the full string grammar with hexadecimal and Infinity, and the other conversions).
#pragma once

#include <cstdint>
#include <cstring>

struct RValue;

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

// Converts a value to a number in `out` (initialised; its old contents are released when it is
// written). Real, bool, int32 and int64 give the real; null gives 0; undefined gives JS_NaN(). A string
// is read in the C locale: empty or white-space-only text gives 0, a number followed only by white
// space gives the number, any other text gives JS_NaN(). This first form gives JS_NaN() for every
// object value. Other kinds leave `out` unchanged. Returns a result code (always kJSConvertOk here).
int JS_ToNumber(RValue* out, const RValue* value, bool int64Flag);
