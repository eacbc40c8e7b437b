// Tilemap drawing on a real GL 3.3 core context (Mesa's llvmpipe on SDL's offscreen driver, no display
// needed). One iteration is one frame: clear a 1024x768 render target, draw a 256x256-cell tilemap of
// 16x16 tiles scrolled to a new position, flush the batch and read one pixel back, which waits until
// the GPU has drawn the frame.
//
// The tile set is an 8x8 grid of tiles with a one-pixel border on one 144x144 texture; every cell holds
// a tile from 1 to 63 with mirror, flip and rotate bits from its place. Positions come from the frame
// number alone, so every run draws the same frames.
//
// Two scenes: "RawQuads" draws through the whole-tile-set path (only the cells in the view, written
// straight into the batch); "PerCell" uses a trimmed entry of the same page, so every one of the 65536
// cells is visited and the visible ones drawn through the background's part drawing.
//
// Counters: frames per second, and per frame the draw calls and the vertices the batch drew.
//
//     bench_draw_tilemap [--frames F] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include "bench/support/gl_target.h"

#include <SDL.h>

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
#include "engine/render/background.h"
#include "engine/render/background_table.h"
#include "engine/render/draw_state.h"
#include "engine/render/layer_element_draw.h"
#include "engine/world/layer.h"
#include "engine/world/tilemap.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kCells = 256;
constexpr int kTile = 16, kBorder = 1, kColumns = 8;
constexpr int kPage = kColumns * (kTile + 2 * kBorder); // 144
constexpr int kWarmupFrames = 2;

int g_frames = 60;

bench::GlTarget g_gpu;

// The tile set (slot 0, whole: the page as a plain texture; slot 1, trimmed entry of the same page)
// and the map's cells.
struct Scene {
    std::vector<uint32_t> frames;
    TexturePageEntry trimmed{};
    std::vector<uint32_t> cells;
    CLayerTilemapElement map;

    bool Make() {
        std::vector<uint32_t> page(static_cast<size_t>(kPage) * kPage);
        for (int y = 0; y < kPage; ++y)
            for (int x = 0; x < kPage; ++x)
                page[static_cast<size_t>(y) * kPage + x] = 0xFF000000u | static_cast<uint32_t>((x * 7) % 256) |
                                                          static_cast<uint32_t>((y * 5) % 256) << 8 |
                                                          static_cast<uint32_t>((x + y) % 256) << 16;
        const int id = Texture_CreateFromPixels(kPage, kPage, page.data(), page.size() * 4);
        if (id < 0) return false;
        for (uint32_t t = 0; t < kColumns * kColumns; ++t) frames.push_back(t);
        Background_ResetSlots(2);
        for (int slot = 0; slot < 2; ++slot) {
            auto bg = std::make_unique<CBackground>();
            bg->width = bg->height = kPage;
            bg->tileWidth = bg->tileHeight = kTile;
            bg->borderX = bg->borderY = kBorder;
            bg->columns = kColumns;
            bg->framesPerTile = 1;
            bg->tileCount = kColumns * kColumns;
            bg->frameTable = frames.data();
            if (slot == 0) {
                bg->textureId = id;
            } else {
                // A full image one column wider than the page holds: trimmed.
                trimmed = {0, 0, kPage, kPage, 0, 0, kPage, kPage, kPage + 1, kPage, static_cast<int16_t>(id)};
                bg->entry = &trimmed;
            }
            if (!Background_FillSlot(slot, std::move(bg), slot == 0 ? "ts_whole" : "ts_trimmed")) return false;
        }
        cells.resize(static_cast<size_t>(kCells) * kCells);
        for (int y = 0; y < kCells; ++y)
            for (int x = 0; x < kCells; ++x) {
                const uint32_t tile = 1 + static_cast<uint32_t>((x * 13 + y * 7) % 63);
                const uint32_t bits = static_cast<uint32_t>((x + 3 * y) % 8) << 28;
                cells[static_cast<size_t>(y) * kCells + x] = tile | bits;
            }
        map.width = map.height = kCells;
        map.cells = cells.data();
        return true;
    }
};

Scene* g_scene = nullptr;
int64_t g_frameNumber = 0;

struct FrameStats {
    int drawCalls = 0;
    int batchVertices = 0;
};

// The map's top-left corner in frame t: it drifts across and down and wraps before its far edge shows.
float ScrollX(int64_t t) { return -static_cast<float>((t * 37) % (kCells * kTile - kWidth)); }
float ScrollY(int64_t t) { return -static_cast<float>((t * 23) % (kCells * kTile - kHeight)); }

uint32_t Frame(int32_t tileset, FrameStats* stats) {
    VertexBatch_ResetFrameCounts();
    Draw_ClearAlpha(0x000000, 1.0);
    const int64_t t = g_frameNumber++;
    g_scene->map.tileset = tileset;
    static const int32_t view[4] = {0, 0, kWidth, kHeight};
    Render_DrawTilemap(view, nullptr, g_scene->map, ScrollX(t), ScrollY(t), 0);
    VertexBatch_Flush();
    const uint32_t pixel = g_gpu.ReadOnePixel();
    stats->drawCalls = VertexBatch_Stats().drawCalls;
    stats->batchVertices = VertexBatch_Stats().verticesThisFrame;
    VertexBatch_EndFrame();
    return pixel;
}

void Scrolled(benchmark::State& state, int32_t tileset) {
    FrameStats stats;
    for (int i = 0; i < kWarmupFrames; ++i) Frame(tileset, &stats);
    for (auto _ : state) benchmark::DoNotOptimize(Frame(tileset, &stats));
    const double frames = static_cast<double>(state.iterations());
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["draw_calls"] = stats.drawCalls;
    state.counters["batch_vertices"] = stats.batchVertices;
    state.counters["cells"] = static_cast<double>(kCells) * kCells;
}

} // namespace

int main(int argc, char** argv) {
    if (!bench::ReadOptions(argc, argv, {{"--frames", &g_frames}})) return 1;
    if (!g_gpu.Start(kWidth, kHeight, false)) {
        std::fprintf(stderr, "draw_tilemap: %s\n", g_gpu.error.c_str());
        g_gpu.Stop();
        return 1;
    }
    GPU_SetTextureInterpolation(false);
    Graphics_SetViewArea(0, 0, kWidth, kHeight, 0);
    g_scene = new Scene();
    if (!g_scene->Make()) {
        std::fprintf(stderr, "draw_tilemap: no tile set\n");
        g_gpu.Stop();
        return 1;
    }
    benchmark::RegisterBenchmark("RawQuads", [](benchmark::State& s) { Scrolled(s, 0); })
        ->Iterations(g_frames)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("PerCell", [](benchmark::State& s) { Scrolled(s, 1); })
        ->Iterations(g_frames)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Background_Init();
    delete g_scene;
    g_gpu.Stop();
    return 0;
}
