// CBitmap32: the engine's working image on the CPU. A plain array of width x height 32-bit pixel words,
// top row first, alpha in the top byte; the other three bytes keep the byte order of their source
// (32-bit sources are copied word for word; the three bytes b0, b1, b2 of a 24-bit pixel give
// 0xFF000000 | b2 << 16 | b1 << 8 | b0). Sprite frames and backgrounds keep them and make textures
// from them.
//
// A bitmap starts invalid and empty; each Init call first drops what it held. Every operation on an
// invalid bitmap does nothing (or gives null or zeros). Loops run over rows top to bottom and pixels
// left to right.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

class TBitmap;

struct BitmapRect {
    int32_t left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const BitmapRect&) const = default;
};

class CBitmap32 {
public:
    CBitmap32() = default;
    virtual ~CBitmap32();
    CBitmap32(const CBitmap32&) = delete;
    CBitmap32& operator=(const CBitmap32&) = delete;

    // Width and height below 1 become 1; every pixel 0xFF000000 with the colour's low and third bytes
    // swapped into place (its top byte ignored).
    void InitFilled(int32_t width, int32_t height, uint32_t colour);
    // 24-bit bitmaps: each pixel's three bytes; 32-bit ones: the first three bytes of each pixel,
    // alpha forced to 0xFF; any other format leaves it invalid. With removeBack the background is made
    // transparent, and then with smooth the edges are softened.
    void InitFromTBitmap24(TBitmap& bitmap, bool removeBack, bool smooth);
    // 32-bit bitmaps only: the rows word for word, alpha included; then removeBack and smooth.
    void InitFromTBitmap32(TBitmap& bitmap, bool removeBack, bool smooth);
    // InitFromTBitmap24 for 24- and 32-bit bitmaps; any other format leaves it invalid.
    void InitFromTBitmap(TBitmap& bitmap, bool removeBack, bool smooth);
    // Sprite strips: InitFromTBitmap32 with keepAlpha, else InitFromTBitmap.
    void InitFromStrip(TBitmap& bitmap, bool removeBack, bool smooth, bool keepAlpha);
    void InitCopy(const CBitmap32& other);
    // Valid only when the other is valid and the rectangle lies inside it.
    void InitFromRect(const CBitmap32& other, int32_t x, int32_t y, int32_t width, int32_t height);

    // Takes the other's validity and size and a copy of its pixels.
    void Assign(const CBitmap32& other);

    bool IsValid() const { return m_valid; }
    int32_t GetWidth() const { return m_width; }
    int32_t GetHeight() const { return m_height; }
    // (byte size, pixels).
    std::pair<int32_t, uint32_t*> GetPixelBlock() const { return {m_byteSize, m_pixels}; }
    uint32_t Pixel(int32_t x, int32_t y) const { return m_pixels[int64_t{y} * m_width + x]; }

    // The smallest rectangle holding every pixel whose alpha is not 0. It starts as (width - 1,
    // height - 1, 0, 0), which a bitmap without such a pixel keeps; an invalid or empty bitmap gives
    // all zeros.
    BitmapRect GetOpaqueBounds() const;
    // A new 32-bit TBitmap whose rows hold the pixel words byte for byte (low byte first); null when
    // invalid.
    std::unique_ptr<TBitmap> ToTBitmap() const;

    // The bottom-left pixel's colour (low 24 bits) is the key: every pixel of that colour gets alpha 0;
    // then CBitmap32_SpreadEdgeColours.
    void MakeBackgroundTransparent();
    // For every pixel with alpha 0, each pixel of the 3 x 3 block around it with alpha at least 0x20
    // loses 0x20 (a pixel reaching 0 counts as transparent for the pixels after it).
    void SmoothEdges();
    // Over the rows and columns both have: alpha becomes the smaller of its alpha and the other
    // pixel's brightness, (byte0 + byte1 + byte2) / 3.
    void ApplyAlphaMask(const CBitmap32& other);
    // Nearest neighbour: output (j, i) takes source ((j * old width) / new width, (i * old height) /
    // new height). Nothing for the same size or a size below 1.
    void Resize(int32_t width, int32_t height);

private:
    friend void CBitmap32_SpreadEdgeColours(CBitmap32& bitmap);
    void Reset();
    bool Allocate(int32_t width, int32_t height);
    void Finish(bool removeBack, bool smooth);

    bool m_valid = false;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_byteSize = 0;
    uint32_t* m_pixels = nullptr;
};

// Every pixel with alpha 0 takes the colour (low 24 bits; its alpha stays 0) of its first neighbour
// with non-zero alpha in the order left, right, above, below, so that filtering at the edges of
// invisible areas does not pull in their old colour.
void CBitmap32_SpreadEdgeColours(CBitmap32& bitmap);
