// Checked reads of the loaded game data file for the chunk readers: every read names the block it
// must lie in (a chunk body or the whole file) and fails instead of reading past its end.
//
// File offsets are u32 offsets from the start of the file; text offsets name a zero-terminated text
// that must end inside the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

struct GameDataView {
    uint8_t* data = nullptr; // the writable file image (readers may patch it in place)
    size_t size = 0;

    // A u32 at [offset, offset + 4) of the block [base, base + length).
    static bool U32(const uint8_t* base, size_t length, size_t offset, uint32_t* out) {
        if (offset > length || length - offset < 4) return false;
        std::memcpy(out, base + offset, 4);
        return true;
    }
    static bool I32(const uint8_t* base, size_t length, size_t offset, int32_t* out) {
        uint32_t v = 0;
        if (!U32(base, length, offset, &v)) return false;
        *out = static_cast<int32_t>(v);
        return true;
    }
    bool FileU32(size_t offset, uint32_t* out) const { return U32(data, size, offset, out); }
    // True when [offset, offset + length) lies inside the file.
    bool Holds(size_t offset, size_t length) const { return offset <= size && size - offset >= length; }
    // The zero-terminated text at a file offset; null when the offset is 0 or the text does not end
    // inside the file.
    const char* Text(uint32_t offset) const {
        if (offset == 0 || offset >= size) return nullptr;
        if (!std::memchr(data + offset, 0, size - offset)) return nullptr;
        return reinterpret_cast<const char*>(data + offset);
    }
};
