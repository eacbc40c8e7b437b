/*
 * Fills a background from a game-data record, turns its bitmap into a texture, looks up tiles in
 * its tile set and passes its draws on to the GPU layer. Both sources meet in `entry`:
 * LoadFromChunk borrows one, while CreateTexture followed by BuildTPEntry makes an owned one
 * around the new texture id. Drawing and GetTexture prefer the entry and fall back to the texture
 * id. Clear releases only what the object owns, so a borrowed entry and frame table must outlive
 * their use here.
 */
#include "engine/render/background.h"

#include <cmath>
#include <cstring>

#include "engine/gpu/bitmap32.h"
#include "engine/gpu/texture_handles.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textured_quads.h"

namespace {

// Copies four bytes instead of dereferencing a cast pointer, so the offset needs no alignment; the
// caller checks that the bytes exist.
uint32_t Word(const uint8_t* record, uint32_t offset) {
    uint32_t v = 0;
    std::memcpy(&v, record + offset, 4);
    return v;
}

int16_t Short(int32_t v) { return static_cast<int16_t>(v); }

} // namespace

CBackground::CBackground() { Clear(); }

CBackground::~CBackground() { Clear(); }

void CBackground::Clear() {
    delete bitmap;
    bitmap = nullptr;
    width = height = 0;
    transparent = smooth = preload = false;
    if (entryOwned) {
        // Goes before the delete, because the call needs the entry's pointer while it is still
        // valid.
        TextureHandle_Forget(entry);
        delete entry;
    }
    entry = nullptr;
    entryOwned = false;
    FreeTexture();
    tileWidth = tileHeight = borderX = borderY = columns = 0;
    framesPerTile = tileCount = 0;
    frameLength = 0;
    frameTable = nullptr;
}

bool CBackground::LoadFromChunk(const uint8_t* record, size_t available, TexturePageEntry* pageEntry,
                                bool readTileSet, std::string* why) {
    // Starts from empty, so a reused object keeps nothing of its former contents, and a failure in
    // the tile-set part leaves flags, entry and size set but the tile fields at 0.
    Clear();
    if (available < kBackgroundChunkRecordSize) {
        if (why) *why = "the record runs past the end of the file";
        return false;
    }
    transparent = Word(record, 4) != 0;
    smooth = Word(record, 8) != 0;
    preload = Word(record, 12) != 0;
    entry = pageEntry;
    if (entry) {
        width = entry->boundingWidth;
        height = entry->boundingHeight;
    }
    if (!readTileSet) return true;
    if (available < 24) {
        if (why) *why = "the record runs past the end of the file";
        return false;
    }
    if (Word(record, 20) < 2) return true;
    if (available < kBackgroundTileSetHeaderSize) {
        if (why) *why = "the tile set runs past the end of the file";
        return false;
    }
    int32_t fields[7];
    for (uint32_t k = 0; k < 7; ++k) fields[k] = static_cast<int32_t>(Word(record, 24 + 4 * k));
    for (int32_t f : fields)
        if (f < 0) {
            if (why) *why = "a tile-set field is negative";
            return false;
        }
    // Widened before multiplying: the product of two non-negative 32-bit fields cannot overflow 64
    // bits. With 104 bytes available, (104 - 64) / 4 leaves room for 10 entries, so 5 tiles of 2
    // frames pass and 11 tiles of 1 frame do not.
    const uint64_t entries = static_cast<uint64_t>(fields[6]) * static_cast<uint64_t>(fields[5]);
    if (entries > (available - kBackgroundTileSetHeaderSize) / 4) {
        if (why) *why = "the tile set's frame table runs past the end of the file";
        return false;
    }
    tileWidth = fields[0];
    tileHeight = fields[1];
    borderX = fields[2];
    borderY = fields[3];
    columns = fields[4];
    framesPerTile = fields[5];
    tileCount = fields[6];
    const uint64_t low = Word(record, 56), high = Word(record, 60);
    frameLength = static_cast<int64_t>(low | (high << 32));
    // Used in place; ImageTile reads it byte-wise, so a record at any file offset serves.
    frameTable = reinterpret_cast<const uint32_t*>(record + kBackgroundTileSetHeaderSize);
    return true;
}

