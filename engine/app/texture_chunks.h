// The texture chunks of the game data file: the texture pages ("TXTR") and the table of texture-page
// items ("TPAG") that sprites, fonts and backgrounds point at.
//
//   TXTR body: u32 count n, n file offsets of page records; a page record is {u32 flags (bit 0: the
//     page may be scaled down), [version-2 mode: u32 scale value], u32 file offset of the image block}.
//   TPAG body: u32 count, that many file offsets of 22-byte items (eleven s16 fields; the texture
//     field at +20 names a TXTR page in the file and holds the texture id after loading).
//
// The item table must be kept (it comes first in the file) before the pages are read: the page reader
// rewrites every item's page number to the texture id made for that page.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <string>

struct GameDataView;

// Size of one texture-page item.
inline constexpr uint32_t kTexturePageItemSize = 22;

// Forgets the item table, the texture table (freeing the textures made from the pages), the embedded
// images and the texture groups.
void TextureChunks_Reset();
// Keeps the item table's body. False with a message when its count or an item lies outside the file.
bool TexturePageItems_Keep(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error);
// Reads the pages, makes a texture for each and rewrites the kept items. False with a message for a
// page record or image block outside the file.
bool Texture_Load(const uint8_t* body, uint32_t length, const GameDataView& file, std::string* error);

// The texture made for a TXTR page; -1 outside.
int32_t Texture_GetCount();
int32_t Texture_GetId(int32_t page);
// The page's image block in the file ("RAW " or PNG data) and the scale value it was given.
const uint8_t* Texture_GetBlock(int32_t page);
uint32_t Texture_GetScale(int32_t page);
// The kept item table.
int32_t TexturePageItems_GetCount();
const uint8_t* TexturePageItems_Get(int32_t index);
