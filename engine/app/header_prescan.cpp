/*
 * Walks the chunks of a FORM file just far enough to copy a few header fields out. Two
 * bounds-checked helpers do the reading: U32 takes offsets within the span it is given, TextAt
 * takes offsets from the start of the file. The walk ends at the first header chunk of at least 48
 * bytes, or with the defaults when a chunk length runs past the data.
 */
#include "engine/app/header_prescan.h"

#include <cstring>

namespace {

// The subtraction comes after the offset test, so it cannot wrap. On failure out is left as it
// was.
bool U32(const uint8_t* base, size_t length, size_t offset, uint32_t* out) {
    if (offset > length || length - offset < 4) return false;
    std::memcpy(out, base + offset, 4);
    return true;
}

// The zero-terminated text at a file offset, or empty.
std::string TextAt(const uint8_t* data, size_t size, uint32_t offset) {
    if (offset == 0 || offset >= size) return std::string();
    const void* end = std::memchr(data + offset, 0, size - offset);
    if (!end) return std::string();
    return std::string(reinterpret_cast<const char*>(data + offset), static_cast<const uint8_t*>(end) - (data + offset));
}

} // namespace

HeaderPrescan GameFile_PrescanHeader(const uint8_t* data, size_t size) {
    HeaderPrescan h;
    if (!data || size < 8 || (std::memcmp(data, "FORM", 4) != 0 && std::memcmp(data, "MROF", 4) != 0)) return h;
    size_t at = 8;
    while (size - at >= 8) {
        uint32_t length = 0;
        U32(data, size, at + 4, &length);
        if (length > size - at - 8) return h;
        const uint8_t* body = data + at + 8;
        const bool header = std::memcmp(data + at, "GEN8", 4) == 0 || std::memcmp(data + at, "GEN7", 4) == 0 ||
                            std::memcmp(data + at, "GENL", 4) == 0;
        // 48 bytes cover the name offset at 40 and the version at 44; the size fields at 60 and 64
        // need a longer body and are checked on their own.
        if (header && length >= 48) {
            uint32_t value = 0;
            h.found = true;
            h.formatVersion = body[1];
            if (U32(body, length, 40, &value)) h.gameName = TextAt(data, size, value);
            if (U32(body, length, 44, &value)) h.majorVersion = static_cast<int32_t>(value);
            if (h.formatVersion >= 8) {
                uint32_t w = 0, hh = 0;
                // Width and height are taken as a pair: if either is missing or not positive, both
                // defaults stay.
                if (U32(body, length, 60, &w) && U32(body, length, 64, &hh) && static_cast<int32_t>(w) > 0 &&
                    static_cast<int32_t>(hh) > 0) {
                    h.windowWidth = static_cast<int32_t>(w);
                    h.windowHeight = static_cast<int32_t>(hh);
                }
                U32(body, length, 68, &h.infoFlags);
            }
            return h;
        }
        at += 8 + static_cast<size_t>(length);
    }
    return h;
}
