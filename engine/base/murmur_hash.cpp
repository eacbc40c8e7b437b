/*
 * Mixes a byte range into one 32-bit state: whole four-byte blocks first, then up to three
 * leftover bytes, then the length and a final scramble.
 */
#include "engine/base/murmur_hash.h"

#include <cstring>

namespace {

// r must lie in 1 to 31, since a shift by 32 is undefined; the callers pass 13 and 15.
uint32_t RotateLeft(uint32_t x, int r) { return (x << r) | (x >> (32 - r)); }

uint32_t FinalMix(uint32_t h) {
    h ^= h >> 16;
    h *= 0x85ebca6bu;
    h ^= h >> 13;
    h *= 0xc2b2ae35u;
    h ^= h >> 16;
    return h;
}

} // namespace

uint32_t MurmurHash3_32(const void* data, size_t length, uint32_t seed) {
    const auto* bytes = static_cast<const uint8_t*>(data);
    const size_t blocks = length / 4;
    constexpr uint32_t c1 = 0xcc9e2d51u;
    constexpr uint32_t c2 = 0x1b873593u;
    uint32_t h = seed;

    for (size_t i = 0; i < blocks; ++i) {
        const uint8_t* p = bytes + i * 4;
        // Building the word from single bytes gives the same hash on either byte order and lets
        // data be unaligned.
        uint32_t k = static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
                     (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
        k *= c1;
        k = RotateLeft(k, 15);
        k *= c2;
        h ^= k;
        h = RotateLeft(h, 13);
        h = h * 5 + 0xe6546b64u;
    }

    const uint8_t* tail = bytes + blocks * 4;
    uint32_t k = 0;
    // For length 7, one block is done and three bytes remain: cases 3, 2 and 1 run in turn, and
    // the last mixes k into h.
    switch (length & 3) {
    case 3:
        k ^= static_cast<uint32_t>(tail[2]) << 16;
        [[fallthrough]];
    case 2:
        k ^= static_cast<uint32_t>(tail[1]) << 8;
        [[fallthrough]];
    case 1:
        k ^= tail[0];
        k *= c1;
        k = RotateLeft(k, 15);
        k *= c2;
        h ^= k;
        break;
    default:
        break;
    }

    h ^= static_cast<uint32_t>(length);
    return FinalMix(h);
}

uint32_t HashCString(const char* text) {
    if (!text) text = "";
    return MurmurHash3_32(text, std::strlen(text), 0);
}
