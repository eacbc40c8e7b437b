// Particle systems on a real GL 3.3 core context (Mesa's llvmpipe on SDL's offscreen driver, no display
// needed): one system of three particle types keeps about 100,000 particles alive in a 1024x768 render
// target. Two emitters stream sparks (600 a step, 60 steps of life) and glows (400 a step, 80 steps,
// additive, pulled down by gravity); a third bursts 320 smoke puffs a step (100 steps). After 100 untimed
// steps the system holds 36,000 + 32,000 + 32,000 particles. One iteration is one frame: the update of
// the system (timed alone), then a clear, the drawing of every particle, a flush and one pixel read back,
// which waits until the GPU has drawn the frame (timed alone).
//
// Counters: update and draw milliseconds per frame, and the live particles. bench/particles_love is the
// same scene in LOVE 11.4's ParticleSystem; bench/particles_peer.py runs both and compares them.
//
//     bench_particles [--frames F] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include "bench/support/gl_target.h"

#include <chrono>
#include <cstdio>

#include "engine/base/random.h"
#include "engine/gpu/builtin_images.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/particles/particle_draw.h"
#include "engine/particles/particle_shapes.h"
#include "engine/particles/particle_simulation.h"
#include "engine/particles/particle_systems.h"
#include "engine/particles/particle_types.h"
#include "engine/render/draw_state.h"

namespace {

constexpr int kWidth = 1024;
constexpr int kHeight = 768;
constexpr int kWarmupSteps = 100;

int g_frames = 10;
bench::GlTarget g_gpu;
int32_t g_system = -1;
int32_t g_smoke = -1, g_burst = -1;

GRTexture* MakeImageTexture(const uint8_t* block, int32_t size) {
    ImageInfo info;
    return GRTexture_CreateFromImage(block, static_cast<size_t>(size), &info, false);
}

// The scene (bench/particles_love/main.lua sets the same up in LOVE's units: seconds at 60 steps a
// second, radians, pixels per second).
void MakeScene() {
    const int32_t spark = ParticleType_Create(), glow = ParticleType_Create();
    g_smoke = ParticleType_Create();
    ParticleType_SetShape(spark, 1);
    ParticleType_SetSize(spark, 0.12f, 0.12f, 0, 0);
    ParticleType_SetSpeed(spark, 1, 3, 0, 0);
    ParticleType_SetDirection(spark, 0, 360, 0, 0);
    ParticleType_SetLife(spark, 60, 60);
    ParticleType_SetColour2(spark, 0x00FFFF, 0x0000FF);
    ParticleType_SetAlpha2(spark, 1, 0);

    ParticleType_SetShape(glow, 7);
    ParticleType_SetSize(glow, 0.15f, 0.15f, 0, 0);
    ParticleType_SetSpeed(glow, 2, 4, 0, 0);
    ParticleType_SetDirection(glow, 60, 120, 0, 0);
    ParticleType_SetGravity(glow, 0.05f, 270);
    ParticleType_SetLife(glow, 80, 80);
    ParticleType_SetColour1(glow, 0x80C0FF);
    ParticleType_SetAlpha2(glow, 0.8f, 0);
    ParticleType_SetBlend(glow, true);

    ParticleType_SetShape(g_smoke, 12);
    ParticleType_SetSize(g_smoke, 0.25f, 0.25f, 0.002f, 0);
    ParticleType_SetSpeed(g_smoke, 0.5f, 1, 0, 0);
    ParticleType_SetDirection(g_smoke, 80, 100, 0, 0);
    ParticleType_SetLife(g_smoke, 100, 100);
    ParticleType_SetColour1(g_smoke, 0x808080);
    ParticleType_SetAlpha3(g_smoke, 0, 0.5f, 0);

    g_system = ParticleSystem_Create(-1, true);
    ParticleSystem_SetAutomaticUpdate(g_system, false);
    const int32_t sparks = ParticleEmitter_Create(g_system), glows = ParticleEmitter_Create(g_system);
    g_burst = ParticleEmitter_Create(g_system);
    ParticleEmitter_SetRegion(g_system, sparks, 312, 712, 184, 584, kParticleRegionEllipse, kParticleDistrLinear);
    ParticleEmitter_SetStream(g_system, sparks, spark, 600);
    ParticleEmitter_SetRegion(g_system, glows, 0, 1024, 700, 768, kParticleRegionRectangle, kParticleDistrLinear);
    ParticleEmitter_SetStream(g_system, glows, glow, 400);
    ParticleEmitter_SetRegion(g_system, g_burst, 412, 612, 334, 434, kParticleRegionRectangle, kParticleDistrLinear);
}

void Step() {
    ParticleEmitter_Burst(g_system, g_burst, g_smoke, 320);
    ParticleSystem_Update(g_system);
}

uint32_t Draw() {
    Draw_ClearAlpha(0x000000, 1.0);
    ParticleSystem_Draw(g_system);
    VertexBatch_Flush();
    const uint32_t pixel = g_gpu.ReadOnePixel();
    VertexBatch_EndFrame();
    return pixel;
}

void Particles(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    Clock::duration update{}, draw{};
    for (auto _ : state) {
        const Clock::time_point t0 = Clock::now();
        Step();
        const Clock::time_point t1 = Clock::now();
        benchmark::DoNotOptimize(Draw());
        update += t1 - t0;
        draw += Clock::now() - t1;
    }
    const double frames = static_cast<double>(state.iterations());
    state.counters["update_ms"] = std::chrono::duration<double, std::milli>(update).count() / frames;
    state.counters["draw_ms"] = std::chrono::duration<double, std::milli>(draw).count() / frames;
    state.counters["particles"] = ParticleSystem_ParticleCount(g_system);
}

} // namespace

int main(int argc, char** argv) {
    if (!bench::ReadOptions(argc, argv, {{"--frames", &g_frames}})) return 1;
    if (!g_gpu.Start(kWidth, kHeight, false)) {
        std::fprintf(stderr, "particles: %s\n", g_gpu.error.c_str());
        g_gpu.Stop();
        return 1;
    }
    Graphics_SetViewArea(0, 0, kWidth, kHeight, 0);
    GPU_SetTextureInterpolation(true);
    BuiltinImages_Init();
    BuiltinImages_SetTextureMaker(MakeImageTexture);
    ParticleShapes_CreateTextures();
    Random_Seed(1);
    MakeScene();
    for (int i = 0; i < kWarmupSteps; ++i) Step();
    Draw();
    benchmark::RegisterBenchmark("Particles", Particles)->Iterations(g_frames)->UseRealTime()->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    ParticleSystem_DestroyAll();
    ParticleType_DestroyAll();
    ParticleShapes_FreeTextures();
    g_gpu.Stop();
    return 0;
}
