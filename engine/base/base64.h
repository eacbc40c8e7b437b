// Base64 (RFC 4648): the standard alphabet A-Z a-z 0-9 + /, '=' padding, no line breaks.
//
// Used by the buffer encodings and the secure map files. Any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes that Base64Encode needs for `length` input bytes, terminator included: 4 x ceil(length / 3) + 1.
size_t Base64EncodedSize(size_t length);

// Writes the Base64 text of the bytes with '=' padding to a multiple of four characters and a
// terminating zero; `text` holds at least Base64EncodedSize(length) bytes. Returns the text length.
size_t Base64Encode(const void* bytes, size_t length, char* text);

// The byte count the text stands for, computed from its end: with L its length and b = (L rounded up
// to a multiple of 4) - 4, (b / 4) x 3 plus the number of alphabet characters from index b + 1 on,
// before the first other character or '='. So a final group of 2, 3 or 4 characters counts 1, 2 or 3
// bytes, one of 1 character none. -3 for an empty text; 0 for null.
int64_t Base64DecodedLength(const char* text);

// Decodes groups of four characters into `bytes`, stopping at the first '=' or the first character
// outside the alphabet; a final group of 2 or 3 characters gives 1 or 2 bytes, a single character
// none. Writes at most `capacity` bytes (capacity - 1 and then a zero byte when `terminate` is set).
// Returns the number of decoded bytes written (the terminator not counted).
size_t Base64Decode(const char* text, void* bytes, size_t capacity, bool terminate);
