// The pictures of the built-in images, drawn by code: RGBA pixels (bytes red, green, blue, alpha; rows
// top first). Every call draws the same picture.
#pragma once

#include <cstdint>
#include <vector>

inline constexpr int32_t kParticleImageSize = 64;
inline constexpr int32_t kParticleShapeCount = 14;
inline constexpr int32_t kSplashWidth = 1920;
inline constexpr int32_t kSplashHeight = 1080;

// Particle shape 0 to 13 (pixel, disk, square, line, star, circle, ring, sphere, flare, spark,
// explosion, cloud, smoke, snow): 64 x 64, white, the shape in alpha, centred on pixel (32, 32).
std::vector<uint8_t> BuiltinImages_DrawParticleShape(int32_t shape);
// 64 x 64 opaque white.
std::vector<uint8_t> BuiltinImages_DrawBlank();
// 64 x 64 white with a soft round glow in alpha.
std::vector<uint8_t> BuiltinImages_DrawGlow();
// 1920 x 1080 opaque: a dark gradient with a ring and the word "DOREVU".
std::vector<uint8_t> BuiltinImages_DrawSplash();
