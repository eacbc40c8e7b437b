/*
 * Holds two tables of the game data: embedded images, found by name, and texture groups, found by
 * name or by texture. Each loader builds its table in a local vector and swaps it in at the end,
 * so a chunk that fails leaves the former table in place. Groups load with page numbers of the
 * file, and TextureGroups_MapPages turns these into texture ids once the pages exist. Names, image
 * entries and the sprite, skeleton, font and tileset lists point into the file image, so
 * TextureGroups_Reset has to run before that image goes away.
 */
#include "engine/app/texture_groups.h"

#include <cstdio>
#include <cstring>

#include "engine/app/game_data_bytes.h"
#include "engine/app/texture_chunks.h"
#include "engine/base/debug_console.h"
#include "engine/gpu/texture_handles.h"
#include "engine/gpu/texture_pages.h"
#include "engine/render/skeleton.h"
#include "engine/render/sprite_table.h"

namespace {

struct Tables {
    std::vector<EmbeddedImage> images;
    std::vector<TextureGroup> groups;
};

// Allocated on first use and not freed at exit, which keeps it usable while other statics are
// being destroyed.
Tables& T() {
    static auto* tables = new Tables();
    return *tables;
}

bool Fail(std::string* error, const char* format, unsigned a, unsigned b = 0) {
    if (error) {
        char line[256];
        std::snprintf(line, sizeof line, format, a, b);
        *error += line;
        *error += '\n';
    }
    return false;
}

// A list {i32 count; count x i32} at a file offset; false when it does not fit in the file.
bool List(const GameDataView& file, uint32_t offset, int32_t* count, const uint8_t** ids) {
    // A count above 0x7FFFFFFF would turn negative as int32_t, so it is refused before the size
    // check. The ids are not copied; the caller gets a pointer just past the count.
    uint32_t n = 0;
    if (!file.FileU32(offset, &n) || n > 0x7FFFFFFF || !file.Holds(offset + size_t{4}, size_t{4} * n)) return false;
    *count = static_cast<int32_t>(n);
    *ids = file.data + offset + 4;
    return true;
}

// A list can start at any byte of the file, so an id is copied out and not read through an int32_t
// pointer.
int32_t IdAt(const uint8_t* ids, int32_t i) {
    int32_t v;
    std::memcpy(&v, ids + 4 * static_cast<size_t>(i), 4);
    return v;
}

// The images' entries go with the file image they point into: their texture handles go first.
void ForgetImages() {
    // Must run while the image table is still filled, since it takes the entry addresses from
    // there.
    for (const EmbeddedImage& image : T().images) TextureHandle_Forget(image.entry);
}

} // namespace

bool EmbeddedImages_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error) {
    uint32_t version = 0, count = 0;
    if (!GameDataView::U32(body, length, 0, &version) || !GameDataView::U32(body, length, 4, &count))
        return Fail(error, "Embedded-image chunk: too short (%u bytes)", length);
    // An unknown version counts as success, so the game loads without these images; the present
    // table is not changed.
    if (version != 1) {
        if (DebugConsole) DebugConsole->Output("Embedded-image chunk of version %u passed over\n", version);
        return true;
    }
    // Each image takes two words after the 8-byte head: a 40-byte body has room for (40 - 8) / 8 =
    // 4. The two reads above prove length >= 8.
    if ((length - 8) / 8 < count) return Fail(error, "Embedded-image chunk: its count runs past the chunk (%u bytes)", length);
    std::vector<EmbeddedImage> images;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t name = 0, entry = 0;
        GameDataView::U32(body, length, 8 + 8 * static_cast<size_t>(i), &name);
        GameDataView::U32(body, length, 12 + 8 * static_cast<size_t>(i), &entry);
        // A name offset of 0 means an image without a name, which is kept but cannot be found; a
        // nonzero offset that leads to no text is an error.
        const char* text = name ? file.Text(name) : nullptr;
        if (name && !text) return Fail(error, "Embedded image %u: its name (offset %u) lies outside the game data", i, name);
        if (entry && !file.Holds(entry, sizeof(TexturePageEntry)))
            return Fail(error, "Embedded image %u: its entry (offset %u) lies outside the game data", i, entry);
        images.push_back({text, entry ? reinterpret_cast<TexturePageEntry*>(file.data + entry) : nullptr});
    }
    // Done only after each record has passed, so that a failed load does not cost the old images
    // their handles.
    ForgetImages();
    T().images = std::move(images);
    return true;
}

// Returns the first match in file order. With `partial` the name may occur anywhere in the image's
// name, so an empty string matches the first named image. The pointer is good until the table is
// loaded again or reset.
const EmbeddedImage* EmbeddedImage_Find(const char* name, bool partial) {
    if (!name) return nullptr;
    for (const EmbeddedImage& e : T().images) {
        if (!e.name) continue;
        if (partial ? std::strstr(e.name, name) != nullptr : std::strcmp(e.name, name) == 0) return &e;
    }
    return nullptr;
}

