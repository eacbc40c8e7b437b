// The named embedded images (EMBI chunk) and the texture groups (TGIN chunk) of the game data file.
//
//   EMBI body: u32 version (must be 1), u32 count n, n pairs {u32 name offset, u32 entry offset}; both
//     are file offsets (a zero-terminated name and a 22-byte texture-page entry).
//   TGIN body: u32 version (read when below 2), u32 count n, n file offsets of group records; a group
//     record is six u32 file offsets: name, then the texture-page, sprite, skeleton-sprite, font and
//     tileset lists, each {i32 count; count x i32 ids}. Page ids name TXTR pages until the TXTR reader
//     maps them to texture ids (TextureGroups_MapPages).
//
// A chunk of another version is passed over (logged; the load goes on). Offsets outside the file
// make the reader fail with a message. Names and lists point into the loaded file.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct GameDataView;
struct TexturePageEntry;

struct EmbeddedImage {
    const char* name;
    TexturePageEntry* entry;
};

struct TextureGroup {
    const char* name = nullptr;
    std::vector<int32_t> pages; // the file's page list, then the pages of its skeleton sprites
    int32_t filePageCount = 0;  // how many of `pages` came from the file's list
    int32_t spriteCount = 0, skeletonCount = 0, fontCount = 0, tilesetCount = 0;
    const uint8_t* sprites = nullptr; // i32 ids in the file
    const uint8_t* skeletons = nullptr;
    const uint8_t* fonts = nullptr;
    const uint8_t* tilesets = nullptr;
};

bool EmbeddedImages_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error);
// The first embedded image whose name equals `name` (or, with partial, contains it); null for none.
const EmbeddedImage* EmbeddedImage_Find(const char* name, bool partial);
int32_t EmbeddedImages_Count();

bool TextureGroups_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error);
const TextureGroup* TextureGroup_Find(const char* name);
const TextureGroup* TextureGroup_FindByPage(int32_t id);
int32_t TextureGroups_Count();
// Replaces each group's file page ids below the TXTR page count with the texture id made for them.
void TextureGroups_MapPages();
// Forgets both tables.
void TextureGroups_Reset();
