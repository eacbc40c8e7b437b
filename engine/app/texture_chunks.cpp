/*
 * Keeps the texture-page items of the game data, makes a texture from each texture page, and links
 * the two. TexturePageItems_Keep stores pointers to the items; Texture_Load then creates the
 * pages, rewrites the items' page numbers in place and has the texture groups do the same for
 * their lists. Items and image blocks stay in the file image, so it must be writable and must live
 * until TextureChunks_Reset. The accessors at the end take positions in the file's tables, not
 * texture ids.
 */
#include "engine/app/texture_chunks.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/app/game_data_bytes.h"
#include "engine/app/game_file_header.h"
#include "engine/app/texture_groups.h"
#include "engine/base/debug_console.h"
#include "engine/gpu/texture_handles.h"
#include "engine/gpu/texture_pages.h"

namespace {

// One page of the file: id is the texture made for it, block points into the file image, and scale
// stays 0 outside version-2 mode.
struct Page {
    int32_t id;
    const uint8_t* block;
    uint32_t flags;
    uint32_t scale;
};

struct TextureState {
    std::vector<uint8_t*> items;
    std::vector<Page> pages;
};

// Made on first use and not destroyed at exit, so the order in which static objects are torn down
// does not matter.
TextureState& T() {
    static auto* state = new TextureState();
    return *state;
}

// Both numbers are passed to every format; one that uses a single number ignores the second, as
// printf-style functions do with extra arguments.
bool Fail(std::string* error, const char* format, unsigned a, unsigned b = 0) {
    if (error) {
        char line[256];
        std::snprintf(line, sizeof line, format, a, b);
        *error += line;
        *error += '\n';
    }
    return false;
}

// The kept items go with the file image they point into: their texture handles go first.
void ForgetItems(TextureState& t) {
    for (const uint8_t* item : t.items) TextureHandle_Forget(reinterpret_cast<const TexturePageEntry*>(item));
    t.items.clear();
}

// The textures made from the file's pages go with it (after a shutdown freed every texture, none is
// left to free).
void FreePages(TextureState& t) {
    // Texture_Free takes the id, so this runs before the list that holds the ids is cleared.
    for (const Page& page : t.pages) Texture_Free(page.id);
    t.pages.clear();
}

} // namespace

void TextureChunks_Reset() {
    ForgetItems(T());
    FreePages(T());
    T() = TextureState();
    TextureGroups_Reset();
}

bool TexturePageItems_Keep(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error) {
    TextureState& t = T();
    ForgetItems(t);
    uint32_t count = 0;
    // A body of 20 bytes has room for (20 - 4) / 4 = 4 offsets, so a count of 5 is refused. The
    // read comes first in the condition and proves length >= 4, which keeps the subtraction from
    // wrapping.
    if (!GameDataView::U32(body, length, 0, &count) || (length - 4) / 4 < count)
        return Fail(error, "Texture-page item chunk: its count runs past the chunk (%u bytes)", length);
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t offset = 0;
        GameDataView::U32(body, length, 4 + 4 * static_cast<size_t>(i), &offset);
        // An offset of 0 is an error here, unlike in the sprite table, because other data refers
        // to the items by address.
        if (offset == 0 || !file.Holds(offset, kTexturePageItemSize))
            return Fail(error, "Texture-page item %u (offset %u) lies outside the game data", i, offset);
        t.items.push_back(file.data + offset);
    }
    return true;
}

bool Texture_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error) {
    TextureState& t = T();
    FreePages(t);
    uint32_t count = 0;
    if (!GameDataView::U32(body, length, 0, &count) || (length - 4) / 4 < count)
        return Fail(error, "Texture chunk: its count runs past the chunk (%u bytes)", length);
    const bool versionTwo = GameHeader_IsVersionTwoMode();
    // The image offset is the last word of the record in both layouts: at 4 of 8 bytes, or at 8 of
    // 12.
    const uint32_t recordSize = versionTwo ? 12 : 8;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t record = 0;
        GameDataView::U32(body, length, 4 + 4 * static_cast<size_t>(i), &record);
        if (record == 0 || !file.Holds(record, recordSize))
            return Fail(error, "Texture page %u: its record (offset %u) lies outside the game data", i, record);
        Page p{};
        file.FileU32(record, &p.flags);
        if (versionTwo) file.FileU32(record + 4, &p.scale);
        uint32_t block = 0;
        file.FileU32(record + recordSize - 4, &block);
        if (block == 0 || !file.Holds(block, 4))
            return Fail(error, "Texture page %u: its image block (offset %u) lies outside the game data", i, block);
        p.block = file.data + block;
        // The block runs at most to the end of the file; its own header bounds it further.
        p.id = TexturePage_CreateFromFileData(p.block, file.size - block, (p.flags & 1) != 0);
        t.pages.push_back(p);
    }
    // Runs after the page loop, since an item may name any page. If page 2 got texture id 7, an
    // item holding 2 now holds 7. This may happen only once for the same item bytes: a second pass
    // would take the 7 for a page number.
    for (uint8_t* item : t.items) {
        int16_t page = 0;
        // Copied bytewise because an item can start at an odd address in the file.
        std::memcpy(&page, item + 20, 2);
        // An item that names no page of the file is logged and keeps its number; loading goes on.
        if (page < 0 || static_cast<uint32_t>(page) >= count) {
            DebugConsole->Output("what!!!!\n");
            continue;
        }
        const int16_t id = static_cast<int16_t>(t.pages[static_cast<size_t>(page)].id);
        std::memcpy(item + 20, &id, 2);
    }
    // Needs the finished page list, which it reads through Texture_GetCount and Texture_GetId.
    TextureGroups_MapPages();
    return true;
}

int32_t Texture_GetCount() { return static_cast<int32_t>(T().pages.size()); }
int32_t Texture_GetId(int32_t page) {
    if (page < 0 || page >= Texture_GetCount()) return -1;
    return T().pages[static_cast<size_t>(page)].id;
}
const uint8_t* Texture_GetBlock(int32_t page) {
    if (page < 0 || page >= Texture_GetCount()) return nullptr;
    return T().pages[static_cast<size_t>(page)].block;
}
uint32_t Texture_GetScale(int32_t page) {
    if (page < 0 || page >= Texture_GetCount()) return 0;
    return T().pages[static_cast<size_t>(page)].scale;
}
int32_t TexturePageItems_GetCount() { return static_cast<int32_t>(T().items.size()); }
const uint8_t* TexturePageItems_Get(int32_t index) {
    if (index < 0 || index >= TexturePageItems_GetCount()) return nullptr;
    return T().items[static_cast<size_t>(index)];
}
