// Drawing through the built-in function table on a real GL 3.3 core context (Mesa's llvmpipe on SDL's
// offscreen driver, no display needed). One iteration is one frame: clear a 1024x768 render target,
// draw N filled rectangles and N outline circles (precision 24) at fixed positions in fixed colours,
// flush the batch and read one pixel back, which waits until the GPU has drawn the frame.
//
// Counters: vertices per second (the vertices the primitives hand to the batch: a filled rectangle is
// the two triangles of its fan, 6, an outline circle a strip of precision + 1), frames per second, and
// per frame the draw calls and the vertices the batch drew.
// bench/draw_love is the same frame in LOVE 11.4; bench/draw_peer.py runs both and compares them.
//
//     bench_draw_primitives [--frames F] [--shapes N] [Google Benchmark flags]
//
// The frame count is fixed (default 10, after 2 untimed frames) so that both sides draw the same work.
#include <benchmark/benchmark.h>

#include "bench/support/builtin_calls.h"
#include "bench/support/gl_target.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/app/graphic_registration.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/rvalue.h"
#include "engine/gpu/gl/gl_backend.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/render_state.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/platform/matrix_identity.h"
#include "engine/render/draw_state.h"
#include "engine/render/primitives.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kCirclePrecision = 24;
constexpr int kRectangleVertices = 6;
constexpr int kCircleVertices = kCirclePrecision + 1;
constexpr int kWarmupFrames = 2;

int g_frames = 10;
int g_shapes = 10000;

// ---------------------------------------------------------------------------------------------------
// The built-ins a frame calls, by name in the built-in table (the Graphic family, registered in main).

constexpr const char* kClearName = "draw_clear";
constexpr const char* kSetColourName = "draw_set_colour";
constexpr const char* kRectangleName = "draw_rectangle";
constexpr const char* kCircleName = "draw_circle";

// ---------------------------------------------------------------------------------------------------
// The scene: shape i's rectangle, circle and colour come from i alone (bench/draw_love/main.lua uses
// the same formulas). A rectangle of width w covers w pixels: its far corner is inclusive.

// The argument values of shape i's three calls.
struct Shape {
    RValue colour[1];
    RValue rectangle[5];
    RValue circle[4];
};

std::vector<Shape> Scene(int n) {
    std::vector<Shape> shapes(static_cast<size_t>(n));
    for (int64_t i = 0; i < n; ++i) {
        const int64_t rx = (i * 7919) % 984, ry = (i * 104729) % 728;
        const int64_t rw = 4 + (i * 13) % 36, rh = 4 + (i * 29) % 36;
        const int64_t cx = 40 + (i * 6007) % 944, cy = 40 + (i * 7727) % 688, r = 4 + (i * 17) % 32;
        const int64_t colour = (i * 53) % 256 | ((i * 97) % 256) << 8 | ((i * 193) % 256) << 16;
        Shape& s = shapes[static_cast<size_t>(i)];
        s.colour[0] = RValue_MakeReal(static_cast<double>(colour));
        const double rectangle[5] = {static_cast<double>(rx), static_cast<double>(ry),
                                     static_cast<double>(rx + rw - 1), static_cast<double>(ry + rh - 1), 0.0};
        const double circle[4] = {static_cast<double>(cx), static_cast<double>(cy), static_cast<double>(r), 1.0};
        for (int k = 0; k < 5; ++k) s.rectangle[k] = RValue_MakeReal(rectangle[k]);
        for (int k = 0; k < 4; ++k) s.circle[k] = RValue_MakeReal(circle[k]);
    }
    return shapes;
}

bench::GlTarget g_gpu;

struct FrameIds {
    int32_t clear, setColour, rectangle, circle;
};

struct FrameStats {
    int drawCalls = 0;
    int batchVertices = 0; // as drawn
};

uint32_t Frame(const FrameIds& ids, std::vector<Shape>& shapes, FrameStats* stats) {
    VertexBatch_ResetFrameCounts();
    RValue black = RValue_MakeReal(0.0);
    bench::CallBuiltin(ids.clear, 1, &black);
    for (Shape& s : shapes) {
        bench::CallBuiltin(ids.setColour, 1, s.colour);
        bench::CallBuiltin(ids.rectangle, 5, s.rectangle);
    }
    for (Shape& s : shapes) {
        bench::CallBuiltin(ids.setColour, 1, s.colour);
        bench::CallBuiltin(ids.circle, 4, s.circle);
    }
    VertexBatch_Flush();
    const uint32_t pixel = g_gpu.ReadOnePixel();
    stats->drawCalls = VertexBatch_Stats().drawCalls;
    stats->batchVertices = VertexBatch_Stats().verticesThisFrame;
    VertexBatch_EndFrame();
    return pixel;
}

void RectanglesAndCircles(benchmark::State& state) {
    const FrameIds ids{bench::BuiltinId(kClearName), bench::BuiltinId(kSetColourName), bench::BuiltinId(kRectangleName),
                       bench::BuiltinId(kCircleName)};
    std::vector<Shape> shapes = Scene(g_shapes);
    FrameStats stats;
    for (int i = 0; i < kWarmupFrames; ++i) Frame(ids, shapes, &stats);
    for (auto _ : state) benchmark::DoNotOptimize(Frame(ids, shapes, &stats));
    const double frames = static_cast<double>(state.iterations());
    const double vertices = static_cast<double>(g_shapes) * (kRectangleVertices + kCircleVertices);
    state.counters["vertices/s"] = benchmark::Counter(vertices * frames, benchmark::Counter::kIsRate);
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["draw_calls"] = stats.drawCalls;
    state.counters["batch_vertices"] = stats.batchVertices;
    state.counters["shapes"] = g_shapes;
}

} // namespace

int main(int argc, char** argv) {
    if (!bench::ReadOptions(argc, argv, {{"--frames", &g_frames}, {"--shapes", &g_shapes}})) return 1;
    if (!g_gpu.Start(kWidth, kHeight, true)) {
        std::fprintf(stderr, "draw_primitives: %s\n", g_gpu.error.c_str());
        g_gpu.Stop();
        return 1;
    }
    Draw_SetCirclePrecision(kCirclePrecision);
    Graphics_SetOrthoView(0, 0, kWidth, kHeight, 0);
    Graphic_RegisterFunctions();
    benchmark::RegisterBenchmark("RectanglesAndCircles", RectanglesAndCircles)
        ->Iterations(g_frames)
        ->UseRealTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_gpu.Stop();
    return 0;
}
