// The size bounds every image decoder checks before it allocates pixels for outside input.
//
// A side may be at most 16384 pixels (the largest texture any device takes) and a whole image at most
// 2^26 pixels (256 MiB of RGBA); anything larger is refused with a message, never allocated.
#pragma once

#include <cstdint>

inline constexpr int64_t kImageMaxSide = 16384;
inline constexpr int64_t kImageMaxPixels = int64_t{1} << 26;

// True when width x height is a size the decoders accept: both sides 1 to kImageMaxSide and the
// product at most kImageMaxPixels.
inline bool Image_SizeAllowed(int64_t width, int64_t height) {
    return width >= 1 && height >= 1 && width <= kImageMaxSide && height <= kImageMaxSide &&
           width * height <= kImageMaxPixels;
}
