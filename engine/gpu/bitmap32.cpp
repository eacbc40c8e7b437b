/*
 * Stores an image as one tightly packed array of 32-bit words, alpha in the top byte, and
 * converts, cuts, masks and scales it. The Init functions drop the old pixels and take memory
 * through Allocate, so a failure leaves the object invalid with size 0, and the editing steps do
 * nothing while it is invalid. Loads from a TBitmap end in Finish, which can remove the background
 * and then soften the edges. Row y starts at y * width, without padding.
 */
#include "engine/gpu/bitmap32.h"

#include <algorithm>
#include <cstring>

#include "engine/base/memory_manager.h"
#include "engine/gpu/bitmap.h"
#include "engine/gpu/image_limits.h"

namespace {

constexpr uint32_t kAlphaMask = 0xFF000000u;
constexpr uint32_t kColourMask = 0x00FFFFFFu;

uint32_t AlphaOf(uint32_t word) {
    return word >> 24;
}

uint32_t FromBytes(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16;
}

} // namespace

CBitmap32::~CBitmap32() {
    MemoryManager_Free(m_pixels);
}

void CBitmap32::Reset() {
    MemoryManager_Free(m_pixels);
    m_pixels = nullptr;
    m_valid = false;
    m_width = m_height = m_byteSize = 0;
}

bool CBitmap32::Allocate(int32_t width, int32_t height) {
    Reset();
    // An empty size is valid and gets no pixel memory; a size with pixels must also pass
    // Image_SizeAllowed. The 64-bit product keeps large sizes from overflowing the zero test.
    if (width < 0 || height < 0 || (width * int64_t{height} != 0 && !Image_SizeAllowed(width, height))) return false;
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
    if (bytes) {
        m_pixels = static_cast<uint32_t*>(MemoryManager_Alloc(bytes, __FILE__, __LINE__, false));
        if (!m_pixels) return false;
    }
    m_width = width;
    m_height = height;
    m_byteSize = static_cast<int32_t>(bytes);
    m_valid = true;
    return true;
}

void CBitmap32::Finish(bool removeBack, bool smooth) {
    if (!removeBack) return;
    // Removal must come first: SmoothEdges works around pixels of alpha 0, which the removal
    // makes.
    MakeBackgroundTransparent();
    if (smooth) SmoothEdges();
}

void CBitmap32::InitFilled(int32_t width, int32_t height, uint32_t colour) {
    if (!Allocate(std::max(width, 1), std::max(height, 1))) return;
    // Swaps the low and third bytes and forces full alpha: 0x0000FF becomes 0xFFFF0000.
    const uint32_t word = kAlphaMask | (colour & 0xFF) << 16 | (colour & 0xFF00) | ((colour >> 16) & 0xFF);
    std::fill(m_pixels, m_pixels + int64_t{m_width} * m_height, word);
}

void CBitmap32::InitFromTBitmap24(TBitmap& bitmap, bool removeBack, bool smooth) {
    Reset();
    const int32_t format = bitmap.GetPixelFormat();
    if (format != 6 && format != 7) return;
    uint8_t* row = nullptr;
    int32_t stride = 0;
    uint8_t* pixels = bitmap.ScanLine(0, &row, &stride);
    const int32_t step = format == 6 ? 3 : 4;
    // A row must hold all its pixels, but may be longer: 5 pixels of 24 bits need 15 bytes and
    // take 16 when padded, so rows are found by stride.
    if (!pixels || stride < int64_t{bitmap.GetWidth()} * step) return;
    if (!Allocate(bitmap.GetWidth(), bitmap.GetHeight())) return;
    for (int32_t y = 0; y < m_height; ++y) {
        const uint8_t* in = pixels + int64_t{y} * stride;
        uint32_t* out = m_pixels + int64_t{y} * m_width;
        // Any alpha in a 32-bit source is replaced by 255 here; InitFromTBitmap32 is the path that
        // keeps it.
        for (int32_t x = 0; x < m_width; ++x) out[x] = kAlphaMask | FromBytes(in + int64_t{x} * step);
    }
    bitmap.EndScanLine(pixels);
    Finish(removeBack, smooth);
}

