// MD5 message digest (RFC 1321), with the reference code's context: the bit count in two 32-bit
// words, the four state words, a 64-byte input block and the 16-byte digest.
//
// Used by the buffer digests and the secure map files. Any thread; a context belongs to one user.
#pragma once

#include <cstddef>
#include <cstdint>

struct MD5Context {
    uint32_t count[2]; // bits fed in, low word first
    uint32_t state[4];
    uint8_t block[64];
    uint8_t digest[16]; // valid after MD5_Final
};

// The standard initial state words and a zero count.
void MD5_Init(MD5Context* context);
// Adds bytes, transforming each full 64-byte block. Null bytes or a length of 0 add nothing.
void MD5_Update(MD5Context* context, const void* bytes, size_t length);
// Pads (0x80, zeros to 56 bytes mod 64, the 64-bit little-endian bit count), transforms and stores
// the 16 digest bytes in the context.
void MD5_Final(MD5Context* context);

// The digest as 32 lower-case hexadecimal digits and a terminating zero (33 bytes at `text`).
void MD5_DigestText(const MD5Context* context, char* text);
