/*
 * Holds images as BMP-style memory blocks and turns BMP streams or raw 32-bit pixels into them.
 * TBitmap owns one block and a pointer to the pixels within it; its setters change only the size,
 * format and stride, and ScanLine makes a fitting block when pixels are next asked for.
 * BitmapLoader keeps a master block and gives each caller a copy through AttachBlock. Blocks come
 * from NewBlock and go back through MemoryManager_Free, so a block has one owner at a time.
 */
#include "engine/gpu/bitmap.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "engine/base/memory_manager.h"
#include "engine/gpu/image_limits.h"
#include "engine/storage/byte_stream.h"

namespace {

constexpr int32_t kInfoHeaderSize = 40;

uint32_t Get32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

uint16_t Get16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void Put16(uint8_t* p, uint16_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

// Index 0 of the table only pads it so that formats 1 to 7 index it directly; a format outside
// them counts as 32 bits, as in StrideOf.
int32_t BitsOf(int32_t format) {
    static constexpr int32_t kBits[8] = {32, 1, 4, 8, 15, 16, 24, 32};
    return format >= 1 && format <= 7 ? kBits[format] : 32;
}

int32_t FormatOf(int32_t bits) {
    switch (bits) {
    case 1: return 1;
    case 4: return 2;
    case 8: return 3;
    case 15: return 4;
    case 16: return 5;
    case 24: return 6;
    default: return 7;
    }
}

int64_t StrideOf(int32_t format, int64_t width) {
    switch (format) {
    case 1: return width / 8;
    case 2: return width / 2;
    case 3: return width;
    case 4:
    case 5: return width * 2;
    case 6: return width * 3;
    default: return width * 4;
    }
}

// A size a bitmap may have pixels for: 0 x 0, or within the decoders' bounds.
bool SizeUsable(int64_t width, int64_t height) {
    return (width == 0 && height == 0) || Image_SizeAllowed(width, height);
}

void WriteHeader(uint8_t* block, int32_t width, int32_t height, int32_t bits) {
    Put32(block + 8, kBitmapHeaderSize);
    Put32(block + 12, kInfoHeaderSize);
    Put32(block + 16, static_cast<uint32_t>(width));
    Put32(block + 20, static_cast<uint32_t>(height));
    Put16(block + 24, 1);
    Put16(block + 26, static_cast<uint16_t>(bits));
    Put32(block + 28, 0);
}

uint8_t* NewBlock(size_t size) {
    return static_cast<uint8_t*>(MemoryManager_Alloc(size, __FILE__, __LINE__, true));
}

} // namespace

TBitmap::~TBitmap() {
    FreeBlock();
}

void TBitmap::FreeBlock() {
    MemoryManager_Free(m_block);
    m_block = nullptr;
    m_pixels = nullptr;
    m_blockSize = 0;
}

void TBitmap::RecomputeStride() {
    const int64_t stride = StrideOf(m_format, m_width);
    // 600,000,000 pixels at 32 bits would need 2,400,000,000 bytes a row, more than an int32_t
    // holds, so the stride becomes 0.
    m_stride = stride >= 0 && stride <= INT32_MAX ? static_cast<int32_t>(stride) : 0;
}

void TBitmap::SetWidth(int32_t width) {
    m_width = width;
    Changed();
    RecomputeStride();
}

void TBitmap::SetHeight(int32_t height) {
    m_height = height;
    Changed();
    RecomputeStride();
}

void TBitmap::SetPixelFormat(int32_t format) {
    m_format = format;
    Changed();
    RecomputeStride();
}

uint8_t* TBitmap::ScanLine(int32_t row, uint8_t** rowOut, int32_t* strideOut) {
    if (!SizeUsable(m_width, m_height)) return nullptr;
    const int64_t bytes = int64_t{m_stride} * m_height;
    // Measured from the real pixel offset, which can exceed 52 in a block read from a stream.
    // Shrinking keeps the block, but growing past it drops the old pixels: a 10 x 10 32-bit block
    // has 452 bytes, and 20 x 10 needs 852.
    const bool fits = m_block && m_pixels && (m_pixels - m_block) + bytes <= m_blockSize;
    if (!fits) {
        FreeBlock();
        m_blockSize = static_cast<int32_t>(bytes + kBitmapHeaderSize);
        m_block = NewBlock(static_cast<size_t>(m_blockSize));
        if (!m_block) {
            m_blockSize = 0;
            return nullptr;
        }
        WriteHeader(m_block, m_width, m_height, BitsOf(m_format));
        m_pixels = m_block + kBitmapHeaderSize;
    }
    // A 0 x 0 bitmap still gets a 52-byte block, so the returned pointer is not null though there
    // is no row to point at.
    if (rowOut) *rowOut = row >= 0 && row < m_height ? m_pixels + int64_t{row} * m_stride : nullptr;
    if (strideOut) *strideOut = m_stride;
    return m_pixels;
}

void TBitmap::Assign(const TBitmap& other) {
    // Freeing the block first would destroy the source when both are the same object.
    if (&other == this) {
        Changed();
        return;
    }
    FreeBlock();
    m_width = other.m_width;
    m_height = other.m_height;
    m_format = other.m_format;
    m_stride = other.m_stride;
    if (other.m_block && (other.m_format == 6 || other.m_format == 7)) {
        m_block = NewBlock(static_cast<size_t>(other.m_blockSize));
        if (m_block) {
            std::memcpy(m_block, other.m_block, static_cast<size_t>(other.m_blockSize));
            m_blockSize = other.m_blockSize;
            // The pixel pointer must point into the copy, at the same distance from its start as
            // in the source.
            m_pixels = m_block + (other.m_pixels - other.m_block);
        }
    }
    Changed();
}

void TBitmap::Clear() {
    FreeBlock();
    Changed();
}

void TBitmap::AttachBlock(uint8_t* block, int32_t size) {
    FreeBlock();
    m_format = 7;
    m_width = 0;
    m_height = 0;
    m_stride = 0;
    Changed();
    if (!block) return;
    if (size < kBitmapHeaderSize) {
        MemoryManager_Free(block);
        return;
    }
    const int64_t offset = Get32(block + 8);
    const int64_t width = static_cast<int32_t>(Get32(block + 16));
    const int64_t height = static_cast<int32_t>(Get32(block + 20));
    // The size test comes first to keep the product within range. A 2 x 2 image needs at least 52
    // + 16 = 68 bytes.
    if (!SizeUsable(width, height) || offset < kBitmapHeaderSize || offset + width * height * 4 > size) {
        MemoryManager_Free(block);
        return;
    }
    m_block = block;
    m_blockSize = size;
    m_pixels = block + offset;
    m_width = static_cast<int32_t>(width);
    m_height = static_cast<int32_t>(height);
    m_stride = m_width * 4;
}

void TBitmap::LoadFromStream(CStream* stream) {
    // This counts one change even when the load fails; a successful load counts a second at the
    // end.
    Clear();
    m_format = 7;
    m_width = m_height = m_stride = 0;
    if (!stream || stream->position >= stream->capacity) return;
    uint8_t magic[2] = {};
    if (stream->Read(magic, 2) != 2 || magic[0] != 'B' || magic[1] != 'M') return;
    const int64_t size = stream->capacity - 2;
    if (size < kBitmapHeaderSize) return;
    const uint8_t* file = stream->data + 2;

    // Block offsets leave out the two bytes of "BM": a usual 24-bit file's offset of 54 becomes
    // 52.
    const int64_t pixelOffset = int64_t{Get32(file + 8)} - 2;
    const int64_t headerSize = Get32(file + 12);
    const int64_t width = static_cast<int32_t>(Get32(file + 16));
    const int64_t height = static_cast<int32_t>(Get32(file + 20));
    const int32_t bits = Get16(file + 26);
    // Only the bit counts of the pixel formats: any other would be taken for 32 bits while its rows
    // are shorter.
    const bool knownBits = bits == 1 || bits == 4 || bits == 8 || bits == 15 || bits == 16 || bits == 24 || bits == 32;
    if (headerSize < kInfoHeaderSize || !Image_SizeAllowed(width, height) || !knownBits) return;
    // Rounds the row's bits up to whole 4-byte words: 5 pixels of 24 bits are 120 bits, which take
    // 16 bytes.
    const int64_t stride = (width * bits + 31) / 32 * 4;
    // The pixels must start after the info header and the 12 bytes before it, and end within the
    // stream; with this checked, the row swapping below stays inside the block.
    if (pixelOffset < 12 + headerSize || pixelOffset + stride * height > size) return;

    uint8_t* block = NewBlock(static_cast<size_t>(size));
    if (!block) return;
    std::memcpy(block, file, static_cast<size_t>(size));
    // Later readers of the block expect the offset from its own start, not the file's.
    Put32(block + 8, static_cast<uint32_t>(pixelOffset));
    uint8_t* rows = block + pixelOffset;
    // Bottom-up in the file: swap rows into top-down order.
    for (int64_t top = 0, bottom = height - 1; top < bottom; ++top, --bottom) {
        uint8_t* a = rows + top * stride;
        uint8_t* b = rows + bottom * stride;
        for (int64_t k = 0; k < stride; ++k) std::swap(a[k], b[k]);
    }

    if (bits == 8) {
        // Palette entries are blue, green, red, reserved, after the header; at most 256 of them, and
        // no more than lie before the pixels. An index beyond them gives opaque black.
        const uint8_t* palette = block + 12 + headerSize;
        // With a 40-byte header and pixels at 116, (116 - 52) / 4 leaves 16 entries, so index 16
        // and above turn black.
        const int64_t entries = std::min<int64_t>(256, (pixelOffset - 12 - headerSize) / 4);
        const size_t converted = static_cast<size_t>(kBitmapHeaderSize + width * height * 4);
        uint8_t* out = NewBlock(converted);
        if (!out) {
            MemoryManager_Free(block);
            return;
        }
        std::memcpy(out, block, kBitmapHeaderSize);
        // The copied header still describes 8-bit pixels at the file's offset; this makes it
        // describe 32-bit ones at 52.
        WriteHeader(out, static_cast<int32_t>(width), static_cast<int32_t>(height), 32);
        for (int64_t y = 0; y < height; ++y) {
            for (int64_t x = 0; x < width; ++x) {
                const int64_t index = rows[y * stride + x];
                uint32_t word = 0xFF000000u;
                if (index < entries) {
                    const uint8_t* e = palette + index * 4;
                    word |= uint32_t{e[2]} << 16 | uint32_t{e[1]} << 8 | e[0];
                }
                Put32(out + kBitmapHeaderSize + (y * width + x) * 4, word);
            }
        }
        // Freed only now, as rows and palette point into it.
        MemoryManager_Free(block);
        m_block = out;
        m_blockSize = static_cast<int32_t>(converted);
        m_pixels = out + kBitmapHeaderSize;
        m_format = 7;
        m_stride = static_cast<int32_t>(width * 4);
    } else {
        m_block = block;
        m_blockSize = static_cast<int32_t>(size);
        m_pixels = rows;
        m_format = FormatOf(bits);
        m_stride = static_cast<int32_t>(stride);
    }
    // Set only once a block is in place, so a failed load leaves a size of 0 x 0.
    m_width = static_cast<int32_t>(width);
    m_height = static_cast<int32_t>(height);
    Changed();
}

BitmapLoader::~BitmapLoader() {
    MemoryManager_Free(m_block);
}

std::unique_ptr<TBitmap> BitmapLoader::GetFrameBitmap(int32_t n) const {
    if (n < 0 || n >= m_frameCount || !m_block) return nullptr;
    // The bitmap frees its block when it goes, so it gets a copy and the loader keeps its own for
    // further calls.
    uint8_t* copy = NewBlock(static_cast<size_t>(m_blockSize));
    if (!copy) return nullptr;
    std::memcpy(copy, m_block, static_cast<size_t>(m_blockSize));
    auto bitmap = std::make_unique<TBitmap>();
    bitmap->AttachBlock(copy, m_blockSize);
    return bitmap;
}

std::unique_ptr<TBitmap> TBitmap_Create() {
    return std::make_unique<TBitmap>();
}

std::unique_ptr<BitmapLoader> BitmapLoader_CreateFromRGBA(const uint8_t* pixels, int32_t width, int32_t height) {
    // Null pixels pass only for a 0 x 0 image, which has nothing to copy.
    if (!SizeUsable(width, height) || (!pixels && width > 0)) return nullptr;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    uint8_t* block = NewBlock(kBitmapHeaderSize + bytes);
    if (!block) return nullptr;
    WriteHeader(block, width, height, 32);
    if (bytes) std::memcpy(block + kBitmapHeaderSize, pixels, bytes);
    return std::make_unique<BitmapLoader>(block, static_cast<int32_t>(kBitmapHeaderSize + bytes));
}
