// Sprite drawing on a real GL 3.3 core context (Mesa's llvmpipe on SDL's offscreen driver, no display
// needed). One iteration is one frame: clear a 1024x768 render target, draw N moving sprites through
// draw_sprite_ext in the built-in function table, each a 32x32 frame of one 16-frame sprite whose
// frames share one 256x64 texture page (as the game data file packs them), flush the batch and read one
// pixel back, which waits until the GPU has drawn the frame.
// Sprite i shows frame i mod 16 and moves by its own step each frame; positions come from i and the
// frame number alone, so every run draws the same frames.
//
// Counters: sprites per second, frames per second, and per frame the draw calls and the vertices the
// batch drew. bench/draw_sprites_love is the same scene in LOVE 11.4; bench/draw_sprites_peer.py runs
// both and compares them.
//
//     bench_draw_sprites [--frames F] [--shapes N] [Google Benchmark flags]
//
// --shapes is the sprite count (default 10000); the frame count is fixed (default 10, after 2 untimed
// frames) so that both sides draw the same work.
#include <benchmark/benchmark.h>

#include "bench/support/builtin_calls.h"
#include "bench/support/gl_target.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/app/graphic_registration.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/rvalue.h"
#include "engine/gpu/gl/gl_backend.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/render_state.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/platform/matrix_identity.h"
#include "engine/render/draw_state.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kFrameSide = 32;
constexpr int kFrames = 16;
constexpr int kPageWidth = 256, kPageHeight = 64;
constexpr int kWarmupFrames = 2;

int g_frames = 10;
int g_sprites = 10000;

// ---------------------------------------------------------------------------------------------------
// The page and the scene (bench/draw_sprites_love/main.lua uses the same formulas).

// Texel (x, y) of the page: frame f = (y / 32) x 8 + x / 32 is a disc of radius 15 about the cell's
// centre in colours from x, y and f, transparent outside. Bytes red, green, blue, alpha.
uint32_t PageTexel(int x, int y) {
    const int f = (y / kFrameSide) * 8 + x / kFrameSide;
    const int cx = x % kFrameSide - 16, cy = y % kFrameSide - 16;
    if (cx * cx + cy * cy > 15 * 15) return 0;
    const uint32_t r = static_cast<uint32_t>((x * 7 + f * 13) % 256), g = static_cast<uint32_t>((y * 11) % 256),
                   b = static_cast<uint32_t>((f * 40) % 256);
    return r | g << 8 | b << 16 | 0xFF000000u;
}

// Where sprite i is drawn in frame t.
float SpriteX(int64_t i, int64_t t) { return static_cast<float>((i * 7919 + t * (1 + i % 5)) % (kWidth + 32) - 16); }
float SpriteY(int64_t i, int64_t t) { return static_cast<float>((i * 104729 + t * (1 + i % 3)) % (kHeight + 32) - 16); }

bench::GlTarget g_gpu;

// The sprite as the game data file gives it: 16 entries on one page, in slot 0 of the sprite table.
struct PagedSprite {
    TexturePageEntry entries[kFrames];
    CSprite* sprite = nullptr;

    bool Make() {
        std::vector<uint32_t> page(static_cast<size_t>(kPageWidth) * kPageHeight);
        for (int y = 0; y < kPageHeight; ++y)
            for (int x = 0; x < kPageWidth; ++x) page[static_cast<size_t>(y) * kPageWidth + x] = PageTexel(x, y);
        const int id = Texture_CreateFromPixels(kPageWidth, kPageHeight, page.data(), page.size() * 4);
        if (id < 0) return false;
        auto made = std::make_unique<CSprite>();
        for (int f = 0; f < kFrames; ++f) {
            const auto x = static_cast<int16_t>((f % 8) * kFrameSide), y = static_cast<int16_t>((f / 8) * kFrameSide);
            entries[f] = {x, y, kFrameSide, kFrameSide, 0, 0, kFrameSide, kFrameSide, kFrameSide, kFrameSide,
                          static_cast<int16_t>(id)};
            made->entries.push_back(reinterpret_cast<const uint8_t*>(&entries[f]));
        }
        made->width = made->height = kFrameSide;
        made->frameCount = kFrames;
        made->xOrigin = made->yOrigin = 16;
        made->UpdateBoundingBox();
        sprite = made.get();
        Sprite_ResetSlots(1);
        return Sprite_FillSlot(0, std::move(made), "spr_bench");
    }
};

