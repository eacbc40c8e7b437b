// Skeleton sprites posed and drawn: one frame of N instances of a skeleton of B bones (the skeleton of
// bench/support/skeleton_bench.h, a weighted 16-vertex mesh on every second bone) through the engine's
// skeleton records and draw path on a real GL 3.3 core context (Mesa's llvmpipe on SDL's offscreen
// driver, no display needed). A frame clears a 1024 x 768 render target, then for every instance poses
// its own state one image index further (the animation state advanced by 1/30 s and applied, the world
// transform and the bounds updated) at its place on the target and draws it slot by slot into the
// vertex batch; then it flushes the batch and reads one pixel back, which waits until the GPU has
// drawn the frame.
//
// Reported: milliseconds per frame, nanoseconds per bone (frame time / (N x B)), and the draw calls
// and vertices of a frame. The sizes (200 x 30, 400 x 30, 200 x 60) show the cost growing linearly
// with instances and with bones.
//
//     bench_skeleton_draw [--frames F] [Google Benchmark flags]
//
// --frames is the number of timed frames per size (default 30, after 2 untimed frames).
#include <benchmark/benchmark.h>

#include "bench/support/gl_target.h"
#include "bench/support/skeleton_bench.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/core/code/game_header.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/draw_state.h"
#include "engine/render/skeleton.h"

namespace {

constexpr int kWidth = 1024, kHeight = 768;
constexpr int kWarmupFrames = 2;

int g_frames = 30;
bench::GlTarget g_gpu;

// The page: a 64 x 64 "RAW " image of soft colours, opaque.
std::vector<uint8_t> PageImage() {
    std::vector<uint8_t> raw;
    for (uint32_t word : {0x20574152u, 64u, 64u, 0u})
        for (int k = 0; k < 4; ++k) raw.push_back(static_cast<uint8_t>(word >> (8 * k)));
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) {
            raw.push_back(static_cast<uint8_t>(64 + x * 2));
            raw.push_back(static_cast<uint8_t>(64 + y * 2));
            raw.push_back(160);
            raw.push_back(255);
        }
    return raw;
}

void SkeletonDraw(benchmark::State& bench) {
    const int instances = static_cast<int>(bench.range(0)), bones = static_cast<int>(bench.range(1));
    const std::string json = bench::SkeletonJson(bones);
    const std::vector<uint8_t> page = PageImage();
    CSkeletonSprite sprite;
    std::string error;
    sprite.model = SkeletonRuntime_Get().Load(json.data(), json.size(), bench::kSkeletonAtlas,
                                              sizeof bench::kSkeletonAtlas - 1, "",
                                              {{page.data(), static_cast<uint32_t>(page.size()), 64, 64}}, &error,
                                              nullptr);
    if (!sprite.model) {
        bench.SkipWithError(error.c_str());
        return;
    }
    std::vector<std::unique_ptr<CSkeletonInstance>> all;
    for (int i = 0; i < instances; ++i) all.push_back(std::make_unique<CSkeletonInstance>(&sprite));
    int64_t frame = 0;
    double seconds = 0;
    int drawCalls = 0, vertices = 0;
    const auto drawFrame = [&] {
        const auto start = std::chrono::steady_clock::now();
        VertexBatch_ResetFrameCounts();
        Draw_ClearAlpha(0x202020, 1.0);
        for (int i = 0; i < instances; ++i) {
            // Instance i is i frames into the animation, at a place of its own on a 20-column grid.
            const float x = static_cast<float>(40 + (i % 20) * 50), y = static_cast<float>(60 + (i / 20 % 14) * 50);
            all[static_cast<size_t>(i)]->UpdatePose(static_cast<float>(frame + i), x, y, 0.5f, 0.5f, 0, nullptr, nullptr);
            Skeleton_DrawSkeleton(*all[static_cast<size_t>(i)], 0xFFFFFF, 1);
        }
        VertexBatch_Flush();
        benchmark::DoNotOptimize(g_gpu.ReadOnePixel());
        drawCalls = VertexBatch_Stats().drawCalls;
        vertices = VertexBatch_Stats().verticesThisFrame;
        VertexBatch_EndFrame();
        ++frame;
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    };
    for (int i = 0; i < kWarmupFrames; ++i) drawFrame();
    for (auto _ : bench) seconds += drawFrame();
    const double frames = static_cast<double>(bench.iterations());
    bench.counters["ms_per_frame"] = seconds / frames * 1e3;
    bench.counters["ns_per_bone"] = seconds / frames / (static_cast<double>(instances) * bones) * 1e9;
    bench.counters["draw_calls"] = drawCalls;
    bench.counters["vertices"] = vertices;
}

} // namespace

int main(int argc, char** argv) {
    if (!bench::ReadOptions(argc, argv, {{"--frames", &g_frames}})) return 1;
    if (!g_gpu.Start(kWidth, kHeight, false)) {
        std::fprintf(stderr, "skeleton_draw: %s\n", g_gpu.error.c_str());
        g_gpu.Stop();
        return 1;
    }
    // 30 frames a second without a room: one image index step is 1/30 s of the animation.
    GameHeader_SetVersionTwoMode(false);
    GPU_SetTextureInterpolation(true);
    GPU_State().SetRenderState(12, 1); // blending on
    Graphics_SetViewArea(0, 0, kWidth, kHeight, 0);
    for (const auto& [instances, bones] : {std::pair{200, 30}, std::pair{400, 30}, std::pair{200, 60}})
        benchmark::RegisterBenchmark("SkeletonPoseAndDraw", SkeletonDraw)
            ->Args({instances, bones})
            ->Iterations(g_frames)
            ->UseRealTime()
            ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_gpu.Stop();
    return 0;
}