void CBitmap32::InitFromTBitmap32(TBitmap& bitmap, bool removeBack, bool smooth) {
    Reset();
    if (bitmap.NeedsRefresh()) bitmap.Assign(bitmap);
    if (bitmap.GetPixelFormat() != 7) return;
    uint8_t* row = nullptr;
    int32_t stride = 0;
    uint8_t* pixels = bitmap.ScanLine(0, &row, &stride);
    if (!pixels || stride < int64_t{bitmap.GetWidth()} * 4) return;
    if (!Allocate(bitmap.GetWidth(), bitmap.GetHeight())) return;
    for (int32_t y = 0; y < m_height; ++y)
        std::memcpy(m_pixels + int64_t{y} * m_width, pixels + int64_t{y} * stride, static_cast<size_t>(m_width) * 4);
    bitmap.EndScanLine(pixels);
    Finish(removeBack, smooth);
}

void CBitmap32::InitFromTBitmap(TBitmap& bitmap, bool removeBack, bool smooth) {
    Reset();
    const int32_t format = bitmap.GetPixelFormat();
    if (format == 6 || format == 7) InitFromTBitmap24(bitmap, removeBack, smooth);
}

// With keepAlpha only a format 7 bitmap loads, and a 24-bit one leaves this object invalid.
// Without it both load, as opaque pixels.
void CBitmap32::InitFromStrip(TBitmap& bitmap, bool removeBack, bool smooth, bool keepAlpha) {
    if (keepAlpha)
        InitFromTBitmap32(bitmap, removeBack, smooth);
    else
        InitFromTBitmap(bitmap, removeBack, smooth);
}

void CBitmap32::InitCopy(const CBitmap32& other) {
    Reset();
    if (!other.m_valid || !Allocate(other.m_width, other.m_height)) return;
    if (m_byteSize) std::memcpy(m_pixels, other.m_pixels, static_cast<size_t>(m_byteSize));
}

void CBitmap32::InitFromRect(const CBitmap32& other, int32_t x, int32_t y, int32_t width, int32_t height) {
    Reset();
    // A rectangle that is not wholly inside the source is refused, not clipped; the sums are
    // 64-bit so that large values cannot wrap past the test.
    if (!other.m_valid || x < 0 || y < 0 || width < 0 || height < 0 || int64_t{x} + width > other.m_width ||
        int64_t{y} + height > other.m_height)
        return;
    if (!Allocate(width, height) || width == 0) return;
    for (int32_t row = 0; row < height; ++row)
        std::memcpy(m_pixels + int64_t{row} * width, other.m_pixels + int64_t{y + row} * other.m_width + x,
                    static_cast<size_t>(width) * 4);
}

void CBitmap32::Assign(const CBitmap32& other) {
    if (&other == this) return;
    Reset();
    if (!Allocate(other.m_width, other.m_height)) return;
    m_valid = other.m_valid;
    if (m_byteSize && other.m_pixels) std::memcpy(m_pixels, other.m_pixels, static_cast<size_t>(m_byteSize));
}

BitmapRect CBitmap32::GetOpaqueBounds() const {
    BitmapRect r;
    if (!m_valid || m_width == 0 || m_height == 0) return r;
    // Starts inside out so that the first visible pixel sets all four edges, which are inclusive.
    // With no visible pixel it stays so: 4 x 3 gives left 3, top 2, right 0, bottom 0.
    r = {m_width - 1, m_height - 1, 0, 0};
    for (int32_t y = 0; y < m_height; ++y) {
        for (int32_t x = 0; x < m_width; ++x) {
            if (AlphaOf(Pixel(x, y)) == 0) continue;
            r.left = std::min(r.left, x);
            r.top = std::min(r.top, y);
            r.right = std::max(r.right, x);
            r.bottom = std::max(r.bottom, y);
        }
    }
    return r;
}

std::unique_ptr<TBitmap> CBitmap32::ToTBitmap() const {
    if (!m_valid) return nullptr;
    auto bitmap = TBitmap_Create();
    bitmap->SetPixelFormat(7);
    bitmap->SetWidth(m_width);
    bitmap->SetHeight(m_height);
    uint8_t* row = nullptr;
    int32_t stride = 0;
    uint8_t* pixels = bitmap->ScanLine(0, &row, &stride);
    if (!pixels) return nullptr;
    for (int32_t y = 0; y < m_height; ++y) {
        uint8_t* out = pixels + int64_t{y} * stride;
        for (int32_t x = 0; x < m_width; ++x) {
            const uint32_t word = Pixel(x, y);
            for (int k = 0; k < 4; ++k) out[int64_t{x} * 4 + k] = static_cast<uint8_t>(word >> (8 * k));
        }
    }
    bitmap->EndScanLine(pixels);
    return bitmap;
}

