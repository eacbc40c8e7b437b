// Box-filter reduction of RGBA pixels (4 bytes per pixel, rows top first).
//
// With step x = old width * 65536 / new width and step y likewise (16.16 fixed point), output pixel
// (j, i) is the per-channel mean, rounded down, of the 2 x 2 block of input pixels whose top-left is
// (j * step x >> 16, i * step y >> 16); a block reaching past the last column or row takes that
// column or row again. Rows are written in order, so the output may be the input itself when it is
// at most half the size in both directions (halving in place).
#pragma once

#include <cstdint>

void Bitmap_Downsample(int32_t newWidth, int32_t newHeight, uint8_t* out, int32_t oldWidth, int32_t oldHeight,
                       const uint8_t* in);
