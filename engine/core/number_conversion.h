// Double-to-integer truncation with a defined result for every input.
//
// A plain C++ cast of a double that is NaN or lies outside the target range is undefined behaviour.
// Every conversion of a script real to an integer goes through these helpers instead:
//   - Real_TruncateToInt32 / Real_TruncateToInt64 truncate toward zero; NaN, the infinities and any
//     value outside the target range give the "integer indefinite" value INT32_MIN / INT64_MIN (what
//     the processor's truncating conversion produces, and what script code has always seen).
//   - Real_TruncateToUint32 truncates toward zero and saturates: NaN and values at or below -1 give 0,
//     values at or above 2^32 give UINT32_MAX.
//   - Real_SaturateToInt32 truncates toward zero and saturates: NaN gives 0, values beyond the range
//     give INT32_MIN or INT32_MAX (for geometry, where an endless edge must stay on its side).
// They allocate nothing and raise nothing.
#pragma once

#include <cstdint>

inline int32_t Real_TruncateToInt32(double value) {
    // The comparisons are false for NaN.
    if (value > -2147483649.0 && value < 2147483648.0) return static_cast<int32_t>(value);
    return INT32_MIN;
}

inline int64_t Real_TruncateToInt64(double value) {
    if (value >= -9223372036854775808.0 && value < 9223372036854775808.0) return static_cast<int64_t>(value);
    return INT64_MIN;
}

inline int32_t Real_SaturateToInt32(double value) {
    if (value > -2147483649.0 && value < 2147483648.0) return static_cast<int32_t>(value);
    if (value != value) return 0;
    return value > 0 ? INT32_MAX : INT32_MIN;
}

inline uint32_t Real_TruncateToUint32(double value) {
    if (value > -1.0 && value < 4294967296.0) return static_cast<uint32_t>(value);
    return value >= 4294967296.0 ? UINT32_MAX : 0u;
}

// Truncation to 64 bits, keeping the low 32 bits (what a 32-bit reader of a 64-bit truncation sees):
// 4294967297.0 gives 1. NaN and values outside the 64-bit range give 0 (the low bits of INT64_MIN).
inline int32_t Real_TruncateToInt32Through64(double value) {
    return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(Real_TruncateToInt64(value))));
}
