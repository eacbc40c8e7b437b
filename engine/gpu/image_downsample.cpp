/*
 * Shrinks an RGBA image by averaging four input pixels for each output pixel, stepping through the
 * input in 16.16 fixed point.
 */
#include "engine/gpu/image_downsample.h"

#include <algorithm>

void Bitmap_Downsample(int32_t newWidth, int32_t newHeight, uint8_t* out, int32_t oldWidth, int32_t oldHeight,
                       const uint8_t* in) {
    // A side of zero or less leaves out untouched and avoids dividing by zero below.
    if (newWidth <= 0 || newHeight <= 0 || oldWidth <= 0 || oldHeight <= 0) return;
    // Widths 5 to 2 give 163840 (2.5 columns), so j = 1 starts at column 2 and averages columns 2
    // and 3.
    const int64_t stepX = int64_t{oldWidth} * 65536 / newWidth;
    const int64_t stepY = int64_t{oldHeight} * 65536 / newHeight;
    for (int32_t i = 0; i < newHeight; ++i) {
        const int64_t y0 = std::min<int64_t>((i * stepY) >> 16, oldHeight - 1);
        const int64_t y1 = std::min<int64_t>(y0 + 1, oldHeight - 1);
        for (int32_t j = 0; j < newWidth; ++j) {
            const int64_t x0 = std::min<int64_t>((j * stepX) >> 16, oldWidth - 1);
            // In a one-pixel-wide input x1 stays 0 and the column counts twice.
            const int64_t x1 = std::min<int64_t>(x0 + 1, oldWidth - 1);
            const uint8_t* a = in + (y0 * oldWidth + x0) * 4;
            const uint8_t* b = in + (y0 * oldWidth + x1) * 4;
            const uint8_t* c = in + (y1 * oldWidth + x0) * 4;
            const uint8_t* d = in + (y1 * oldWidth + x1) * 4;
            uint8_t mean[4];
            for (int k = 0; k < 4; ++k) mean[k] = static_cast<uint8_t>((a[k] + b[k] + c[k] + d[k]) / 4);
            uint8_t* o = out + (int64_t{i} * newWidth + j) * 4;
            for (int k = 0; k < 4; ++k) o[k] = mean[k];
        }
    }
}
