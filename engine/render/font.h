// CFontTW: a font. A table of glyphs sorted by code point, the metrics text layout needs, and the
// means to draw one line of code points.
//
// Glyph images come from one of three places:
//   - a texture-page entry (fonts of the game data file's font chunk and the built-in fonts): glyph x
//     and y are relative to the entry's source x and y;
//   - the frames of a sprite (sprite fonts): a glyph's width field is its frame index;
//   - a cache texture the font fills itself by rasterising a font file on demand (rasterised fonts,
//     engine/render/font_raster.*): glyph x and y are -1 while the glyph is in no cache cell.
//
// Texts handed to the line operations are zero-terminated arrays of 32-bit code points. Colours are
// 24-bit, alpha 0..1, angles in degrees.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/gpu/texture_pages.h"

class FontRaster; // rasteriser state: the face, the glyph cache and the cell table

struct FontRasterDeleter {
    void operator()(FontRaster* raster) const;
};

// One kerning pair of a glyph: the amount applies when `before` precedes the glyph.
struct FontKerningPair {
    uint16_t before = 0;
    int16_t amount = 0;
};

// A glyph record. Kerning pairs are kept but no layout or drawing operation applies them.
struct FontGlyph {
    uint16_t codePoint = 0;
    int16_t x = 0;      // rectangle on the page; rasterised fonts: -1 while in no cache cell
    int16_t y = 0;
    int16_t width = 0;  // sprite fonts: the frame index
    int16_t height = 0;
    int16_t shift = 0;  // pen advance
    int16_t offset = 0; // from the pen to the rectangle's left edge
    std::vector<FontKerningPair> kerning;
};

class CFontTW {
public:
    // An empty font with the reset values of Clear.
    CFontTW();
    virtual ~CFontTW();
    CFontTW(const CFontTW&) = delete;
    CFontTW& operator=(const CFontTW&) = delete;

    // ---- construction -----------------------------------------------------------------------------
    // Frees the name, the glyphs, the rasteriser state, an owned entry and the own texture; then size 12,
    // ascender offset 0, first 32, last 128, scales 1, texel padding 0, bold and italic off, valid,
    // sprite -1, own texture -1, line height 0, no entry.
    void Clear();
    // A sprite font: one glyph per frame for the code points of the UTF-8 map text (a space is added
    // when the map has none). Not valid when the sprite does not exist or has no frame images.
    void CreateFromSprite(int32_t sprite, const char* map, bool proportional, int32_t separation);
    // A rasterised font from a font file (save area first, then the program folder). Not valid when
    // the file cannot be read or opened, or its glyphs cannot fit the cache texture.
    void CreateFromFontFile(const char* file, float size, bool bold, bool italic, int32_t first, int32_t last);
    // The debug font: code points first .. last, glyph k with the rectangle {x, y, width, height} of the
    // 4 bytes at rects + 4k, on a 256 x 128 page with the given texture id (an entry the font owns);
    // texel padding 0.5.
    void CreateDebugFont(const uint8_t* rects, int32_t firstChar, int32_t lastChar, int32_t textureId);
    // The embedded font (the default font in version-2 mode), with a page and an entry of its own.
    void CreateFromDescription();
    // Frees the own texture when there is one (shutdown path of the font table).
    void FreeTexture();

    // Sorts the glyph table by code point (stable for equal code points) and sets the line height to
    // the greatest glyph height. Builders call it after filling `glyphs`.
    void SortGlyphs();

    // ---- queries ----------------------------------------------------------------------------------
    // Binary search on the 16-bit code point; a code point without a glyph falls back to U+25AF (none
    // for U+25AF itself). For a rasterised font the glyph is placed in the cache when it is in no cell
    // and its cell is marked used this frame, so measuring places glyphs too.
    FontGlyph* GetGlyph(uint32_t codePoint);
    // The glyph's shift (unscaled); 0 without a glyph.
    int32_t GetShift(uint32_t codePoint);
    // Line height x y scale, truncated.
    int32_t GetLineHeight() const;
    // Sum of shifts x x scale, truncated after every glyph; 0 for null or empty text.
    int32_t GetTextWidth(const uint32_t* text);
    // The script texture value: the handle of the entry when there is one, else the own texture id.
    int32_t GetTexture() const;

    const char* GetName() const { return name.c_str(); }
    float GetSize() const { return size; }
    bool IsBold() const { return bold; }
    bool IsItalic() const { return italic; }
    int32_t GetFirst() const { return static_cast<int32_t>(first); }
    int32_t GetLast() const { return last; }
    bool IsValid() const { return valid; }
    bool IsRasterised() const { return raster != nullptr; }

    // ---- drawing one line -------------------------------------------------------------------------
    void DrawLine(float x, float y, const uint32_t* text, uint32_t colour, float alpha);
    void DrawLineColour(float x, float y, const uint32_t* text, uint32_t c1, uint32_t c2, uint32_t c3,
                        uint32_t c4, float alpha);
    void DrawLineTransformed(float x, float y, const uint32_t* text, float xscale, float yscale, float angle,
                             uint32_t colour, float alpha);
    void DrawLineTransformedColour(float x, float y, const uint32_t* text, float xscale, float yscale,
                                   float angle, uint32_t c1, uint32_t c2, uint32_t c3, uint32_t c4, float alpha);

    // ---- fields -----------------------------------------------------------------------------------
    std::string name;                            // face name, font file name, "debug"; empty for sprite fonts
    const TexturePageEntry* entry = nullptr;     // page rectangle of every glyph image; may be null
    std::unique_ptr<TexturePageEntry> ownedEntry; // the entry, when the font owns it
    std::vector<FontGlyph> glyphs;               // sorted by code point
    std::unique_ptr<FontRaster, FontRasterDeleter> raster; // rasterised fonts only
    float size = 12.0f;
    int32_t ascenderOffset = 0;
    uint32_t charset = 0;
    int32_t antialias = 0;
    uint32_t first = 32;
    int32_t last = 128;
    int32_t sprite = -1;
    int32_t textureWidth = 0, textureHeight = 0;
    int32_t lineHeight = 0;
    int32_t ownTextureId = -1;                   // freed by the font (Clear, FreeTexture), not by the raster
    float xscale = 1.0f, yscale = 1.0f;
    float texelPadding = 0.0f;
    bool bold = false, italic = false;
    bool valid = true;

private:
    // Rasterised fonts: places the glyph in the cache when it is in no cell, and stamps its cell with
    // the current frame.
    void TouchRasterGlyph(FontGlyph& glyph);
    // Opens the face, builds the glyph table and the cache; clears `valid` on failure.
    void Rasterise();
    int32_t GlyphIndex(uint32_t codePoint) const;
    // The page the glyph images are on (entry's page, else the own texture) and its texel size.
    GRTexture* PageTexture(float* texelW, float* texelH) const;
    // Six vertices of one glyph at the four corners (TL, TR, BR, BL); false when the batch has no room.
    bool WriteGlyph(GRTexture* texture, float texelW, float texelH, const FontGlyph& g, const float* xs,
                    const float* ys, uint32_t colour, float alpha) const;
    void DrawLineScaled(float x, float y, const uint32_t* text, float sx, float sy, float angle, uint32_t colour,
                        float alpha, bool transformed);
    void DrawLineGradient(float x, float y, const uint32_t* text, float sx, float sy, float angle, uint32_t c1,
                          uint32_t c2, uint32_t c3, uint32_t c4, float alpha, bool transformed);
};

// Starts the font rasteriser's library once (the first font file rasterised starts it); returns its
// error code, 0 on success.
int FontRaster_StartLibrary();
