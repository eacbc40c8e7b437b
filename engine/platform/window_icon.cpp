/*
 * Draws a shaded orb into a pixel array, copies it into SDL surfaces at two sizes and hands one to
 * the window. Loading goes through a replaceable maker and fills two file-level surfaces, which
 * applying reads and freeing clears. A maker therefore has to be set before loading, and loading
 * has to come before applying. The loaded surfaces belong to this code, so a maker must return one
 * that SDL_FreeSurface can release.
 */
#include "engine/platform/window_icon.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/base/console_sinks.h"
#include "engine/platform/main_window.h"
#include "engine/platform/window_sources.h"

namespace {

SDL_Surface* g_Big = nullptr;
SDL_Surface* g_Small = nullptr;

// Not null at any time, since WindowIcon_SetMaker turns null into the default; WindowIcon_Load
// calls it unchecked.
WindowIconMaker g_Maker = WindowIcon_MakeSurface;

void Log(const char* text) {
    if (g_WindowSources.errorLog) g_WindowSources.errorLog->Output("%s", text);
}

// The clamp matters because shade plus highlight can pass 1 (blue up to 0.95 + 0.9); unclamped,
// the value would spill into the neighbouring channel's bits. 0.5 gives 128.
uint32_t Channel(double v) {
    return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255.0));
}

} // namespace

std::vector<uint32_t> WindowIcon_Pixels(int size) {
    if (size < 1 || size > 256) return {};
    std::vector<uint32_t> pixels(static_cast<size_t>(size) * size, 0);
    // A lit sphere: light from the upper left and in front, a rim darker than the face, a highlight.
    const double centre = size / 2.0;
    // Leaves a margin of at least half a pixel: size 32 gives radius 15, size 16 gives 7.5.
    const double radius = size / 2.0 - std::max(0.5, size / 32.0);
    const double lightLength = std::sqrt(0.45 * 0.45 + 0.55 * 0.55 + 0.70 * 0.70);
    const double lx = -0.45 / lightLength, ly = -0.55 / lightLength, lz = 0.70 / lightLength;
    // The half vector between the light and the eye (0, 0, 1), for the highlight.
    const double halfLength = std::sqrt(lx * lx + ly * ly + (lz + 1) * (lz + 1));
    const double hx = lx / halfLength, hy = ly / halfLength, hz = (lz + 1) / halfLength;
    constexpr int kSamples = 4; // per axis, for the edge's coverage
    for (int y = 0; y < size; ++y) {
        for (int x = 0; x < size; ++x) {
            double r = 0, g = 0, b = 0;
            int covered = 0;
            for (int sy = 0; sy < kSamples; ++sy) {
                for (int sx = 0; sx < kSamples; ++sx) {
                    const double dx = (x + (sx + 0.5) / kSamples - centre) / radius;
                    const double dy = (y + (sy + 0.5) / kSamples - centre) / radius;
                    const double d2 = dx * dx + dy * dy;
                    // Points outside the disc have no surface, and skipping them keeps the square
                    // root's argument from going negative.
                    if (d2 > 1.0) continue;
                    const double dz = std::sqrt(1.0 - d2);
                    const double diffuse = std::max(0.0, dx * lx + dy * ly + dz * lz);
                    const double highlight = std::pow(std::max(0.0, dx * hx + dy * hy + dz * hz), 24.0);
                    // The outer ring is the orb's dark outline, so that it reads on any background.
                    const double shade = d2 > 0.86 ? 0.35 : 0.22 + 0.78 * diffuse;
                    r += 0.42 * shade + 0.9 * highlight;
                    g += 0.28 * shade + 0.9 * highlight;
                    b += 0.95 * shade + 0.9 * highlight;
                    ++covered;
                }
            }
            // No sample hit the orb: the pixel stays transparent, and the divisions by covered
            // below are avoided.
            if (covered == 0) continue;
            // Coverage goes into alpha alone, while colour is averaged over the covered samples,
            // so edges do not darken. With 8 of 16 samples covered, alpha is 128.
            const uint32_t alpha = Channel(static_cast<double>(covered) / (kSamples * kSamples));
            pixels[static_cast<size_t>(y) * size + x] =
                alpha << 24 | Channel(r / covered) << 16 | Channel(g / covered) << 8 | Channel(b / covered);
        }
    }
    return pixels;
}

SDL_Surface* WindowIcon_MakeSurface(int size) {
    const std::vector<uint32_t> pixels = WindowIcon_Pixels(size);
    if (pixels.empty()) return nullptr;
    SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, size, size, 32, SDL_PIXELFORMAT_ARGB8888);
    if (!surface) return nullptr;
    // Copied row by row because the surface's pitch may be larger than size * 4 bytes.
    for (int y = 0; y < size; ++y)
        std::memcpy(static_cast<char*>(surface->pixels) + static_cast<size_t>(y) * surface->pitch,
                    pixels.data() + static_cast<size_t>(y) * size, static_cast<size_t>(size) * 4);
    return surface;
}

void WindowIcon_SetMaker(WindowIconMaker maker) {
    g_Maker = maker ? maker : WindowIcon_MakeSurface;
}

void WindowIcon_Load() {
    WindowIcon_Free();
    g_Big = g_Maker(kWindowIconSize);
    if (!g_Big) Log("Unable to load icon\n");
    g_Small = g_Maker(kWindowSmallIconSize);
    if (!g_Small) Log("Unable to load small icon\n");
}

void WindowIcon_Apply(SDL_Window* window) {
    SDL_Surface* icon = g_Big ? g_Big : g_Small;
    if (!window || !icon) {
        Window_State().iconSize = 0;
        return;
    }
    SDL_SetWindowIcon(window, icon);
    Window_State().iconSize = icon->w;
}

void WindowIcon_Free() {
    // SDL_FreeSurface ignores null, so this also works before the first load or with one icon
    // missing.
    SDL_FreeSurface(g_Big);
    SDL_FreeSurface(g_Small);
    // Without this, the next load would free the same surfaces again.
    g_Big = g_Small = nullptr;
}

bool WindowIcon_HasBig() {
    return g_Big != nullptr;
}

bool WindowIcon_HasSmall() {
    return g_Small != nullptr;
}
