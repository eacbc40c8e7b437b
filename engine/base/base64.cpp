/*
 * Converts bytes to Base64 text and back in buffers the caller supplies, keeping nothing between
 * calls. Encoding packs three bytes into a 24-bit group and splits it into four 6-bit alphabet
 * indices; decoding shifts the indices back into such a group. The length count and the decoder
 * share one character lookup, so '=' and a foreign character stop both alike.
 */
#include "engine/base/base64.h"

#include <cstring>

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// The 6-bit value of an alphabet character, -1 for any other character ('=' included).
int SextetOf(unsigned char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

} // namespace

size_t Base64EncodedSize(size_t length) { return 4 * ((length + 2) / 3) + 1; }

size_t Base64Encode(const void* bytes, size_t length, char* text) {
    const uint8_t* in = static_cast<const uint8_t*>(bytes);
    size_t out = 0;
    for (size_t i = 0; i < length; i += 3) {
        const size_t left = length - i;
        // Missing bytes count as zero bits and are never read: the single byte 0x4D gives indices
        // 19 and 16, so "TQ==".
        const uint32_t group = static_cast<uint32_t>(in[i]) << 16 | (left > 1 ? static_cast<uint32_t>(in[i + 1]) << 8 : 0) |
                               (left > 2 ? in[i + 2] : 0);
        text[out++] = kAlphabet[(group >> 18) & 63];
        text[out++] = kAlphabet[(group >> 12) & 63];
        text[out++] = left > 1 ? kAlphabet[(group >> 6) & 63] : '=';
        text[out++] = left > 2 ? kAlphabet[group & 63] : '=';
    }
    text[out] = '\0';
    return out;
}

int64_t Base64DecodedLength(const char* text) {
    if (!text) return 0;
    const int64_t length = static_cast<int64_t>(std::strlen(text));
    const int64_t lastGroup = (length + 3) / 4 * 4 - 4;
    // Groups before the last count as full unread, so an early '=' makes this exceed what
    // Base64Decode writes.
    int64_t result = lastGroup / 4 * 3;
    for (int64_t i = lastGroup + 1; i >= 0 && i < length && SextetOf(static_cast<unsigned char>(text[i])) >= 0; ++i)
        ++result;
    return result;
}

size_t Base64Decode(const char* text, void* bytes, size_t capacity, bool terminate) {
    uint8_t* out = static_cast<uint8_t*>(bytes);
    if (!text || !out || capacity == 0) return 0;
    // Capacity is at least 1 here, so the subtraction cannot wrap.
    const size_t limit = terminate ? capacity - 1 : capacity;
    size_t written = 0;
    uint32_t group = 0;
    int count = 0;
    auto put = [&](uint8_t b) {
        if (written < limit) out[written++] = b;
    };
    for (const unsigned char* p = reinterpret_cast<const unsigned char*>(text); *p; ++p) {
        const int sextet = SextetOf(*p);
        if (sextet < 0) break;
        group = group << 6 | static_cast<uint32_t>(sextet);
        if (++count == 4) {
            put(static_cast<uint8_t>(group >> 16));
            put(static_cast<uint8_t>(group >> 8));
            put(static_cast<uint8_t>(group));
            group = 0;
            count = 0;
        }
    }
    if (count == 2) {
        // Two characters carry 12 bits; the low 4 are padding and are dropped.
        put(static_cast<uint8_t>(group >> 4));
    } else if (count == 3) {
        // Three carry 18 bits, the low 2 padding: "TWE" gives 77 and 97.
        put(static_cast<uint8_t>(group >> 10));
        put(static_cast<uint8_t>(group >> 2));
    }
    // In bounds even after truncation, since written never passes capacity - 1.
    if (terminate) out[written] = 0;
    return written;
}
