// Reading and patching the bytes of a game data file a test built: 32-bit words and the chunks.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <utility>
#include <vector>

namespace testsupport {

// The little-endian 32-bit word at `at`.
inline uint32_t Get(const std::vector<uint8_t>& b, size_t at) {
    uint32_t v = 0;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

inline void Set(std::vector<uint8_t>& b, size_t at, uint32_t v) { std::memcpy(b.data() + at, &v, 4); }

// The body offset and length of a chunk of a built file (a failure of the test when there is none).
inline std::pair<size_t, uint32_t> Chunk(const std::vector<uint8_t>& b, const char* tag) {
    for (size_t at = 8; at + 8 <= b.size(); at += 8 + Get(b, at + 4))
        if (std::memcmp(b.data() + at, tag, 4) == 0) return {at + 8, Get(b, at + 4)};
    ADD_FAILURE() << "no chunk " << tag;
    return {0, 0};
}

// Makes the sprite record at file offset `record` of a version-2 game a skeleton sprite whose payload
// is a version-2 skeleton with empty texts and no pages. The record must be an extended one of record
// version 1 with two frames: the payload's 16 bytes then lie over its frame list and mask count.
inline void MakeEmptySkeletonRecord(std::vector<uint8_t>& b, size_t record) {
    constexpr size_t kPayload = 76;
    Set(b, record + 64, 2); // kind: skeleton
    Set(b, record + kPayload, 2);
    for (size_t k = 1; k < 4; ++k) Set(b, record + kPayload + 4 * k, 0);
}

} // namespace testsupport
