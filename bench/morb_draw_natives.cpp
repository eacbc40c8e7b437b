// M-ORB's drawing natives on a real GL 3.3 core context (Mesa's llvmpipe on SDL's offscreen driver, no
// display needed), as a player's program reaches them each frame: the game started with every engine
// family (as the program starts it), then one iteration is one frame of a program that clears the
// screen and draws K filled rectangles, then K filled circles, then K short texts, each through the native
// bridge exactly as the virtual machine calls `rect`, `circle` and `text` (NativeExecute with the
// native's function and the argument values on its stack), into a 128 x 128 surface made the target
// as the virtual screen makes its picture the target; the batch is flushed and one pixel read back,
// which waits until the GPU has drawn the frame.
//
// Shape i's position, size, colour and text come from i alone, so every run draws the same frames.
// Counters: frames per second and natives called per second.
//
//     bench_morb_draw_natives [--frames F] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include "bench/support/gl_target.h"

#include <cstdio>
#include <string>
#include <vector>

#include "engine/base/console_sinks.h"
#include "engine/base/debug_console.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/script_helpers.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/draw_state.h"
#include "engine/render/surfaces.h"
#include "game/console/console_names.h"
#include "game/console/native_bridge.h"
#include "game/game_start.h"

namespace {

constexpr int kScreen = 128;
constexpr int kWarmupFrames = 2;

int g_frames = 50;

bench::GlTarget g_gpu;
int32_t g_surface = -1; // the screen's picture

// One native call: the native's function (the method value its global holds) and its arguments.
struct NativeCall {
    ScriptValue function;
    std::vector<ScriptValue> args;
};

ScriptValue Number(int64_t n) { return ScriptValue(static_cast<double>(n)); }

// The frame's calls in the order the program makes them: K calls of rect, then K of circle, then K of
// text.
std::vector<NativeCall> Scene(int k) {
    const ScriptValue rect = ScriptEntry::Global(console::v_DrawRectangle);
    const ScriptValue circle = ScriptEntry::Global(console::v_DrawCircle);
    const ScriptValue text = ScriptEntry::Global(console::v_DrawText);
    static const char* const kWords[] = {"SCORE", "HI 42", "LIVES 3", "GO!", "LEVEL 7"};
    std::vector<NativeCall> calls;
    for (int64_t i = 0; i < k; ++i) {
        const int64_t x = (i * 37) % 120, y = (i * 53) % 120;
        calls.push_back({rect, {Number(x), Number(y), Number(x + 6), Number(y + 4), Number(1 + i % 15), ScriptValue(false)}});
    }
    for (int64_t i = 0; i < k; ++i)
        calls.push_back({circle, {Number((i * 41 + 17) % 124), Number((i * 59 + 29) % 124), Number(1 + i % 4),
                                  Number(1 + (i + 5) % 15), ScriptValue(false)}});
    for (int64_t i = 0; i < k; ++i)
        calls.push_back({text, {Number((i * 43 + 5) % 100), Number((i * 61 + 11) % 120), Number(1 + (i + 9) % 15),
                                ScriptValue(kWords[i % 5])}});
    return calls;
}

uint32_t Frame(const std::vector<NativeCall>& calls) {
    PLObjectBase* global = Variable_GetGlobalObject();
    Surface_SetTarget(0, g_surface);
    Draw_ClearAlpha(0, 1.0);
    RValue args[8];
    for (const NativeCall& call : calls) {
        const int n = static_cast<int>(call.args.size());
        for (int i = 0; i < n; ++i) args[i] = call.args[static_cast<size_t>(i)].Raw();
        ScriptValue result;
        console::NativeExecute(global, call.function.Raw(), n, args, result.Raw());
    }
    Surface_ResetTargetDirect();
    VertexBatch_Flush();
    const uint32_t pixel = g_gpu.ReadOnePixel();
    VertexBatch_EndFrame();
    return pixel;
}

void DrawNatives(benchmark::State& state) {
    const std::vector<NativeCall> calls = Scene(static_cast<int>(state.range(0)));
    for (int i = 0; i < kWarmupFrames; ++i) Frame(calls);
    for (auto _ : state) benchmark::DoNotOptimize(Frame(calls));
    const double frames = static_cast<double>(state.iterations());
    state.counters["frames/s"] = benchmark::Counter(frames, benchmark::Counter::kIsRate);
    state.counters["natives/s"] =
        benchmark::Counter(frames * static_cast<double>(calls.size()), benchmark::Counter::kIsRate);
}

} // namespace

int main(int argc, char** argv) {
    if (!bench::ReadOptions(argc, argv, {{"--frames", &g_frames}})) return 1;
    static DummyConsole silent;
    DebugConsole = &silent;
    ErrorConsole = &silent;
    ReleaseConsole = &silent;
    if (!g_gpu.Start(kScreen, kScreen, true)) {
        std::fprintf(stderr, "morb_draw_natives: %s\n", g_gpu.error.c_str());
        g_gpu.Stop();
        return 1;
    }
    std::string error;
    if (!Game_StartFileWithEngine(MORB_DATA_FILE, &error)) {
        std::fprintf(stderr, "morb_draw_natives: the game did not start: %s\n", error.c_str());
        g_gpu.Stop();
        return 1;
    }
    Graphics_SetViewArea(0, 0, kScreen, kScreen, 0);
    g_surface = Surface_Create(kScreen, kScreen);
    benchmark::RegisterBenchmark("DrawNatives", DrawNatives)
        ->Arg(10)
        ->Arg(100)
        ->Arg(1000)
        ->Iterations(g_frames)
        ->UseRealTime()
        ->Unit(benchmark::kMicrosecond);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    g_gpu.Stop();
    return 0;
}
