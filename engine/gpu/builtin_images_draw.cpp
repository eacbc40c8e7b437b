/*
 * Computes each picture from formulas, with no image data and no state kept between calls; each
 * call returns a new pixel buffer. For the particle shapes and the glow, a function gives the
 * alpha at an offset from the centre and one shared loop turns it into white RGBA pixels. The
 * splash is painted in layers into a single buffer, the gradient first, then the ring, then the
 * letters, so a later layer covers an earlier one.
 */
#include "engine/gpu/builtin_images_draw.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/gpu/builtin_images_font.h"

namespace {

constexpr float kPi = 3.14159265f;
// In a 64 pixel image the offsets from this centre run from -32 to 31, so there is one more column
// on the left and one more row at the top.
constexpr int32_t kCentre = 32;

float Clamp01(float v) {
    return std::clamp(v, 0.0f, 1.0f);
}

// A deterministic lattice noise of our own: a hashed value per lattice point, smoothly interpolated.
float LatticeValue(int32_t x, int32_t y) {
    // Unsigned arithmetic makes negative coordinates and overflowing products wrap in a defined
    // way.
    uint32_t h = static_cast<uint32_t>(x) * 0x8DA6B343u ^ static_cast<uint32_t>(y) * 0xD8163841u;
    h ^= h >> 13;
    h *= 0x85EBCA6Bu;
    h ^= h >> 16;
    return static_cast<float>(h & 0xFFFF) / 65535.0f;
}

// Blends the four lattice values around the point. Floor, unlike a cast, keeps the fraction in 0
// to 1 for negative coordinates too. The weight f * f * (3 - 2f) is flat at both ends, so
// neighbouring cells join without a crease; f = 0.25 gives about 0.156.
float SmoothNoise(float x, float y) {
    const int32_t ix = static_cast<int32_t>(std::floor(x));
    const int32_t iy = static_cast<int32_t>(std::floor(y));
    const float fx = x - static_cast<float>(ix);
    const float fy = y - static_cast<float>(iy);
    const float sx = fx * fx * (3 - 2 * fx);
    const float sy = fy * fy * (3 - 2 * fy);
    const float top = LatticeValue(ix, iy) + (LatticeValue(ix + 1, iy) - LatticeValue(ix, iy)) * sx;
    const float bottom = LatticeValue(ix, iy + 1) + (LatticeValue(ix + 1, iy + 1) - LatticeValue(ix, iy + 1)) * sx;
    return top + (bottom - top) * sy;
}

// Two octaves, in [0, 1].
float Mottle(float x, float y) {
    // The coarse octave counts double, and dividing by 3 brings the sum back to 0 to 1. The
    // offsets 17 and 5 move the fine octave to other lattice points.
    return (SmoothNoise(x / 9.0f, y / 9.0f) * 2.0f + SmoothNoise(x / 4.0f + 17.0f, y / 4.0f + 5.0f)) / 3.0f;
}

// Projects the point onto the line and clamps t, so beyond an end the distance is to that end. For
// the segment (0,0) to (4,0) and the point (7,4), t is clamped to 1 and the result is hypot(3, 4)
// = 5. The two ends must differ, since t divides by the squared length.
float DistanceToSegment(float px, float py, float ax, float ay, float bx, float by) {
    const float vx = bx - ax, vy = by - ay;
    const float t = Clamp01(((px - ax) * vx + (py - ay) * vy) / (vx * vx + vy * vy));
    return std::hypot(px - (ax + t * vx), py - (ay + t * vy));
}

// Coverage of a stroke of the given half width around a distance.
float Stroke(float distance, float halfWidth) {
    // A ramp one pixel wide, centred on the half width, softens the edge: with half width 1,
    // coverage is full up to distance 0.5 and gone at 1.5.
    return Clamp01(halfWidth + 0.5f - distance);
}

// The offsets are in pixels with dy growing downward. A result may leave 0 to 1, as WhiteWithAlpha
// clamps it.
float ShapeAlpha(int32_t shape, float dx, float dy) {
    const float d = std::hypot(dx, dy);
    const float angle = std::atan2(dy, dx);
    switch (shape) {
    case 0: // pixel: a bright dot a few pixels wide
        return Clamp01((3.0f - d) / 1.5f);
    case 1: // disk
        return Clamp01(28.5f - d);
    case 2: // square
        return std::fabs(dx) <= 29.0f && std::fabs(dy) <= 29.0f ? 1.0f : 0.0f;
    case 3: // line
        return std::fabs(dx) <= 28.0f && std::fabs(dy) <= 5.5f ? 1.0f : 0.0f;
    case 4: { // star: five points, the first one up, straight edges between outer and inner corners
        const float sector = 2.0f * kPi / 5.0f;
        // With dy downward, straight up is -pi/2, so adding pi/2 puts a point of the star at 0.
        // The extra 4 pi keeps the argument positive, because fmod keeps the sign of its first
        // operand.
        float phi = std::fmod(angle + kPi / 2.0f + 4.0f * kPi, sector);
        phi = std::min(phi, sector - phi); // folded onto the half sector next to a point
        const float outer = 25.0f, inner = 10.0f;
        const float ix = inner * std::cos(sector / 2.0f), iy = inner * std::sin(sector / 2.0f);
        // Outward normal of the edge from (outer, 0) to (ix, iy).
        const float nx = iy, ny = outer - ix, length = std::hypot(nx, ny);
        // Signed distance in pixels from the edge line, positive outside. At the centre it is
        // about -8.2, which clamps to full coverage and gives alpha 175, the star's maximum.
        const float outside = ((d * std::cos(phi) - outer) * nx + d * std::sin(phi) * ny) / length;
        return Clamp01(0.5f - outside) * (175.0f / 255.0f);
    }
    case 5: // circle outline
        return Stroke(std::fabs(d - 26.0f), 1.0f);
    case 6: // ring fading toward its centre
        // Rises with the square of the distance, so halfway out (13.25) it is 0.25; it is full at
        // 26.5 and fades out between 27 and 28.
        return d < 26.5f ? (d / 26.5f) * (d / 26.5f) : Clamp01(28.0f - d);
    case 7: { // sphere
        const float r = Clamp01(1.0f - d / 31.0f);
        // With u = d / 31 this equals sqrt(1 - u * u), the height of a half sphere, scaled to a
        // peak alpha of 238.
        return (238.0f / 255.0f) * std::sqrt(r * (2.0f - r));
    }
    case 8: // flare: bright core, faint glow
        return Clamp01(std::exp(-(d * d) / 9.0f) + 0.25f * Clamp01(1.0f - d / 31.0f));
    case 9: { // spark: eight thin rays
        const float sector = 2.0f * kPi / 8.0f;
        // The angle to the nearest ray times d is the sideways distance in pixels, so a ray keeps
        // its width all the way out instead of widening like a wedge.
        const float off = std::fabs(std::remainder(angle, sector)) * d;
        const float ray = Clamp01(1.2f - off) * Clamp01(1.0f - d / 31.0f);
        return Clamp01(ray + std::exp(-(d * d) / 6.0f));
    }
    case 10: // explosion: a mottled round cloud
        // The noise scales the alpha between 0.35 and 1, so the cloud thins in places without
        // getting holes.
        return (200.0f / 255.0f) * Clamp01(1.0f - d / 30.0f) * (0.35f + 0.65f * Mottle(dx + 40.0f, dy + 40.0f)) *
               Clamp01(1.6f - 0.6f * d / 30.0f);
    case 11: // cloud: faint and mottled
        // Different noise offsets from the explosion's, so the two clouds do not share a pattern.
        return (92.0f / 255.0f) * Clamp01(1.0f - d / 31.0f) * (0.3f + 0.7f * Mottle(dx + 90.0f, dy + 13.0f));
    case 12: { // smoke: a soft blob
        const float r = Clamp01(1.0f - d / 31.0f);
        return (205.0f / 255.0f) * r * r;
    }
    case 13: { // snow: six arms with two twigs each
        float best = 1e9f;
        for (int32_t k = 0; k < 6; ++k) {
            const float a = static_cast<float>(k) * kPi / 3.0f;
            const float ux = std::cos(a), uy = std::sin(a);
            best = std::min(best, DistanceToSegment(dx, dy, 0, 0, 27.0f * ux, 27.0f * uy));
            // Twigs leave the arm 16 pixels out, 45 degrees to either side, and are 8 pixels long.
            const float bx = 16.0f * ux, by = 16.0f * uy;
            for (float side : {-1.0f, 1.0f}) {
                const float t = a + side * kPi / 4.0f;
                best = std::min(best, DistanceToSegment(dx, dy, bx, by, bx + 8.0f * std::cos(t), by + 8.0f * std::sin(t)));
            }
        }
        // One stroke on the smallest distance, rather than a sum over segments, keeps the joints
        // no brighter than the arms.
        return Stroke(best, 1.5f);
    }
    default:
        return 0.0f;
    }
}

std::vector<uint8_t> WhiteWithAlpha(float (*alpha)(int32_t, float, float), int32_t shape) {
    std::vector<uint8_t> pixels(size_t{kParticleImageSize} * kParticleImageSize * 4);
    for (int32_t y = 0; y < kParticleImageSize; ++y) {
        for (int32_t x = 0; x < kParticleImageSize; ++x) {
            uint8_t* p = &pixels[(size_t{static_cast<uint32_t>(y)} * kParticleImageSize + x) * 4];
            // Pixels with alpha 0 are white as well, so texture filtering does not drag a dark
            // colour into the edges.
            p[0] = p[1] = p[2] = 0xFF;
            // Clamping before rounding keeps the value within 0 to 255, so the cast cannot wrap.
            p[3] = static_cast<uint8_t>(std::lround(
                255.0f * Clamp01(alpha(shape, static_cast<float>(x - kCentre), static_cast<float>(y - kCentre)))));
        }
    }
    return pixels;
}

} // namespace

