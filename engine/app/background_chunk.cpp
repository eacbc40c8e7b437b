/*
 * Turns the background chunk into table entries. Background_Load empties the table, sizes it to
 * the chunk's count, then checks each record, lets a CBackground read it and moves the object into
 * its slot. Errors go through Fail, which empties the table again, so a failed load leaves no
 * partial set behind.
 */
#include "engine/app/background_chunk.h"

#include <cstdio>
#include <memory>

#include "engine/app/game_data_bytes.h"
#include "engine/app/texture_chunks.h"
#include "engine/core/code/game_header.h"
#include "engine/gpu/texture_pages.h"
#include "engine/render/background.h"
#include "engine/render/background_table.h"

namespace {

// A negative slot means the chunk as a whole, so the message then names no background.
bool Fail(std::string* error, int64_t slot, const char* what) {
    if (error) {
        char line[200];
        if (slot < 0) std::snprintf(line, sizeof line, "Background chunk: %s\n", what);
        else std::snprintf(line, sizeof line, "Background %lld: %s\n", static_cast<long long>(slot), what);
        *error += line;
    }
    Background_Init();
    return false;
}

} // namespace

bool Background_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error) {
    Background_Init();
    uint32_t count = 0;
    // A chunk of length 0 counts as having no backgrounds and succeeds; one too short for the
    // count fails.
    if (!GameDataView::U32(body, length, 0, &count)) return length == 0 || Fail(error, -1, "the chunk has no count");
    if (uint64_t{count} * 4 > length - 4) return Fail(error, -1, "the background count runs past the end of the chunk");
    Background_ResetSlots(count);
    const bool readTileSet = GameHeader_IsVersionTwoMode();
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t at = 0;
        GameDataView::U32(body, length, 4 + 4 * size_t{i}, &at);
        // The slot stays empty instead of being closed up, so later backgrounds keep their
        // indices.
        if (at == 0) continue;
        // Covers the fixed part only; LoadFromChunk is given the bytes left in the file to bound
        // what follows.
        if (!file.Holds(at, kBackgroundChunkRecordSize)) return Fail(error, i, "the record runs past the end of the file");
        uint32_t nameAt = 0, entryAt = 0;
        file.FileU32(at, &nameAt);
        file.FileU32(size_t{at} + 16, &entryAt);
        const char* name = nullptr;
        if (nameAt != 0 && !(name = file.Text(nameAt))) return Fail(error, i, "the name lies outside the file");
        if (entryAt != 0 && !file.Holds(entryAt, kTexturePageItemSize))
            return Fail(error, i, "the texture-page item lies outside the file");
        // The file image is writable: texture-page items hold texture ids once the pages are read.
        auto* entry = entryAt ? reinterpret_cast<TexturePageEntry*>(file.data + entryAt) : nullptr;
        auto background = std::make_unique<CBackground>();
        std::string why;
        if (!background->LoadFromChunk(file.data + at, file.size - at, entry, readTileSet, &why))
            return Fail(error, i, why.c_str());
        Background_FillSlot(static_cast<int32_t>(i), std::move(background), name);
    }
    return true;
}
