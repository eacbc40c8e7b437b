// Text form of the data-structure containers.
//
// A container's text is the upper-case hexadecimal form of a little-endian byte stream (CStream): an
// int32 version naming the kind and item layout, the kind's header fields, then the items.
//
//   kind      writes  reads          header                        body
//   stack     103     101-103        count                         count items, bottom first
//   queue     203     201-203        tail, head, capacity          every storage slot, slot 0 first
//   list      303     301-303        count                         count items, position 0 first
//   map       403     401-403        count                         count key/value pairs, iteration order
//   priority  503     501-503        count                         count priorities, then count values
//   grid      603     601-603        width, height                 width x height items, x outer, y inner
//
// The version's last digit picks the item layout (DsReadMode). Items written (layout x03) are an
// int32 kind (the low 24 bits of the kind word: nesting marks are not written) and a payload:
//   0 real, 13 bool   8-byte real
//   1 string          int32 byte length, then the bytes (no terminator)
//   2 array           int32 length, then that many items
//   3 pointer         int64: the pointer's low 32 bits, sign-extended
//   5 undefined       nothing
//   7 int32           int32
//   10 int64          int64
//   other kinds       nothing (and "Attempting to WriteValue for unsupported type %d\n" on the
//                     debug console, with the whole kind word)
// Layout x02 differs for arrays: int32 n; n == 1 is followed by one length and its items (a flat
// array), any other n by n rows of length and items (an array of arrays). Layout x01 knows reals,
// strings and arrays of rows; other kinds carry nothing. The legacy layout is kind, real and string,
// and always reads as a string of that text.
//
// Texts are untrusted. Readers check every count against the bytes that remain (each item takes at
// least 4 bytes, a legacy item 16), require 0 <= head <= tail <= capacity for a queue, bound array
// nesting at kDsMaxTextNesting levels and mask each kind read to 24 bits. A pointer never comes back
// from a text: kind 3 reads as an int64 holding the stored number. A text that fails these checks
// reads as false and leaves the container unchanged (a map is emptied, as for any failed map read).
// A text that merely ends early reads 0 for every missing number, within those bounds.
#pragma once

#include <cstdint>

#include "engine/core/rvalue.h"

class CStream;

enum DsReadMode : int32_t {
    kDsReadLegacy = 0,
    kDsReadX01 = 1,
    kDsReadX02 = 2,
    kDsReadX03 = 3,
};

// Array levels a text may nest (the writer writes a deeper array, or an array that contains itself,
// as an empty array).
inline constexpr int32_t kDsMaxTextNesting = 256;

// Writes one item in layout x03.
void DsValue_Write(CStream* stream, const RValue* value);

// Reads one item in the given layout into out (initialised; released first). False when the item is
// structurally bad (a length the remaining bytes cannot hold, a negative length, nesting too deep);
// out is then undefined.
bool DsValue_Read(RValue* out, CStream* stream, DsReadMode mode);

// Legacy map entry texts: decode one key or value at *cursor. The real takes up to 16 digits
// (two per byte, most significant byte first; further digits are skipped, a lone last digit is a high
// nibble) and the cursor stops at the ',', ':' or NUL that ended it. The string takes the pairs
// before the next ',', ':' or NUL into a new text from the memory manager (the caller frees it); the
// cursor stops after the last pair. Digits decode as c - 55 for c >= 'A', else c - 48.
double DsLegacy_ReadHexReal(const char** cursor);
char* DsLegacy_ReadHexString(const char** cursor);
