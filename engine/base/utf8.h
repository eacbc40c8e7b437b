// UTF-8 routines shared by the string built-ins, path splitting, the input dialogs, text drawing and
// the string prototype.
//
// Every routine but Utf8_IsWellFormed works on NUL-terminated byte texts and does no validation. One lead-byte rule gives the
// length of the sequence a byte starts:
//   below 0x80                      1 byte
//   (b & 0xF8) == 0xF0              4 bytes
//   otherwise bit 0x20 set          3 bytes (so 0xF8..0xFF and some stray continuation bytes too)
//   otherwise                       2 bytes
// and the code point is assembled from the low bits of the lead byte and 6 bits of each further byte.
//
// A sequence cut short by the terminator (text that ends inside a multi-byte sequence) never reads
// past it: it decodes from the bytes that are there and the walk stops at the terminator.
//
// Pure functions; callable from any thread.
#pragma once

#include <cstddef>
#include <cstdint>

// Bytes of the sequence that `lead` starts, by the lead-byte rule (1 to 4).
inline int Utf8_SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    if ((lead & 0xF8) == 0xF0) return 4;
    return (lead & 0x20) ? 3 : 2;
}

// Bytes Utf8_Encode writes for a code point (1 to 4).
inline int Utf8_EncodedLength(uint32_t c) {
    return c < 0x80 ? 1 : c < 0x800 ? 2 : c < 0x10000 ? 3 : 4;
}

// The start of the code point after the one at `p`; never past the terminator (at the terminator the
// terminator itself).
inline const char* Utf8_Next(const char* p) {
    const int n = Utf8_SequenceLength(static_cast<unsigned char>(*p));
    if (n == 1) return *p ? p + 1 : p;
    for (int i = 1; i < n; ++i) {
        if (p[i] == '\0') return p + i;
    }
    return p + n;
}

// Writes the 1 to 4 bytes of code point c at *cursor and advances it; writes no terminator. Values of
// 0x110000 and above are written as four bytes without a check.
void Utf8_Encode(char** cursor, uint32_t c);

// Returns the code point at *cursor and advances the cursor past it. At the terminator returns 0 and
// advances one byte. A sequence cut short by the terminator decodes from the bytes present (missing
// bytes count as zero bits) and leaves the cursor on the terminator.
uint32_t Utf8_Decode(const char** cursor);

// Whether the `size` bytes at `text` are well-formed UTF-8: every sequence in its shortest form, no
// surrogate halves (U+D800 to U+DFFF), nothing past U+10FFFF. A zero byte counts as a character.
bool Utf8_IsWellFormed(const char* text, size_t size);

// Number of code points (null: 0).
int32_t Utf8_Length(const char* text);

// The length of the longest start of the `size` bytes at `text` that is at most `most` bytes and does
// not end inside a sequence: a cut that would fall on a continuation byte moves back to the start of
// its sequence (at most 3 bytes back; a longer run of continuation bytes is cut where it falls).
size_t Utf8_CutLength(const char* text, size_t size, size_t most);

// Compares at most n code points: 0 when n code points were equal (or n <= 0); otherwise the
// difference (code point of a) - (code point of b) where they first differ or where one text ends, the
// end counting as 0.
int32_t Utf8_CompareN(const char* a, const char* b, int32_t n);

// As Utf8_CompareN without a count; two code points are equal when the C library's single-byte tolower
// maps them to the same value ('A'..'Z' only, in the "C" locale). The difference returned is that of the
// raw code points where the walk stopped.
int32_t Utf8_CompareNoCase(const char* a, const char* b);

// The first code-point start in text where the needle's code points follow; null when the text is empty
// or nothing matches. An empty needle matches at the first code point.
const char* Utf8_FindSubstring(const char* text, const char* needle);

// 1-based code-point position of the first occurrence of needle in text; 0 when either is empty or
// there is none.
int32_t Utf8_Find(const char* text, const char* needle);

// The last code point equal to c1 or c2 (path separators, typically), scanning back from the end over
// code-point starts; null when there is none.
const char* Utf8_FindLastOf(const char* text, uint32_t c1, uint32_t c2);

// The start of the code point before p (p > text): back over continuation bytes, stopping at text.
inline const char* Utf8_Previous(const char* text, const char* p) {
    if (p <= text) return text;
    --p;
    while (p > text && (static_cast<unsigned char>(*p) & 0xC0) == 0x80) --p;
    return p;
}

// Skips up to n code points from p, stopping at the terminator; returns the place reached.
const char* Utf8_Skip(const char* p, int64_t n);

// Removes min(count, length - position) code points from the 0-based code-point index `position`,
// moving the rest down and writing the terminator. Nothing happens when count <= 0, position < 0 or
// position >= length.
void Utf8_DeleteInPlace(char* text, int64_t position, int64_t count);
