#include "tools/gpu_demo/demo_scene.h"

#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textured_quads.h"

namespace {

// The page: the background tile, a gem, a square and the marker side by side.
constexpr int kPageWidth = 64;
constexpr int kPageHeight = 16;
constexpr float kPi = 3.14159265f;

int g_page = -1;
// Source rectangle, then where it stands in the full image and that image's size.
TexturePageEntry g_tile = {0, 0, 16, 16, 0, 0, 16, 16, 16, 16, 0};
TexturePageEntry g_gem = {16, 0, 16, 16, 4, 4, 16, 16, 24, 24, 0};
TexturePageEntry g_square = {32, 0, 8, 8, 0, 0, 8, 8, 8, 8, 0};
constexpr int16_t kSide = kDemoMarkerSide, kCrop = kDemoMarkerCrop, kImage = kSide + 2 * kCrop;
TexturePageEntry g_marker = {48, 0, kSide, kSide, kCrop, kCrop, kSide, kSide, kImage, kImage, 0};

// Colours: red in the low byte, alpha in the top one.
constexpr uint32_t Rgb(uint32_t r, uint32_t g, uint32_t b) {
    return 0xFF000000u | b << 16 | g << 8 | r;
}

// The gem: a diamond shaded lighter towards its middle, transparent around it.
uint32_t GemTexel(int c, int r) {
    const float d = std::fabs(c - 7.5f) + std::fabs(r - 7.5f);
    if (d > 7.5f) return 0;
    const auto v = static_cast<uint32_t>(255.0f - 12.0f * d);
    return Rgb(v, v, v);
}

std::vector<uint32_t> PagePixels() {
    std::vector<uint32_t> p(static_cast<size_t>(kPageWidth) * kPageHeight, 0);
    auto at = [&p](int x, int y) -> uint32_t& { return p[static_cast<size_t>(y) * kPageWidth + x]; };
    for (int r = 0; r < 16; ++r)
        for (int c = 0; c < 16; ++c) {
            at(c, r) = kDemoTileColours[(c / 8) ^ (r / 8)];
            at(16 + c, r) = GemTexel(c, r);
            at(48 + c, r) = kDemoMarkerColour;
        }
    for (int r = 0; r < 8; ++r)
        for (int c = 0; c < 8; ++c)
            at(32 + c, r) = (r % 7 == 0 || c % 7 == 0) ? Rgb(0xC0, 0xC0, 0xC0) : Rgb(0xFF, 0xFF, 0xFF);
    return p;
}

} // namespace

bool DemoScene_Create() {
    const std::vector<uint32_t> pixels = PagePixels();
    g_page =
        Texture_CreateFromPixels(kPageWidth, kPageHeight, pixels.data(), pixels.size() * sizeof(uint32_t));
    if (g_page < 0) return false;
    for (TexturePageEntry* e : {&g_tile, &g_gem, &g_square, &g_marker})
        e->texture = static_cast<int16_t>(g_page);
    return true;
}

void DemoScene_Draw(int64_t step) {
    const float t = static_cast<float>(step) / 60.0f; // seconds at 60 steps per second
    // The background: tiles twice their size over the whole view, drifting down and to the right.
    const auto drift = static_cast<float>(step % 64);
    TPE_DrawTiled(&g_tile, 0, 0, drift, drift * 0.5f, 2, 2, true, true, 0, 0, 0, 0, 0xFFFFFF, 1.0f);
    // Eight gems on an ellipse about the middle, each turning its own way, tinted and translucent.
    static constexpr uint32_t kTints[] = {Rgb(0xFF, 0x60, 0x60), Rgb(0xFF, 0xB0, 0x40), Rgb(0xF0, 0xF0, 0x50),
                                          Rgb(0x60, 0xFF, 0x60), Rgb(0x50, 0xE0, 0xF0), Rgb(0x60, 0x80, 0xFF),
                                          Rgb(0xC0, 0x70, 0xFF), Rgb(0xFF, 0xFF, 0xFF)};
    for (int i = 0; i < 8; ++i) {
        const float a = t * 0.8f + static_cast<float>(i) * kPi / 4.0f;
        const float spin = (i % 2 ? 3.0f : -3.0f) * t;
        TPE_DrawExt(&g_gem, 12, 12, kDemoWidth / 2 + 80 * std::cos(a), kDemoHeight / 2 + 70 * std::sin(a),
                    1.5f, 1.5f, spin, kTints[i], 0.85f);
    }
    // A square in the middle, pulsing between 3 and 9 times its size, half see-through.
    const float scale = 6.0f + 3.0f * std::sin(t * 2.0f);
    TPE_DrawExt(&g_square, 4, 4, kDemoWidth / 2, kDemoHeight / 2, scale, scale, t * 1.5f,
                Rgb(0xFF, 0xE0, 0x40), 0.5f);
    // The marker last, unscaled and upright.
    TPE_DrawExt(&g_marker, 0, 0, kDemoMarkerX, kDemoMarkerY, 1, 1, 0, 0xFFFFFF, 1.0f);
}

void DemoScene_Free() {
    if (g_page >= 0) Texture_Free(g_page);
    g_page = -1;
}
