#pragma once
// The engine's colour words as the drawing calls take them: alpha, blue, green, red from the top byte
// down (0xAABBGGRR), opaque.
#include <cstdint>

namespace colour_words {

inline constexpr uint32_t kWhite = 0xFFFFFFFFu;
inline constexpr uint32_t kBlack = 0xFF000000u;
inline constexpr uint32_t kRed = 0xFF0000FFu;
inline constexpr uint32_t kGreen = 0xFF00FF00u;
inline constexpr uint32_t kBlue = 0xFFFF0000u;
inline constexpr uint32_t kYellow = 0xFF00FFFFu;
inline constexpr uint32_t kMagenta = 0xFFFF00FFu;

} // namespace colour_words
