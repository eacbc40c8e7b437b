#include "engine/app/code_chunk.h"

#include <climits>
#include <cstdio>
#include <vector>

#include "engine/core/code/code_records.h"

namespace {

constexpr int32_t kRelativeOffsetVersion = 15;

bool Fail(std::string* error, const char* what, uint32_t entry) {
    if (error) {
        char line[160];
        std::snprintf(line, sizeof line, "Code chunk: %s (entry %u)\n", what, entry);
        *error += line;
    }
    return false;
}

} // namespace

bool CodeChunk_ReadBytecode(const uint8_t* body, size_t length, const GameDataView& file, int32_t version,
                            std::string* error) {
    Code_SetBytecode({});
    if (version < kRelativeOffsetVersion) return true;
    uint32_t count = 0;
    if (!GameDataView::U32(body, length, 0, &count) || (length - 4) / 4 < count)
        return Fail(error, "its count runs past the chunk", 0);
    std::vector<CodeBytecode> entries(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0, name = 0, size = 0, counts = 0, parent = 0;
        int32_t relative = 0;
        GameDataView::U32(body, length, 4 + 4 * size_t{i}, &at);
        if (!file.FileU32(at, &name) || !file.FileU32(at + size_t{4}, &size) || !file.FileU32(at + size_t{8}, &counts) ||
            !GameDataView::I32(file.data, file.size, at + size_t{12}, &relative) || !file.FileU32(at + size_t{16}, &parent))
            return Fail(error, "the entry lies outside the game data", i);
        const int64_t start = int64_t{at} + 12 + relative;
        if (start < 0 || !file.Holds(static_cast<size_t>(start), size) || size > INT32_MAX)
            return Fail(error, "the bytecode lies outside the game data", i);
        CodeBytecode& e = entries[i];
        e.name = file.Text(name);
        if (size == 0) continue; // no bytecode
        e.block = file.data + start;
        e.blockLength = static_cast<int32_t>(size);
        e.localCount = static_cast<int32_t>(counts & 0xFFFF);
        e.argumentCount = static_cast<int32_t>(counts >> 16);
        if (parent == 0) continue;
        // A child shares the block of the earlier entry whose bytecode holds its start.
        for (uint32_t k = 0; k < i; ++k) {
            const CodeBytecode& p = entries[k];
            if (p.start == 0 && p.block <= e.block && e.block < p.block + p.blockLength) {
                e.start = static_cast<int32_t>(e.block - p.block);
                e.block = p.block;
                e.blockLength = p.blockLength;
                break;
            }
        }
    }
    Code_SetBytecode(std::move(entries));
    return true;
}

void CodeChunk_Free() { Code_SetBytecode({}); }