struct FrameStats {
    int drawCalls = 0;
    int batchVertices = 0;
};

int64_t g_frameNumber = 0;
int32_t g_drawSpriteExt = -1;

// draw_sprite_ext(0, frame, x, y, 1, 1, 0, white, 1) as the game's code calls it: through the table,
// with pointers to the argument values.
void DrawSpriteExt(int64_t frame, float x, float y) {
    RValue values[9] = {RValue_MakeReal(0),  RValue_MakeReal(static_cast<double>(frame)), RValue_MakeReal(x),
                        RValue_MakeReal(y),  RValue_MakeReal(1), RValue_MakeReal(1), RValue_MakeReal(0),
                        RValue_MakeReal(0xFFFFFF), RValue_MakeReal(1)};
    bench::CallBuiltin(g_drawSpriteExt, 9, values);
}

uint32_t Frame(FrameStats* stats) {
    VertexBatch_ResetFrameCounts();
    Draw_ClearAlpha(0x000000, 1.0);
    const int64_t t = g_frameNumber++;
    for (int64_t i = 0; i < g_sprites; ++i) DrawSpriteExt(i % kFrames, SpriteX(i, t), SpriteY(i, t));
    VertexBatch_Flush();
    const uint32_t pixel = g_gpu.ReadOnePixel();
    stats->drawCalls = VertexBatch_Stats().drawCalls;
    stats->batchVertices = VertexBatch_Stats().verticesThisFrame;
    VertexBatch_EndFrame();
    return pixel;
}

PagedSprite* g_sprite = nullptr;

void MovingSprites(benchmark::State& state) {
    FrameStats stats;
    for (int i = 0; i < kWarmupFrames; ++i) Frame(&stats);
    for (auto _ : state) benchmark::DoNotOptimize(Frame(&stats));
    const double frames = static_cast<double>(state.iterations());
    // Each sprite hands the batch one quad of 6 vertices (the peer script reads "vertices/s").
    state.counters["vertices/s"] = benchmark::Counter(6.0 * g_sprites * frames, benchmark::Counter::kIsRate);
    state.counters["sprites/s"] = benchmark::Counter(static_cast<double>(g_sprites) * frames, benchmark::Counter::kIsRate);
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["draw_calls"] = stats.drawCalls;
    state.counters["batch_vertices"] = stats.batchVertices;
    state.counters["sprites"] = g_sprites;
}

} // namespace

int main(int argc, char** argv) {
    if (!bench::ReadOptions(argc, argv, {{"--frames", &g_frames}, {"--shapes", &g_sprites}})) return 1;
    if (!g_gpu.Start(kWidth, kHeight, false)) {
        std::fprintf(stderr, "draw_sprites: %s\n", g_gpu.error.c_str());
        g_gpu.Stop();
        return 1;
    }
    // Point sampling, as the peer's image is set to "nearest"; the view the sprites are culled against
    // is the target.
    GPU_SetTextureInterpolation(false);
    Graphics_SetViewArea(0, 0, kWidth, kHeight, 0);
    g_sprite = new PagedSprite();
    if (!g_sprite->Make()) {
        std::fprintf(stderr, "draw_sprites: no texture page\n");
        g_gpu.Stop();
        return 1;
    }
    Graphic_RegisterFunctions();
    g_drawSpriteExt = bench::BuiltinId("draw_sprite_ext");
    benchmark::RegisterBenchmark("MovingSprites", MovingSprites)
        ->Iterations(g_frames)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_sprite->sprite->entries.clear();
    Sprite_FreeAll();
    delete g_sprite;
    g_gpu.Stop();
    return 0;
}
