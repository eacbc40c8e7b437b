// Rasterised fonts: fonts made at run time from a TrueType or OpenType file through FreeType.
//
// The glyph table (metrics of every character of the face below 65536, and kerning pairs) is built
// when the font is made; glyph images are rendered on first use into a cache texture the font owns,
// one glyph per cell. Cells form a list, most recently used first; when every cell is taken the least
// recently used one is reused, and when its glyph was drawn in the current frame the vertex batch is
// flushed first, because queued quads still show the old image.
//
// Cache pixels are RGBA8: white, the glyph's coverage in alpha; cleared pixels are 0x00FFFFFF. Bitmaps
// are clipped to their cell, and a glyph's rectangle never reaches past its cell.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/render/font.h"

struct FT_FaceRec_;
struct GRTexture;

struct GlyphCell {
    GlyphCell* next = nullptr;     // towards the least recently used
    GlyphCell* previous = nullptr; // towards the most recently used
    int32_t glyph = -1;            // index in the font's glyph table, -1 when empty
    int32_t x = 0, y = 0;          // top-left pixel in the texture
    uint64_t lastUse = 0;          // vertex-batch frame of the last use
};

class GlyphCache {
public:
    GlyphCache() = default;
    ~GlyphCache() { Clear(); }
    GlyphCache(const GlyphCache&) = delete;
    GlyphCache& operator=(const GlyphCache&) = delete;

    // Lays out the cells of one size of the face in a new texture of textureWidth x textureHeight,
    // at most greatestCells of them. False, with nothing made, when not even one cell fits.
    bool Init(int32_t textureWidth, int32_t textureHeight, FT_FaceRec_* face, int32_t greatestCells);
    // Gives glyph `index` of the table the least recently used cell and renders it there; the glyph
    // that held the cell goes back to x = y = -1. Returns the cell (now the most recently used).
    GlyphCell* Place(std::vector<FontGlyph>& glyphs, int32_t index, uint64_t frame, bool antialias);
    // Moves the cell to the head of the list (most recently used).
    void Touch(GlyphCell* cell);
    // Frees the cells and forgets the texture (which the font frees by its id).
    void Clear();

    GlyphCell* head = nullptr;
    GlyphCell* tail = nullptr;
    GRTexture* texture = nullptr;
    int32_t textureId = -1;
    int32_t cellCount = 0;
    FT_FaceRec_* face = nullptr;
    int32_t cellWidth = 0, cellHeight = 0;
    int32_t textureWidth = 0, textureHeight = 0;
    int32_t gapX = 2, gapY = 2;

private:
    std::vector<std::unique_ptr<GlyphCell>> m_cells;
};

// What a rasterised font keeps: its font file, its face, the glyph cache and the cell table.
class FontRaster {
public:
    ~FontRaster();

    std::unique_ptr<uint8_t, void (*)(uint8_t*)> fileData{nullptr, nullptr};
    int32_t fileSize = 0;
    FT_FaceRec_* face = nullptr;
    GlyphCache cache;
    std::vector<GlyphCell*> cells; // per glyph-table entry: the cell that last took the glyph
};

// Where the starting edge of a rasterised font's texture comes from (the game's
// font_texture_page_size; 1024 until installed).
void FontRaster_SetPageSizeReader(int32_t (*reader)());

// The frame the cache stamps cells with; the vertex batch's frame unless a test sets one (-1 restores).
void FontRaster_SetFrameForTest(int64_t frame);

// Kerning pairs of every glyph of the face whose code is below 65536, in the order in which a walk over
// every earlier code of the character map would find them (at most kFontKerningPairLimit per glyph),
// without that walk: the candidates come from the face's kerning table. `codes` are the face's codes
// in character-map order; the result has one list per code below 65536, in that order.
inline constexpr int kFontKerningPairLimit = 128;
std::vector<std::vector<FontKerningPair>> FontRaster_KerningPairs(FT_FaceRec_* face,
                                                                  const std::vector<uint32_t>& codes);
