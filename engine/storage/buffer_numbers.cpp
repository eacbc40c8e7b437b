/*
 * Wraps a plain number in a real for a typed write and unwraps it after a typed read, whichever
 * numeric kind the buffer hands back.
 */
#include "engine/storage/buffer_numbers.h"

#include <cstdint>

#include "engine/core/rvalue.h"
#include "engine/storage/byte_buffer.h"

void Buffer_WriteNumber(IBuffer* buffer, int32_t type, double n) {
    const RValue v = RValue_MakeReal(n);
    buffer->Write(type, &v);
}

void Buffer_WriteS32(IBuffer* buffer, int32_t n) { Buffer_WriteNumber(buffer, eBuffer_S32, n); }
void Buffer_WriteU32(IBuffer* buffer, uint32_t n) { Buffer_WriteNumber(buffer, eBuffer_U32, n); }
void Buffer_WriteF32(IBuffer* buffer, float f) { Buffer_WriteNumber(buffer, eBuffer_F32, f); }

double Buffer_ReadNumber(IBuffer* buffer, int32_t type, bool* read) {
    // Starts undefined, so a read that stores nothing, or a value that is no number, ends as 0.
    RValue v = RValue_MakeUndefined();
    const bool ok = buffer->Read(type, &v) == 0;
    double n = 0;
    switch (v.Kind()) {
    case VALUE_REAL: n = v.real; break;
    case VALUE_INT32: n = v.i32; break;
    case VALUE_INT64: n = static_cast<double>(v.i64); break;
    default: break;
    }
    v.Free();
    if (read) *read = ok;
    return n;
}

int32_t Buffer_ReadS32(IBuffer* buffer) {
    const double n = Buffer_ReadNumber(buffer, eBuffer_S32);
    return n >= INT32_MIN && n <= INT32_MAX ? static_cast<int32_t>(n) : 0;
}

uint32_t Buffer_ReadU32(IBuffer* buffer) {
    const double n = Buffer_ReadNumber(buffer, eBuffer_U32);
    // The test comes before the cast because converting an out-of-range double is undefined. The
    // -3 of a read past the end becomes 0 here, while Buffer_ReadS32 returns it as -3.
    return n >= 0 && n <= UINT32_MAX ? static_cast<uint32_t>(n) : 0;
}

float Buffer_ReadF32(IBuffer* buffer) { return static_cast<float>(Buffer_ReadNumber(buffer, eBuffer_F32)); }
