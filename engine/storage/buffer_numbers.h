// Typed numbers through a buffer, as saved games keep their fields: every value passes through a real
// on its way to and from the buffer (`IBuffer::Write` and `IBuffer::Read` with a type of byte_buffer.h).
//
// Main thread only, like the buffer.
#pragma once

#include <cstdint>

class IBuffer;

void Buffer_WriteNumber(IBuffer* buffer, int32_t type, double n);
void Buffer_WriteS32(IBuffer* buffer, int32_t n);
void Buffer_WriteU32(IBuffer* buffer, uint32_t n);
void Buffer_WriteF32(IBuffer* buffer, float f);

// The number of the type read at the buffer's position, as the buffer gives it (a read past the end
// gives -3); *read (when given) tells whether the read succeeded.
double Buffer_ReadNumber(IBuffer* buffer, int32_t type, bool* read = nullptr);
// The same for the three common types; a number outside the type's range reads as 0.
int32_t Buffer_ReadS32(IBuffer* buffer);
uint32_t Buffer_ReadU32(IBuffer* buffer);
float Buffer_ReadF32(IBuffer* buffer);
