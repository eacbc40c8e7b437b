// The bytes of script values as the buffer data types store them, and the arithmetic the byte
// buffer's sources share. Used only by the byte buffer (byte_buffer.h has the data-type table).
#pragma once

#include <cstdint>

#include "engine/storage/byte_buffer.h"

// The bytes one value takes in a buffer: up to 8 held here, or the text of a string value (borrowed
// from the value or the argument text scratch; valid while they are). Not copyable: `bytes` may point
// at `fixed`.
struct BufferValueBytes {
    BufferValueBytes() = default;
    BufferValueBytes(const BufferValueBytes&) = delete;
    BufferValueBytes& operator=(const BufferValueBytes&) = delete;

    uint8_t fixed[8] = {};
    const uint8_t* bytes = fixed;
    int64_t length = 0;
};

// The bytes of a value as a typed write stores them (a string with its terminator, a text without).
// `fillRules`: u16 and u32 take the low bits of Arg_GetInt32 (as Fill does) instead of Arg_GetUint32.
// False for an unknown type or a null text.
bool BufferValue_Encode(int32_t type, const RValue* value, bool fillRules, BufferValueBytes* out);
// The value of the Buffer_TypeSize(type) bytes at `bytes` (fixed-size types; others give real 0).
void BufferValue_Decode(int32_t type, const uint8_t* bytes, RValue* out);
// A string value of the bytes from `start` up to the first zero byte or `end`; returns its length.
int64_t BufferValue_SetStringUpToZero(RValue* out, const uint8_t* start, const uint8_t* end);

// a mod n in 0 .. n - 1 (n > 0) for either sign of a.
inline int64_t Buffer_Modulo(int64_t a, int64_t n) {
    const int64_t r = a % n;
    return r < 0 ? r + n : r;
}

inline int32_t Buffer_SaturateInt32(int64_t v) {
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<int32_t>(v);
}

inline bool Buffer_IsKnownType(int32_t type) { return type >= eBuffer_U8 && type <= eBuffer_Text; }

inline bool Buffer_IsTextType(int32_t type) { return type == eBuffer_String || type == eBuffer_Text; }
