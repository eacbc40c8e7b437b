// Checked reads of a file image that audio chunks lie in (the game data file or an audio-group file):
// every read names the block it must lie in and fails instead of reading past its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct AudioImage {
    const uint8_t* data = nullptr;
    size_t size = 0;

    // A u32 at [offset, offset + 4) of the block [base, base + length).
    static bool U32(const uint8_t* base, size_t length, size_t offset, uint32_t* out) {
        if (!base || offset > length || length - offset < 4) return false;
        std::memcpy(out, base + offset, 4);
        return true;
    }
    bool FileU32(size_t offset, uint32_t* out) const { return U32(data, size, offset, out); }
    bool FileI32(size_t offset, int32_t* out) const {
        uint32_t v = 0;
        if (!FileU32(offset, &v)) return false;
        *out = static_cast<int32_t>(v);
        return true;
    }
    // True when [offset, offset + length) lies inside the image.
    bool Holds(size_t offset, size_t length) const { return offset <= size && size - offset >= length; }
    // The zero-terminated text at an offset; null when the offset is 0 or the text does not end inside
    // the image.
    const char* Text(uint32_t offset) const {
        if (offset == 0 || offset >= size) return nullptr;
        if (!std::memchr(data + offset, 0, size - offset)) return nullptr;
        return reinterpret_cast<const char*>(data + offset);
    }
};