void CBitmap32::MakeBackgroundTransparent() {
    if (!m_valid || m_width == 0 || m_height == 0) return;
    // The key is the colour of the bottom-left pixel, its alpha ignored. Each pixel of that colour
    // becomes transparent, also those inside the image.
    const uint32_t key = Pixel(0, m_height - 1) & kColourMask;
    for (int64_t k = 0, n = int64_t{m_width} * m_height; k < n; ++k)
        if ((m_pixels[k] & kColourMask) == key) m_pixels[k] &= kColourMask;
    CBitmap32_SpreadEdgeColours(*this);
}

// Gives each transparent pixel the colour of its first visible neighbour, tried left, right,
// above, below. The pixel keeps alpha 0, so a colour spreads one pixel at most and working in
// place does not depend on the scan order.
void CBitmap32_SpreadEdgeColours(CBitmap32& bitmap) {
    if (!bitmap.m_valid) return;
    const int32_t w = bitmap.m_width;
    const int32_t h = bitmap.m_height;
    uint32_t* p = bitmap.m_pixels;
    static constexpr int kDx[4] = {-1, 1, 0, 0};
    static constexpr int kDy[4] = {0, 0, -1, 1};
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            uint32_t& pixel = p[int64_t{y} * w + x];
            if (AlphaOf(pixel) != 0) continue;
            for (int k = 0; k < 4; ++k) {
                const int32_t nx = x + kDx[k];
                const int32_t ny = y + kDy[k];
                if (nx < 0 || ny < 0 || nx >= w || ny >= h) continue;
                const uint32_t neighbour = p[int64_t{ny} * w + nx];
                if (AlphaOf(neighbour) == 0) continue;
                pixel = (pixel & kAlphaMask) | (neighbour & kColourMask);
                break;
            }
        }
    }
}

// Each transparent pixel takes 32 off the alpha of its visible neighbours, diagonals included, so
// the cuts add up: 255 beside three of them ends at 159. An alpha below 32 is left alone, so 255
// can fall to 31 at lowest.
void CBitmap32::SmoothEdges() {
    if (!m_valid) return;
    for (int32_t y = 0; y < m_height; ++y) {
        for (int32_t x = 0; x < m_width; ++x) {
            if (AlphaOf(Pixel(x, y)) != 0) continue;
            for (int32_t ny = std::max(y - 1, 0); ny <= std::min(y + 1, m_height - 1); ++ny) {
                for (int32_t nx = std::max(x - 1, 0); nx <= std::min(x + 1, m_width - 1); ++nx) {
                    uint32_t& q = m_pixels[int64_t{ny} * m_width + nx];
                    if (AlphaOf(q) >= 0x20) q -= 0x20000000u;
                }
            }
        }
    }
}

void CBitmap32::ApplyAlphaMask(const CBitmap32& other) {
    if (!m_valid || !other.m_valid) return;
    const int32_t w = std::min(m_width, other.m_width);
    const int32_t h = std::min(m_height, other.m_height);
    for (int32_t y = 0; y < h; ++y) {
        for (int32_t x = 0; x < w; ++x) {
            const uint32_t mask = other.Pixel(x, y);
            const uint32_t brightness = ((mask & 0xFF) + ((mask >> 8) & 0xFF) + ((mask >> 16) & 0xFF)) / 3;
            uint32_t& pixel = m_pixels[int64_t{y} * m_width + x];
            // The lower of the two values wins, so a mask can only hide: colours 255, 128 and 64
            // give brightness 149, which turns alpha 255 into 149 and leaves 100 as it is. Pixels
            // outside the shared area keep theirs.
            pixel = (pixel & kColourMask) | std::min(AlphaOf(pixel), brightness) << 24;
        }
    }
}

void CBitmap32::Resize(int32_t width, int32_t height) {
    if (!m_valid || (width == m_width && height == m_height) || width < 1 || height < 1) return;
    if (!Image_SizeAllowed(width, height)) return;
    const int32_t oldWidth = m_width;
    const int32_t oldHeight = m_height;
    uint32_t* old = m_pixels;
    // Detached first, because Allocate resets the object and would free the pixels still needed
    // below.
    m_pixels = nullptr;
    if (!Allocate(width, height)) {
        MemoryManager_Free(old);
        return;
    }
    for (int32_t i = 0; i < height; ++i) {
        const int64_t sy = int64_t{i} * oldHeight / height;
        for (int32_t j = 0; j < width; ++j) {
            // Rounds down to one source pixel without blending: going from 2 to 4 columns reads 0,
            // 0, 1, 1, and from 3 to 2 reads 0, 1.
            const int64_t sx = int64_t{j} * oldWidth / width;
            m_pixels[int64_t{i} * width + j] = old ? old[sy * oldWidth + sx] : 0;
        }
    }
    MemoryManager_Free(old);
}
