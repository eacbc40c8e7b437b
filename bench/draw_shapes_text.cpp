// Shapes and short texts interleaved, as a fantasy-console program draws them, on a real GL 3.3 core
// context (Mesa's llvmpipe on SDL's offscreen driver, no display needed). One iteration is one whole
// frame: clear a 128x128 screen target, draw K times a filled rectangle, a filled circle and a text of
// four characters in a sprite font (bench/support/sprite_font.h) (in that order, each in its own colour) through the built-in
// function table, then draw the screen scaled 4x into a 512x512 target, flush the batch and read one
// pixel back, which waits until the GPU has drawn the frame.
//
// Benchmarks for K = 10, 100 and 1000. "Time" is the wall time per frame; "CPU" the CPU time of the
// whole process per frame, llvmpipe's drawing threads included. Counters: frames per second and the
// draw calls of a frame.
//
//     bench_draw_shapes_text [--frames F] [Google Benchmark flags]
//
// The frame count is fixed (default 60, after 5 untimed frames) so that every run draws the same work.
#include <benchmark/benchmark.h>

#include "bench/support/builtin_calls.h"
#include "bench/support/gl_target.h"
#include "bench/support/sprite_font.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/app/graphic_registration.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/rvalue.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/textured_quads.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/font_table.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"
#include "engine/render/text.h"

namespace {

constexpr int kScreen = 128;
constexpr int kScale = 4;
constexpr int kWindow = kScreen * kScale;
constexpr int kCirclePrecision = 24;
constexpr int kWarmupFrames = 5;

int g_frames = 60;

bench::GlTarget g_gpu;
GRTexture* g_screen = nullptr;
int g_screenId = -1;

// The argument values of item i's three calls; positions, sizes and colours come from i alone.
struct Item {
    RValue rectangle[9]; // x1, y1, x2, y2, four colours, outline
    RValue circle[6];    // x, y, r, two colours, outline
    RValue text[8];      // x, y, text, four colours, alpha
};

std::vector<Item> Scene(int k) {
    std::vector<Item> items(static_cast<size_t>(k));
    for (int64_t i = 0; i < k; ++i) {
        Item& it = items[static_cast<size_t>(i)];
        const double colour = static_cast<double>((i * 53) % 256 | ((i * 97) % 256) << 8 | ((i * 193) % 256) << 16);
        const double rx = static_cast<double>((i * 37) % 120), ry = static_cast<double>((i * 71) % 120);
        const double rectangle[9] = {rx, ry, rx + static_cast<double>(2 + i % 6), ry + static_cast<double>(2 + i % 5),
                                     colour, colour, colour, colour, 0.0};
        const double circle[6] = {static_cast<double>((i * 41) % 128), static_cast<double>((i * 59) % 128),
                                  static_cast<double>(1 + i % 4), colour, colour, 0.0};
        for (int n = 0; n < 9; ++n) it.rectangle[n] = RValue_MakeReal(rectangle[n]);
        for (int n = 0; n < 6; ++n) it.circle[n] = RValue_MakeReal(circle[n]);
        it.text[0] = RValue_MakeReal(static_cast<double>((i * 43) % 112));
        it.text[1] = RValue_MakeReal(static_cast<double>((i * 67) % 122));
        const char word[5] = {static_cast<char>(33 + i % 94), static_cast<char>(33 + (i * 3) % 94),
                              static_cast<char>(33 + (i * 7) % 94), static_cast<char>(33 + (i * 11) % 94), 0};
        RValue_SetString(&it.text[2], word);
        for (int n = 3; n < 7; ++n) it.text[n] = RValue_MakeReal(colour);
        it.text[7] = RValue_MakeReal(1.0);
    }
    return items;
}

void FreeScene(std::vector<Item>& items) {
    for (Item& it : items) RValue_FreeToUndefined(&it.text[2]);
}

struct FrameIds {
    int32_t clear, rectangle, circle, text;
};

void SetTarget(GRTexture* target, int size) {
    RenderTarget_Set(0, target);
    g_gpu.backend->SetViewport(0, 0, size, size);
    g_gpu.backend->SetScissor(0, 0, size, size);
    Graphics_SetViewArea(0, 0, static_cast<float>(size), static_cast<float>(size), 0);
}

int g_drawCalls = 0;

uint32_t Frame(const FrameIds& ids, std::vector<Item>& items) {
    VertexBatch_ResetFrameCounts();
    SetTarget(g_screen, kScreen);
    RValue black = RValue_MakeReal(0.0);
    bench::CallBuiltin(ids.clear, 1, &black);
    for (Item& it : items) {
        bench::CallBuiltin(ids.rectangle, 9, it.rectangle);
        bench::CallBuiltin(ids.circle, 6, it.circle);
        bench::CallBuiltin(ids.text, 8, it.text);
    }
    SetTarget(g_gpu.target, kWindow);
    Texture_DrawExt(g_screenId, 0, 0, 0, 0, kScale, kScale, 0, 0xFFFFFF, 1.0f);
    VertexBatch_Flush();
    const uint32_t pixel = g_gpu.ReadOnePixel();
    g_drawCalls = VertexBatch_Stats().drawCalls;
    VertexBatch_EndFrame();
    return pixel;
}

void ShapesAndTexts(benchmark::State& state) {
    const FrameIds ids{bench::BuiltinId("draw_clear"), bench::BuiltinId("draw_rectangle_colour"),
                       bench::BuiltinId("draw_circle_colour"), bench::BuiltinId("draw_text_colour")};
    std::vector<Item> items = Scene(static_cast<int>(state.range(0)));
    for (int i = 0; i < kWarmupFrames; ++i) Frame(ids, items);
    for (auto _ : state) benchmark::DoNotOptimize(Frame(ids, items));
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["draw_calls"] = g_drawCalls;
    FreeScene(items);
}

} // namespace

int main(int argc, char** argv) {
    if (!bench::ReadOptions(argc, argv, {{"--frames", &g_frames}})) return 1;
    if (!g_gpu.Start(kWindow, kWindow, false)) {
        std::fprintf(stderr, "draw_shapes_text: %s\n", g_gpu.error.c_str());
        g_gpu.Stop();
        return 1;
    }
    g_screenId = Texture_CreateEmpty(kScreen, kScreen, true, 4);
    g_screen = Texture_GetGRTexture(g_screenId);
    auto* sprite = new bench::FontSprite();
    if (!g_screen || !sprite->Make()) {
        std::fprintf(stderr, "draw_shapes_text: no texture\n");
        g_gpu.Stop();
        return 1;
    }
    Draw_SetCirclePrecision(kCirclePrecision);
    GPU_SetTextureInterpolation(false);
    Graphic_RegisterFunctions();
    Font_Init();
    Text_SetFont(Font_AddSprite(0, 33, false, 1));

    benchmark::RegisterBenchmark("ShapesAndTexts", ShapesAndTexts)
        ->Arg(10)
        ->Arg(100)
        ->Arg(1000)
        ->Iterations(g_frames)
        ->UseRealTime()
        ->MeasureProcessCPUTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Text_Free();
    Font_FreeAll();
    Sprite_Data(0)->entries.clear();
    Sprite_FreeAll();
    delete sprite;
    g_gpu.Stop();
    return 0;
}
