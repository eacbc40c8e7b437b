// One script value in saved data (saved games keep global and instance variables this way): its kind
// word as s32, then by kind: real and bool an f64, string a zero-terminated string, array an s32
// length and each item the same way (an array value without array as the length 0, since the reader
// always reads a length), pointer a u64 (sign-extended), int32 an s32, int64 a u64. Every other kind
// is the kind word alone. Flags are not kept. Each field is a typed buffer write, aligned like any
// other.
//
// Objects are not saved by value: an object value reads back as an object value with a null pointer.
//
// Main thread only.
#pragma once

#include "engine/core/rvalue.h"

class IBuffer;

// Writes the value at the buffer's position.
void RValue_WriteToBuffer(const RValue* value, IBuffer* buffer);
// Reads a value from the buffer's position into a raw destination. The fields read follow the kind,
// the kind word's low 24 bits (as the writer chose them); a kind above 13 keeps its word, with a zero
// payload. An array reads into a new array (count 1, unowned); a length below 0, or more
// items than the rest of the buffer can hold, is corrupt data and reads as that many items as fit, and
// arrays nested more than kSavedValueMaxNesting deep read as undefined without reading further.
void RValue_ReadFromBuffer(RValue* destination, IBuffer* buffer);

inline constexpr int kSavedValueMaxNesting = 256;
