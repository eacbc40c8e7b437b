// A surface's pixels read back for tests: one 0xAABBGGRR word (red in the low byte) per pixel, row by
// row from the top-left corner; and the word that an opaque colour reads back as.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/gpu/bitmap.h"
#include "engine/render/surfaces.h"

// The words of a grabbed bitmap of width x height pixels (a surface's pixel format).
inline std::vector<uint32_t> BitmapWords(TBitmap& bitmap, int32_t width, int32_t height) {
    std::vector<uint32_t> out;
    out.reserve(static_cast<size_t>(width) * static_cast<size_t>(height));
    for (int32_t row = 0; row < height; ++row) {
        uint8_t* line = nullptr;
        bitmap.ScanLine(row, &line, nullptr);
        const auto* words = reinterpret_cast<const uint32_t*>(line);
        out.insert(out.end(), words, words + width);
    }
    return out;
}

// The top-left width x height pixels of the surface; empty when they cannot be read.
inline std::vector<uint32_t> SurfacePixels(int32_t surface, int32_t width, int32_t height) {
    std::unique_ptr<TBitmap> bitmap = Surface_GrabPixels(surface, 0, 0, width, height);
    return bitmap ? BitmapWords(*bitmap, width, height) : std::vector<uint32_t>();
}

// The word read back for an opaque colour written 0xRRGGBB.
constexpr uint32_t ReadBackWord(uint32_t rgb) {
    return 0xFF000000u | (rgb & 0xFF) << 16 | (rgb & 0xFF00) | (rgb >> 16 & 0xFF);
}
