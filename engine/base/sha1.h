// SHA-1 message digest (FIPS 180-1), with a context of the five result words, a 64-bit bit count in
// two 32-bit words, a 64-byte block with its fill index, and computed and corrupted flags.
//
// Used by the buffer digests, and as HMAC-SHA1 (RFC 2104) for the keyed machine id. Any thread; a
// context belongs to one user.
#pragma once

#include <cstddef>
#include <cstdint>

struct SHA1Context {
    uint32_t digest[5]; // the result words; the digest once SHA1_Final has succeeded
    uint32_t lengthLow;  // bits fed in, low word
    uint32_t lengthHigh; // bits fed in, high word
    uint8_t block[64];
    int blockIndex;
    bool computed;
    bool corrupted;
};

// The standard initial words, a zero count, both flags clear.
void SHA1_Init(SHA1Context* context);
// Adds bytes, processing each full 64-byte block. A length of 0 (or null bytes) adds nothing. A
// context already computed or corrupted, or whose bit count would pass 64 bits, becomes corrupted and
// takes nothing.
void SHA1_Update(SHA1Context* context, const void* bytes, size_t length);
// False for a corrupted context. Otherwise pads once (0x80, zeros, the 64-bit big-endian bit count),
// marks the context computed and returns true; a computed context is left as it is.
bool SHA1_Final(SHA1Context* context);

// The five result words as 40 lower-case hexadecimal digits ("%08x" each) and a terminating zero
// (41 bytes at `text`).
void SHA1_DigestText(const SHA1Context* context, char* text);

// HMAC-SHA1 (RFC 2104) of the message under the key (a key longer than 64 bytes is hashed first): the
// 20 bytes of the code into `out`.
void HMAC_SHA1(const void* key, size_t keyLength, const void* message, size_t messageLength, uint8_t out[20]);
