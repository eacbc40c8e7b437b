/*
 * Reads the paths of the game data into the path table, one slot per path. Offsets and counts are
 * checked before the bytes they name are copied, and a failed check empties the table through
 * Fail.
 */
#include "engine/app/path_chunk.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "engine/app/game_data_bytes.h"
#include "engine/world/path_table.h"

namespace {

// Five 32-bit words, the same size as the word array copied from the record below.
constexpr uint32_t kRecordSize = 20;
constexpr uint32_t kPointSize = 12;

bool Fail(std::string* error, int64_t slot, const char* what) {
    if (error) {
        char line[200];
        if (slot < 0) std::snprintf(line, sizeof line, "Path chunk: %s\n", what);
        else std::snprintf(line, sizeof line, "Path %lld: %s\n", static_cast<long long>(slot), what);
        *error += line;
    }
    // Slots filled before the failure are dropped too, so no half-loaded table remains.
    Path_FreeAll();
    return false;
}

} // namespace

bool Path_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error) {
    Path_Init();
    uint32_t count = 0;
    // An empty chunk is a valid load with no paths.
    if (!GameDataView::U32(body, length, 0, &count)) return length == 0 || Fail(error, -1, "the chunk has no count");
    // Widened to 64 bits so that a huge count cannot wrap and pass the test.
    if (uint64_t{count} * 4 > length - 4) return Fail(error, -1, "the path count runs past the end of the chunk");
    // Records are named by file offsets; each must lie, with all its points, inside this chunk.
    const uint64_t chunkAt = static_cast<uint64_t>(body - file.data);
    const uint64_t chunkEnd = chunkAt + length;
    Path_ResetSlots(static_cast<int32_t>(count));
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        GameDataView::U32(body, length, 4 + 4 * size_t{i}, &at);
        if (at == 0) continue;
        if (at < chunkAt || uint64_t{at} + kRecordSize > chunkEnd)
            return Fail(error, i, "the record lies outside the chunk");
        uint32_t word[5] = {};
        std::memcpy(word, file.data + at, sizeof word);
        const uint32_t nameAt = word[0], points = word[4];
        // The test above keeps the subtraction from going below zero. With 30 bytes left after the
        // record, two points (24) fit and three (36) fail.
        if (uint64_t{points} * kPointSize > chunkEnd - (uint64_t{at} + kRecordSize))
            return Fail(error, i, "the point count runs past the end of the chunk");
        const char* name = nullptr;
        if (nameAt != 0 && !(name = file.Text(nameAt))) return Fail(error, i, "the name lies outside the file");
        std::vector<PathPoint> read(points);
        if (points) std::memcpy(read.data(), file.data + at + kRecordSize, size_t{points} * kPointSize);
        auto path = std::make_unique<CPath>();
        path->Load(word[1], word[2] != 0, static_cast<int32_t>(word[3]), std::move(read));
        Path_FillSlot(static_cast<int32_t>(i), std::move(path), name);
    }
    return true;
}
