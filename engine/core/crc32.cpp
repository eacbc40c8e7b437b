#include "engine/core/crc32.h"

#include <array>
#include <cstring>

namespace {

using Crc32Table = std::array<uint32_t, 256>;

Crc32Table BuildTable() {
    Crc32Table table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t x = i;
        for (int bit = 0; bit < 8; ++bit)
            x = (x & 1u) ? (x >> 1) ^ 0xEDB88320u : x >> 1;
        table[i] = x;
    }
    return table;
}

// The table is built on first use under the language's guarded static initialisation, so worker
// threads may compute CRCs concurrently, and before or without an explicit Crc32_InitTable. Once
// built it is never written again.
const Crc32Table& Table() {
    static const Crc32Table table = BuildTable();
    return table;
}

uint32_t Feed(uint32_t r, const unsigned char* p, size_t length) {
    const Crc32Table& table = Table();
    for (size_t i = 0; i < length; ++i)
        r = (r >> 8) ^ table[(r ^ p[i]) & 0xFFu];
    return r;
}

} // namespace

void Crc32_InitTable() {
    (void)Table();
}

uint32_t Crc32_Compute(const void* bytes, int length) {
    if (bytes == nullptr || length <= 0) return 0xFFFFFFFFu;
    return Feed(0xFFFFFFFFu, static_cast<const unsigned char*>(bytes), static_cast<size_t>(length));
}

uint32_t Crc32_ComputeText(const char* text) {
    if (text == nullptr) return 0xFFFFFFFFu;
    return Feed(0xFFFFFFFFu, reinterpret_cast<const unsigned char*>(text), std::strlen(text));
}
