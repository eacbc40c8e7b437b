// TBitmap and BitmapLoader: the carriers of pixels between the decoders and CBitmap32.
//
// A TBitmap holds an image as a bitmap block: the layout of a BMP file from its third byte on
//   +0 file size (not kept for blocks made in memory), +4 reserved, +8 pixel data offset,
//   +12 header size 40, +16 width, +20 height (signed), +24 planes 1 (u16), +26 bits per pixel (u16),
//   +28 compression 0, +32 the rest of the 40-byte header, +52 palette (8-bit files) and pixel rows.
// Every block this system holds keeps, at +8, the offset of its pixels from the block's own start: 52
// for blocks made in memory; a block read from a BMP stream has the two missing bytes taken off the
// file's offset when it is read. Rows are top row first.
//
// Pixel formats: 1 = 1 bit per pixel, 2 = 4 bits, 3 = 8 bits, 4 = 15 bits, 5 = 16 bits, 6 = 24 bits,
// 7 = 32 bits (any other bit count). The row stride is width / 8, width / 2, width, width * 2,
// width * 2, width * 3 and width * 4 for formats 1 to 7, except for rows read from a BMP stream,
// which keep the file's padding to a multiple of 4 bytes. A new TBitmap has no block, format 7 and
// size 0 x 0; its change counter starts at -1 and counts every change of size, format or contents.
//
// A block is only ever used when it holds stride x height bytes of pixels after its pixel offset:
// blocks that do not (a changed size, a damaged stream, an attached block that is too short) are
// replaced or refused, so row access never leaves the block.
//
// BitmapLoader wraps decoded RGBA pixels as a one-frame source of TBitmaps (sprite loading cuts the
// frame into the sprite's images).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

class CStream;
class TBitmap;

inline constexpr int32_t kBitmapHeaderSize = 52;

class IBitmap {
public:
    virtual ~IBitmap() = default;
    virtual void LoadFromStream(CStream* stream) = 0;
    virtual void SetWidth(int32_t width) = 0;
    virtual int32_t GetWidth() const = 0;
    virtual void SetHeight(int32_t height) = 0;
    virtual int32_t GetHeight() const = 0;
    virtual void SetPixelFormat(int32_t format) = 0;
    virtual int32_t GetPixelFormat() const = 0;
    virtual uint8_t* ScanLine(int32_t row, uint8_t** rowOut, int32_t* strideOut) = 0;
    virtual void EndScanLine(uint8_t* pixels) = 0;
    virtual void Assign(const TBitmap& other) = 0;
    virtual void Clear() = 0;
    virtual bool NeedsRefresh() const = 0;
    virtual void AttachBlock(uint8_t* block, int32_t size) = 0;
};

class TBitmap final : public IBitmap {
public:
    TBitmap() = default;
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    // Loads a BMP file: clears the bitmap; nothing more when the stream is at its end or does not
    // start with "BM". The whole stream (from its start, without "BM") becomes the block; rows are
    // turned top-down in place; an 8-bit image becomes a 32-bit block of opaque palette colours
    // (word 0xFF000000 | red << 16 | green << 8 | blue). Other bit counts keep their rows. A header
    // or palette or pixel area that does not fit the stream, a bit count of no pixel format, a size
    // of 0 or beyond the decoders' bounds, or a negative height leaves the bitmap clear.
    void LoadFromStream(CStream* stream) override;
    void SetWidth(int32_t width) override;
    int32_t GetWidth() const override { return m_width; }
    void SetHeight(int32_t height) override;
    int32_t GetHeight() const override { return m_height; }
    void SetPixelFormat(int32_t format) override;
    int32_t GetPixelFormat() const override { return m_format; }
    // The pixel pointer. Without a block (or one too small for the size) first makes a zeroed block of
    // stride x height + 52 bytes with a header for the current size and format and pixel offset 52.
    // Writes the address of the row (null outside the rows) and the stride when asked. Null when the
    // size is negative or beyond the decoders' bounds.
    uint8_t* ScanLine(int32_t row, uint8_t** rowOut, int32_t* strideOut) override;
    void EndScanLine(uint8_t*) override {}
    // Frees the own block and takes a copy of the other's (when it has one), with its size, stride and
    // format; a block of any format but 24 and 32 bits is not copied. Counts a change.
    void Assign(const TBitmap& other) override;
    // Frees the block; counts a change.
    void Clear() override;
    bool NeedsRefresh() const override { return m_flags != 0; }
    // Takes ownership of a 32-bit block made in memory: size from its header, format 7, stride
    // width * 4, pixels at its pixel offset. A block that cannot hold those pixels is freed and the
    // bitmap left clear.
    void AttachBlock(uint8_t* block, int32_t size) override;

    int32_t Stride() const { return m_stride; }
    int32_t ChangeCount() const { return m_changes; }
    const uint8_t* Block() const { return m_block; }
    int32_t BlockSize() const { return m_blockSize; }

private:
    void FreeBlock();
    void Changed() { ++m_changes; }
    void RecomputeStride();

    uint8_t* m_block = nullptr;
    uint8_t* m_pixels = nullptr;
    int32_t m_blockSize = 0;
    int32_t m_format = 7;
    int32_t m_width = 0;
    int32_t m_height = 0;
    int32_t m_stride = 0;
    int32_t m_changes = -1;
    uint32_t m_flags = 0; // set by no operation of this system
};

class IBitmapLoader {
public:
    virtual ~IBitmapLoader() = default;
    virtual bool HasSeparateFrames() const = 0;
    virtual int32_t GetFrameCount() const = 0;
    virtual std::unique_ptr<TBitmap> GetFrameBitmap(int32_t n) const = 0;
};

class BitmapLoader final : public IBitmapLoader {
public:
    BitmapLoader(uint8_t* block, int32_t blockSize) : m_block(block), m_blockSize(blockSize) {}
    ~BitmapLoader() override;
    BitmapLoader(const BitmapLoader&) = delete;
    BitmapLoader& operator=(const BitmapLoader&) = delete;

    // False: the one image is a strip that sprite loading cuts into frames.
    bool HasSeparateFrames() const override { return false; }
    int32_t GetFrameCount() const override { return m_frameCount; }
    // A new TBitmap owning a copy of the block; null for n outside the frames.
    std::unique_ptr<TBitmap> GetFrameBitmap(int32_t n) const override;

private:
    uint8_t* m_block;
    int32_t m_blockSize;
    int32_t m_frameCount = 1;
};

std::unique_ptr<TBitmap> TBitmap_Create();
// A loader holding a 32-bit block with a copy of width x height x 4 bytes of RGBA pixels; null for a
// negative size or one beyond the decoders' bounds.
std::unique_ptr<BitmapLoader> BitmapLoader_CreateFromRGBA(const uint8_t* pixels, int32_t width, int32_t height);
