#include "engine/base/crc32.h"

#include <array>
#include <cstring>

namespace {

// Slicing by eight (and by four for a tail): tables[0] is the usual byte table; tables[k][i] is the register contribution of
// byte value i followed by k zero bytes, so that eight bytes fold into the register with eight
// independent look-ups.
using Crc32Tables = std::array<std::array<uint32_t, 256>, 8>;

constexpr Crc32Tables BuildTables() {
    Crc32Tables tables{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t x = i;
        for (int bit = 0; bit < 8; ++bit)
            x = (x & 1u) ? (x >> 1) ^ 0xEDB88320u : x >> 1;
        tables[0][i] = x;
    }
    for (size_t k = 1; k < tables.size(); ++k)
        for (uint32_t i = 0; i < 256; ++i)
            tables[k][i] = (tables[k - 1][i] >> 8) ^ tables[0][tables[k - 1][i] & 0xFFu];
    return tables;
}

// Computed at compile time: every thread reads them from the start, and nothing ever writes them.
constexpr Crc32Tables kTables = BuildTables();

// Four bytes as a little-endian word, whatever the host's byte order (one load on little-endian hosts).
inline uint32_t LoadLe32(const unsigned char* p) {
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

uint32_t Feed(uint32_t r, const unsigned char* p, size_t length) {
    const Crc32Tables& t = kTables;
    for (; length >= 8; p += 8, length -= 8) {
        const uint32_t low = LoadLe32(p) ^ r;
        const uint32_t high = LoadLe32(p + 4);
        r = t[7][low & 0xFFu] ^ t[6][(low >> 8) & 0xFFu] ^ t[5][(low >> 16) & 0xFFu] ^ t[4][low >> 24] ^
            t[3][high & 0xFFu] ^ t[2][(high >> 8) & 0xFFu] ^ t[1][(high >> 16) & 0xFFu] ^ t[0][high >> 24];
    }
    // The tail (short keys end here) in at most two steps: four bytes, then the last one to three.
    // Feeding k <= 4 bytes w is (r >> 8k) ^ the sum of tables[k-1-j][byte j of (r ^ w)].
    if (length >= 4) {
        const uint32_t x = LoadLe32(p) ^ r;
        r = t[3][x & 0xFFu] ^ t[2][(x >> 8) & 0xFFu] ^ t[1][(x >> 16) & 0xFFu] ^ t[0][x >> 24];
        p += 4;
        length -= 4;
    }
    switch (length) {
    case 3: {
        const uint32_t x = r ^ (static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16);
        r = (r >> 24) ^ t[2][x & 0xFFu] ^ t[1][(x >> 8) & 0xFFu] ^ t[0][(x >> 16) & 0xFFu];
        break;
    }
    case 2: {
        const uint32_t x = r ^ (static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8);
        r = (r >> 16) ^ t[1][x & 0xFFu] ^ t[0][(x >> 8) & 0xFFu];
        break;
    }
    case 1:
        r = (r >> 8) ^ t[0][(r ^ p[0]) & 0xFFu];
        break;
    default:
        break;
    }
    return r;
}

} // namespace

void Crc32_InitTable() {}

uint32_t Crc32_Compute(const void* bytes, int length) {
    if (bytes == nullptr || length <= 0) return 0xFFFFFFFFu;
    return Feed(0xFFFFFFFFu, static_cast<const unsigned char*>(bytes), static_cast<size_t>(length));
}

uint32_t Crc32_ComputeText(const char* text) {
    if (text == nullptr) return 0xFFFFFFFFu;
    return Feed(0xFFFFFFFFu, reinterpret_cast<const unsigned char*>(text), std::strlen(text));
}
