// A read position in the loaded game data file for readers of records that lie back to back at file
// offsets (sequences, curves, timelines): every read is checked against the end of the file, and a
// count is checked against the bytes that are left before anything is made for it.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/app/game_data_bytes.h"

class FileCursor {
public:
    FileCursor(const GameDataView& file, uint64_t at) : m_file(file), m_at(at) {}

    bool U32(uint32_t* out) {
        if (m_at > m_file.size || m_file.size - m_at < 4) return false;
        std::memcpy(out, m_file.data + m_at, 4);
        m_at += 4;
        return true;
    }
    bool I32(int32_t* out) {
        uint32_t v = 0;
        if (!U32(&v)) return false;
        *out = static_cast<int32_t>(v);
        return true;
    }
    bool F32(float* out) {
        uint32_t v = 0;
        if (!U32(&v)) return false;
        std::memcpy(out, &v, 4);
        return true;
    }
    // A text offset: true with null for 0, false for a text that does not end inside the file.
    bool Text(const char** out) {
        uint32_t offset = 0;
        if (!U32(&offset)) return false;
        *out = m_file.Text(offset);
        return offset == 0 || *out != nullptr;
    }
    // Whether `count` records of at least `size` bytes each fit in what is left of the file; false for
    // a negative count.
    bool Fits(int32_t count, uint32_t size) const {
        if (count < 0) return false;
        return m_at <= m_file.size && static_cast<uint64_t>(count) * size <= m_file.size - m_at;
    }
    // Moves on to the next multiple of 4 from the start of the file.
    void Align4() { m_at = (m_at + 3) & ~uint64_t{3}; }
    uint64_t At() const { return m_at; }
    const GameDataView& File() const { return m_file; }

private:
    const GameDataView& m_file;
    uint64_t m_at;
};