int32_t EmbeddedImages_Count() { return static_cast<int32_t>(T().images.size()); }

bool TextureGroups_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error) {
    uint32_t version = 0, count = 0;
    if (!GameDataView::U32(body, length, 0, &version) || !GameDataView::U32(body, length, 4, &count))
        return Fail(error, "Texture-group chunk: too short (%u bytes)", length);
    // Versions 0 and 1 are read the same way; later ones are passed over, and the groups stay as
    // they were.
    if (version >= 2) {
        if (DebugConsole) DebugConsole->Output("Texture-group chunk of version %u passed over\n", version);
        return true;
    }
    if ((length - 8) / 4 < count) return Fail(error, "Texture-group chunk: its count runs past the chunk (%u bytes)", length);
    std::vector<TextureGroup> groups;
    for (uint32_t i = 0; i < count; ++i) {
        uint32_t record = 0;
        GameDataView::U32(body, length, 8 + 4 * static_cast<size_t>(i), &record);
        // File offsets of the name and of five lists, in this order: pages, sprites, skeletons,
        // fonts, tilesets.
        uint32_t fields[6] = {};
        if (record == 0 || !file.Holds(record, sizeof fields))
            return Fail(error, "Texture group %u: its record (offset %u) lies outside the game data", i, record);
        std::memcpy(fields, file.data + record, sizeof fields);
        TextureGroup g;
        g.name = file.Text(fields[0]);
        if (!g.name) return Fail(error, "Texture group %u: its name (offset %u) lies outside the game data", i, fields[0]);
        const uint8_t* pages = nullptr;
        int32_t pageCount = 0;
        if (!List(file, fields[1], &pageCount, &pages) || !List(file, fields[2], &g.spriteCount, &g.sprites) ||
            !List(file, fields[3], &g.skeletonCount, &g.skeletons) || !List(file, fields[4], &g.fontCount, &g.fonts) ||
            !List(file, fields[5], &g.tilesetCount, &g.tilesets))
            return Fail(error, "Texture group %u: a list (record at offset %u) lies outside the game data", i, record);
        // The page list alone is copied, because it grows below and TextureGroups_MapPages
        // rewrites it later.
        for (int32_t p = 0; p < pageCount; ++p) g.pages.push_back(IdAt(pages, p));
        // Marks where the file's page numbers end. With 3 file pages and 2 atlas pages, pages has
        // 5 entries and this stays 3, so the mapping leaves the last two alone: they are texture
        // ids already.
        g.filePageCount = pageCount;
        // Then the atlas pages of the group's skeleton sprites that have skeleton data.
        for (int32_t k = 0; k < g.skeletonCount; ++k) {
            // Looks in the sprite table, so the sprites must be loaded before the groups; a sprite
            // without skeleton data adds no pages.
            const CSkeletonSprite* skeleton = Skeleton_SpriteData(Sprite_Data(IdAt(g.skeletons, k)));
            for (int32_t page = 0; skeleton && page < skeleton->GetAtlasPageCount(); ++page)
                g.pages.push_back(skeleton->GetAtlasPageTexture(page));
        }
        groups.push_back(std::move(g));
    }
    // Frees the old groups, so pointers handed out earlier by the two find functions end here.
    T().groups = std::move(groups);
    return true;
}

// Names are compared without a null check, since the loader refuses a group without a name.
const TextureGroup* TextureGroup_Find(const char* name) {
    if (!name) return nullptr;
    for (const TextureGroup& g : T().groups)
        if (std::strcmp(g.name, name) == 0) return &g;
    return nullptr;
}

// Compares with whatever pages holds, so it is meant for use after the mapping, when the entries
// are texture ids. If groups share a page, the first group in the file wins.
const TextureGroup* TextureGroup_FindByPage(int32_t id) {
    for (const TextureGroup& g : T().groups)
        for (int32_t p : g.pages)
            if (p == id) return &g;
    return nullptr;
}

int32_t TextureGroups_Count() { return static_cast<int32_t>(T().groups.size()); }

// Replaces page numbers with texture ids in place: {0, 2} becomes {5, 7} if those pages got ids 5
// and 7. It must run once per load, as a second run could take the 5 for a page number. Numbers
// outside the file's pages stay as they are.
void TextureGroups_MapPages() {
    const int32_t pages = Texture_GetCount();
    for (TextureGroup& g : T().groups)
        for (int32_t i = 0; i < g.filePageCount; ++i)
            if (g.pages[static_cast<size_t>(i)] >= 0 && g.pages[static_cast<size_t>(i)] < pages)
                g.pages[static_cast<size_t>(i)] = Texture_GetId(g.pages[static_cast<size_t>(i)]);
}

void TextureGroups_Reset() {
    // Comes before the tables are replaced, because the handles are found through the entries
    // stored there.
    ForgetImages();
    T() = Tables();
}
