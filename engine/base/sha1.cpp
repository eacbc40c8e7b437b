/*
 * Computes SHA-1 digests piece by piece and builds a keyed code from two of them. A context goes
 * through SHA1_Init, then SHA1_Update calls, then SHA1_Final, and its digest words are the result
 * only once SHA1_Final has returned true. Input collects in the context's block; when that is
 * full, ProcessBlock folds it into the digest words and sets blockIndex back to 0, so the index
 * stays below 64 between calls.
 */
#include "engine/base/sha1.h"

#include <cstdio>
#include <cstring>

namespace {

inline uint32_t RotateLeft(uint32_t x, int n) { return (x << n) | (x >> (32 - n)); }

void ProcessBlock(SHA1Context* context) {
    constexpr uint32_t kRound[4] = {0x5A827999, 0x6ED9EBA1, 0x8F1BBCDC, 0xCA62C1D6};
    uint32_t w[80];
    for (int t = 0; t < 16; ++t) {
        const uint8_t* p = context->block + 4 * t;
        // Shifts build each word big-endian whatever the host's byte order: bytes 61 62 63 80 give
        // 0x61626380.
        w[t] = static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 |
               static_cast<uint32_t>(p[2]) << 8 | p[3];
    }
    for (int t = 16; t < 80; ++t) w[t] = RotateLeft(w[t - 3] ^ w[t - 8] ^ w[t - 14] ^ w[t - 16], 1);
    uint32_t a = context->digest[0], b = context->digest[1], c = context->digest[2], d = context->digest[3],
             e = context->digest[4];
    for (int t = 0; t < 80; ++t) {
        uint32_t f;
        if (t < 20) {
            f = (b & c) | (~b & d);
        } else if (t < 40 || t >= 60) {
            f = b ^ c ^ d;
        } else {
            f = (b & c) | (b & d) | (c & d);
        }
        // The constant changes every 20 rounds (t = 59 takes kRound[2], t = 60 kRound[3]), and the
        // unsigned sum wraps modulo 2^32 as the algorithm requires.
        const uint32_t temp = RotateLeft(a, 5) + f + e + w[t] + kRound[t / 20];
        e = d;
        d = c;
        c = RotateLeft(b, 30);
        b = a;
        a = temp;
    }
    // Adding to the old words, not replacing them, makes the digest depend on every earlier block.
    context->digest[0] += a;
    context->digest[1] += b;
    context->digest[2] += c;
    context->digest[3] += d;
    context->digest[4] += e;
    context->blockIndex = 0;
}

} // namespace

void SHA1_Init(SHA1Context* context) {
    context->digest[0] = 0x67452301;
    context->digest[1] = 0xEFCDAB89;
    context->digest[2] = 0x98BADCFE;
    context->digest[3] = 0x10325476;
    context->digest[4] = 0xC3D2E1F0;
    context->lengthLow = context->lengthHigh = 0;
    std::memset(context->block, 0, sizeof context->block);
    context->blockIndex = 0;
    context->computed = false;
    context->corrupted = false;
}

void SHA1_Update(SHA1Context* context, const void* bytes, size_t length) {
    if (length == 0 || !bytes) return;
    if (context->computed || context->corrupted) {
        context->corrupted = true;
        return;
    }
    const uint64_t bits = static_cast<uint64_t>(context->lengthHigh) << 32 | context->lengthLow;
    const uint64_t added = static_cast<uint64_t>(length) << 3;
    // The shift test catches a length whose bit count would not fit in `added`, the second a
    // wrapped sum. Both come before any store, so a refused call leaves count and block as they
    // were.
    if ((length >> 61) != 0 || bits + added < bits) {
        context->corrupted = true;
        return;
    }
    context->lengthLow = static_cast<uint32_t>(bits + added);
    context->lengthHigh = static_cast<uint32_t>((bits + added) >> 32);
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    while (length > 0) {
        // At least 1, so the loop always advances. With blockIndex 60 and 10 bytes, 4 complete the
        // block and 6 start the next.
        const size_t room = 64 - static_cast<size_t>(context->blockIndex);
        const size_t take = length < room ? length : room;
        std::memcpy(context->block + context->blockIndex, in, take);
        context->blockIndex += static_cast<int>(take);
        in += take;
        length -= take;
        if (context->blockIndex == 64) ProcessBlock(context);
    }
}

bool SHA1_Final(SHA1Context* context) {
    // Tested before `computed`, so an update after a successful final makes later calls fail.
    if (context->corrupted) return false;
    if (context->computed) return true;
    context->block[context->blockIndex++] = 0x80;
    // The bit count needs bytes 56 to 63. After 55 pending bytes the index is 56 and the count
    // still fits; after 56 it is 57, so this block is zero-filled and processed, and the count
    // goes into a second one.
    if (context->blockIndex > 56) {
        std::memset(context->block + context->blockIndex, 0, 64 - static_cast<size_t>(context->blockIndex));
        ProcessBlock(context);
    }
    std::memset(context->block + context->blockIndex, 0, 56 - static_cast<size_t>(context->blockIndex));
    const uint32_t words[2] = {context->lengthHigh, context->lengthLow};
    for (int i = 0; i < 8; ++i) context->block[56 + i] = static_cast<uint8_t>(words[i / 4] >> (24 - 8 * (i % 4)));
    ProcessBlock(context);
    std::memset(context->block, 0, sizeof context->block);
    context->computed = true;
    return true;
}

void SHA1_DigestText(const SHA1Context* context, char* text) {
    // Each call's terminating zero is overwritten by the next call's first digit; the last stays
    // at text[40].
    for (int i = 0; i < 5; ++i) std::snprintf(text + 8 * i, 9, "%08x", context->digest[i]);
}

namespace {

// The digest of a computed context as its 20 bytes, big-endian words in order.
void DigestBytes(const SHA1Context& context, uint8_t out[20]) {
    for (int i = 0; i < 20; ++i)
        out[i] = static_cast<uint8_t>(context.digest[i / 4] >> (24 - 8 * (i % 4)));
}

} // namespace

void HMAC_SHA1(const void* key, size_t keyLength, const void* message, size_t messageLength,
               uint8_t out[20]) {
    uint8_t block[64] = {};
    // A hashed key fills 20 bytes and the other 44 stay zero; a key of exactly 64 bytes is used
    // unhashed.
    if (keyLength > sizeof block) {
        SHA1Context hashed;
        SHA1_Init(&hashed);
        SHA1_Update(&hashed, key, keyLength);
        SHA1_Final(&hashed);
        DigestBytes(hashed, block);
    } else if (keyLength > 0) {
        std::memcpy(block, key, keyLength);
    }
    uint8_t pad[64];
    for (size_t i = 0; i < sizeof pad; ++i)
        pad[i] = static_cast<uint8_t>(block[i] ^ 0x36);
    SHA1Context inner;
    SHA1_Init(&inner);
    SHA1_Update(&inner, pad, sizeof pad);
    SHA1_Update(&inner, message, messageLength);
    SHA1_Final(&inner);
    uint8_t innerDigest[20];
    DigestBytes(inner, innerDigest);
    // The inner context has already consumed `pad`, so the buffer can be reused for the outer key.
    for (size_t i = 0; i < sizeof pad; ++i)
        pad[i] = static_cast<uint8_t>(block[i] ^ 0x5c);
    SHA1Context outer;
    SHA1_Init(&outer);
    SHA1_Update(&outer, pad, sizeof pad);
    SHA1_Update(&outer, innerDigest, sizeof innerDigest);
    SHA1_Final(&outer);
    DigestBytes(outer, out);
}