std::vector<uint8_t> BuiltinImages_DrawParticleShape(int32_t shape) {
    return WhiteWithAlpha(ShapeAlpha, shape);
}

std::vector<uint8_t> BuiltinImages_DrawBlank() {
    return std::vector<uint8_t>(size_t{kParticleImageSize} * kParticleImageSize * 4, 0xFF);
}

std::vector<uint8_t> BuiltinImages_DrawGlow() {
    // A lambda without captures converts to the function pointer WhiteWithAlpha takes. The alpha
    // is 131 at distance 10 and rounds to 0 at 32, so the glow ends before the image border shows.
    return WhiteWithAlpha([](int32_t, float dx, float dy) { return std::exp(-(dx * dx + dy * dy) / 150.0f); }, 0);
}

std::vector<uint8_t> BuiltinImages_DrawSplash() {
    constexpr int32_t W = kSplashWidth, H = kSplashHeight;
    std::vector<uint8_t> pixels(size_t{W} * H * 4);
    // A dark blue gradient, lighter at the top.
    for (int32_t y = 0; y < H; ++y) {
        // Runs from 0 on the top row to 1 on the last, taking the colour from (22, 26, 48) to (6,
        // 8, 14).
        const float t = static_cast<float>(y) / static_cast<float>(H - 1);
        const uint8_t row[4] = {static_cast<uint8_t>(22 - 16 * t), static_cast<uint8_t>(26 - 18 * t),
                                static_cast<uint8_t>(48 - 34 * t), 0xFF};
        for (int32_t x = 0; x < W; ++x) std::memcpy(&pixels[(size_t{static_cast<uint32_t>(y)} * W + x) * 4], row, 4);
    }
    // Moves the three colour bytes toward the given colour by cover, which must not exceed 1, and
    // leaves alpha at 0xFF. Half cover of 240 over 22 gives 131. Pixels outside the image are
    // skipped.
    auto blend = [&](int32_t x, int32_t y, const uint8_t colour[3], float cover) {
        if (cover <= 0.0f || x < 0 || y < 0 || x >= W || y >= H) return;
        uint8_t* p = &pixels[(size_t{static_cast<uint32_t>(y)} * W + x) * 4];
        for (int k = 0; k < 3; ++k) p[k] = static_cast<uint8_t>(std::lround(p[k] + (colour[k] - p[k]) * cover));
    };
    // An amber ring around the middle.
    const uint8_t amber[3] = {240, 168, 56};
    constexpr float kRadius = 330.0f, kHalfWidth = 7.0f;
    const int32_t cx = W / 2, cy = H / 2;
    // The box of 340 either way has to hold the ring's outer edge at 330 + 7.5; a larger radius or
    // width needs a larger box.
    for (int32_t y = cy - 340; y <= cy + 340; ++y)
        for (int32_t x = cx - 340; x <= cx + 340; ++x)
            blend(x, y, amber, Stroke(std::fabs(std::hypot(x - cx + 0.5f, y - cy + 0.5f) - kRadius), kHalfWidth));
    // "DOREVU" in the overlay font's letters, each font pixel a 16 x 16 block.
    const uint8_t white[3] = {236, 236, 240};
    const char* word = "DOREVU";
    constexpr int32_t kScale = 16, kAdvance = 6 * kScale;
    const int32_t length = static_cast<int32_t>(std::strlen(word));
    // The last letter's spacing column is taken off before centring: 6 * 96 - 16 = 560 pixels
    // wide, so left is 680, and top is 540 - 56 = 484.
    const int32_t left = cx - (length * kAdvance - kScale) / 2, top = cy - 7 * kScale / 2;
    for (int32_t i = 0; i < length; ++i)
        for (int32_t gy = 0; gy < 7; ++gy)
            for (int32_t gx = 0; gx < 5; ++gx)
                if (OverlayFont_Ink(word[i], gx, gy))
                    for (int32_t y = 0; y < kScale; ++y)
                        for (int32_t x = 0; x < kScale; ++x)
                            blend(left + i * kAdvance + gx * kScale + x, top + gy * kScale + y, white, 1.0f);
    return pixels;
}