void CBackground::CreateTexture() {
    FreeTexture();
    textureId = bitmap ? Texture_CreateFromBitmap(bitmap) : -1;
    if (preload && textureId >= 0) Texture_Preload(textureId);
}

// Run after CreateTexture, because the entry copies the texture id as it is at this moment. An
// entry from the game data is left alone; an owned one is rebuilt, or just dropped when there is
// no bitmap.
void CBackground::BuildTPEntry() {
    if (entry && !entryOwned) return;
    if (entryOwned) {
        TextureHandle_Forget(entry);
        delete entry;
        entry = nullptr;
        entryOwned = false;
    }
    if (!bitmap) return;
    const int16_t w = Short(bitmap->GetWidth()), h = Short(bitmap->GetHeight());
    entry = new TexturePageEntry{0, 0, w, h, 0, 0, w, h, w, h, Short(textureId)};
    entryOwned = true;
}

void CBackground::FreeTexture() {
    if (textureId >= 0) Texture_Free(textureId);
    // With the id at -1 a second call does nothing.
    textureId = -1;
}

int64_t CBackground::GetTexture() const {
    if (entry) return TextureHandle_Of(entry);
    return textureId;
}

uint32_t CBackground::ImageTile(uint32_t index, float frame) const {
    if (index == 0 || !frameTable || framesPerTile <= 0 || index >= static_cast<uint32_t>(tileCount)) return 0;
    // Written as a negated comparison so that a NaN frame is rejected too.
    if (!(frame >= 0) || frame >= static_cast<float>(framesPerTile)) return 0;
    // With 4 frames per tile, index 3 at frame 2.7 gives 4 x 3 + 2 = entry 14, read at byte 56.
    const uint64_t at = static_cast<uint64_t>(framesPerTile) * index + static_cast<uint64_t>(std::trunc(frame));
    uint32_t tile = 0;
    std::memcpy(&tile, reinterpret_cast<const uint8_t*>(frameTable) + at * 4, 4);
    return tile;
}

bool CBackground::TileOrigin(uint32_t imageTile, int32_t* left, int32_t* top) const {
    // Guards the remainder and division below; the outputs stay untouched on failure. With 32 x 32
    // tiles, borders of 2 and 8 columns, tile 19 is column 3, row 2: left 36 x 3 + 2 = 110, top 36
    // x 2 + 2 = 74.
    if (columns <= 0) return false;
    const auto column = static_cast<int32_t>(imageTile % static_cast<uint32_t>(columns));
    const auto row = static_cast<int32_t>(imageTile / static_cast<uint32_t>(columns));
    *left = (borderX * 2 + tileWidth) * column + borderX;
    *top = (borderY * 2 + tileHeight) * row + borderY;
    return true;
}

bool CBackground::DrawGeneral(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                              float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3, uint32_t colour4,
                              float alpha) const {
    // The GPU calls take radians: 90 degrees becomes about 1.5708.
    const float radians = angle * 3.1415927f / 180.0f;
    if (entry)
        return TPE_DrawGeneral(entry, left, top, w, h, x, y, xscale, yscale, radians, colour1, colour2, colour3,
                               colour4, alpha);
    return Texture_DrawGeneral(textureId, left, top, w, h, x, y, xscale, yscale, radians, colour1, colour2, colour3,
                               colour4, alpha);
}

bool CBackground::DrawPart(float left, float top, float w, float h, float x, float y, float xscale, float yscale,
                           uint32_t colour, float alpha) const {
    if (entry) return TPE_DrawPart(entry, left, top, w, h, x, y, xscale, yscale, 0.0f, colour, alpha);
    return Texture_DrawPart(textureId, left, top, w, h, x, y, xscale, yscale, 0.0f, colour, alpha);
}

bool CBackground::DrawTiled(float x, float y, float xscale, float yscale, bool tileAcross, bool tileDown,
                            float areaLeft, float areaTop, float areaWidth, float areaHeight, uint32_t colour,
                            float alpha) const {
    if (entry)
        return TPE_DrawTiled(entry, 0, 0, x, y, xscale, yscale, tileAcross, tileDown, areaLeft, areaTop, areaWidth,
                             areaHeight, colour, alpha);
    return Texture_DrawTiled(textureId, 0, 0, x, y, xscale, yscale, tileAcross, tileDown, areaLeft, areaTop,
                             areaWidth, areaHeight, colour, alpha);
}
