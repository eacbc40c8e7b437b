// CBackground: an image resource of the game data that room background layers and tilemaps draw. In
// games of major version 2 and later it also carries a tile set: its image is a grid of tiles, each
// (tile width + 2 x border x) by (tile height + 2 x border y) pixels with the tile inside its border,
// `columns` tiles to a row; image tile n lies at column n mod columns, row n div columns. Each tile may
// be animated: the frame table holds, for tile t and frame f, the image tile at entry
// t x framesPerTile + f.
//
// A background from the game data keeps its texture-page entry and frame table inside the loaded file;
// one built at run time owns an entry covering its bitmap's texture.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class CBitmap32;
struct TexturePageEntry;

// Bytes of a background record before its tile set, and before its frame table.
inline constexpr uint32_t kBackgroundChunkRecordSize = 20;
inline constexpr uint32_t kBackgroundTileSetHeaderSize = 64;

class CBackground {
public:
    CBackground();
    ~CBackground();
    CBackground(const CBackground&) = delete;
    CBackground& operator=(const CBackground&) = delete;

    // Deletes the bitmap, frees an owned entry (forgetting its texture handle) and the texture; every
    // field back to empty, the texture id -1.
    void Clear();

    // Fills the background from a record of the game data (the record's bytes from its start to the end
    // of the file, `available` of them): the flags, the entry (null for none; kept, not owned) with
    // its bounding size, and, when `readTileSet` and the tile-set data version at +20 is 2 or more,
    // the tile set with its frame table in place. False, with a reason in `why`, when the record or its
    // frame table runs past `available` or a tile-set field is negative.
    bool LoadFromChunk(const uint8_t* record, size_t available, TexturePageEntry* entry, bool readTileSet,
                       std::string* why);

    // A texture from the bitmap (-1 without one), preloaded when asked.
    void CreateTexture();
    // A background without an entry from the game data gets an owned entry covering its bitmap.
    void BuildTPEntry();
    void FreeTexture();

    int32_t GetWidth() const { return width; }
    int32_t GetHeight() const { return height; }
    // What scripts get as its texture: the entry's texture handle when it has an entry, else the
    // texture id.
    int64_t GetTexture() const;

    // The image tile drawn for a cell's tile index at an animation frame; 0 (nothing to draw) for the
    // empty tile, an index not below the tile count, a frame outside the tile's frames or a background
    // without a frame table.
    uint32_t ImageTile(uint32_t index, float frame) const;
    // Top-left pixel of an image tile inside the image (inside its border); false without columns.
    bool TileOrigin(uint32_t imageTile, int32_t* left, int32_t* top) const;

    // Drawing through the entry, or the texture id when there is none. The angle is in degrees.
    bool DrawGeneral(float left, float top, float width, float height, float x, float y, float xscale,
                     float yscale, float angle, uint32_t colour1, uint32_t colour2, uint32_t colour3,
                     uint32_t colour4, float alpha) const;
    bool DrawPart(float left, float top, float width, float height, float x, float y, float xscale, float yscale,
                  uint32_t colour, float alpha) const;
    bool DrawTiled(float x, float y, float xscale, float yscale, bool tileAcross, bool tileDown, float areaLeft,
                   float areaTop, float areaWidth, float areaHeight, uint32_t colour, float alpha) const;

    int32_t width = 0, height = 0;
    bool transparent = false, smooth = false, preload = false;
    int32_t textureId = -1;
    CBitmap32* bitmap = nullptr;        // owned
    TexturePageEntry* entry = nullptr;  // in the game data, or owned when entryOwned
    bool entryOwned = false;

    // The tile set; all 0 for a background without one.
    int32_t tileWidth = 0, tileHeight = 0;
    int32_t borderX = 0, borderY = 0;
    int32_t columns = 0;
    int32_t framesPerTile = 0;
    int32_t tileCount = 0;
    int64_t frameLength = 0;               // microseconds each animation frame is shown
    const uint32_t* frameTable = nullptr;  // tileCount x framesPerTile entries in the game data; read with ImageTile
};
