// Text drawing on a real GL 3.3 core context (Mesa's llvmpipe on SDL's offscreen driver, no display
// needed). One iteration is one frame: clear a 1024x768 render target, draw 100 lines of 80 characters
// through the text layout in one font, flush the batch and read one pixel back, which waits until the
// GPU has drawn the frame. The characters of line j in frame t are the printable ASCII characters from
// (j x 7 + t) on, so every run draws the same frames and no two lines are alike.
//
// Two fonts: a sprite font (94 frames of 3 x 6 pixels from code 33 on one texture page, as M-ORB's font
// sprite is packed, made with font_add_sprite(sprite, 33, false, 1)), and a font rasterised at 10 points
// from DejaVu Sans Mono (fonts-dejavu-core) through font_add, whose glyphs are rendered into its cache
// on first use. The rasterised font's benchmark reports an error when the font cannot be added.
//
// Counters: characters per second and frames per second.
//
//     bench_draw_text [--frames F] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include "bench/support/gl_target.h"
#include "bench/support/sprite_font.h"

#include <SDL.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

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
#include "engine/render/font_table.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"
#include "engine/render/text.h"
#include "engine/storage/save_area.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kLines = 100, kColumns = 80;
constexpr int kWarmupFrames = 2;
constexpr const char* kFontFolder = "/usr/share/fonts/truetype/dejavu/";
constexpr const char* kFontFile = "DejaVuSansMono.ttf";

int g_frames = 20;

bench::GlTarget g_gpu;

std::vector<std::string> Lines(int64_t t) {
    std::vector<std::string> lines(kLines);
    for (int j = 0; j < kLines; ++j)
        for (int k = 0; k < kColumns; ++k)
            lines[static_cast<size_t>(j)] += static_cast<char>(33 + (j * 7 + t + k) % 94);
    return lines;
}

int64_t g_frameNumber = 0;

uint32_t Frame(int32_t pitch) {
    Draw_ClearAlpha(0x000000, 1.0);
    const std::vector<std::string> lines = Lines(g_frameNumber++);
    for (int j = 0; j < kLines; ++j)
        Text_Draw(2.0f, static_cast<float>(2 + j * pitch), lines[static_cast<size_t>(j)].c_str(), -1, -1);
    VertexBatch_Flush();
    const uint32_t pixel = g_gpu.ReadOnePixel();
    VertexBatch_EndFrame();
    return pixel;
}

void RunFrames(benchmark::State& state, int32_t font) {
    if (font < 0) {
        state.SkipWithError("the font could not be made");
        return;
    }
    Text_SetFont(font);
    // The font's line height, at most what fits 100 lines into the target.
    const int32_t pitch = std::clamp(Text_StringHeight("A", -1, -1), 1, kHeight / kLines);
    for (int i = 0; i < kWarmupFrames; ++i) Frame(pitch);
    for (auto _ : state) benchmark::DoNotOptimize(Frame(pitch));
    const double frames = static_cast<double>(state.iterations());
    state.counters["chars/s"] =
        benchmark::Counter(static_cast<double>(kLines) * kColumns * frames, benchmark::Counter::kIsRate);
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
}

int32_t g_spriteFont = -1, g_rasterFont = -1;

void SpriteFontText(benchmark::State& state) { RunFrames(state, g_spriteFont); }
void RasterisedFontText(benchmark::State& state) { RunFrames(state, g_rasterFont); }

} // namespace

int main(int argc, char** argv) {
    if (!bench::ReadOptions(argc, argv, {{"--frames", &g_frames}})) return 1;
    if (!g_gpu.Start(kWidth, kHeight, false)) {
        std::fprintf(stderr, "draw_text: %s\n", g_gpu.error.c_str());
        g_gpu.Stop();
        return 1;
    }
    Draw_SetColour(0xFFFFFF);
    GPU_SetTextureInterpolation(false);
    Graphics_SetViewArea(0, 0, kWidth, kHeight, 0);
    auto* sprite = new bench::FontSprite();
    if (!sprite->Make()) {
        std::fprintf(stderr, "draw_text: no texture page\n");
        g_gpu.Stop();
        return 1;
    }
    Font_Init();
    g_spriteFont = Font_AddSprite(0, 33, false, 1);
    // The font file is read from the program folder.
    SaveArea_SetProgramFolder(kFontFolder);
    g_rasterFont = Font_Add(kFontFile, 10.0f, false, false, 32, 127);

    benchmark::RegisterBenchmark("SpriteFontText", SpriteFontText)
        ->Iterations(g_frames)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("RasterisedFontText", RasterisedFontText)
        ->Iterations(g_frames)
        ->UseRealTime()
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
