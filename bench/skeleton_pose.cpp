// Skeleton posing: one frame of N instances of a skeleton of B bones, each instance with its own
// animation state. A frame advances every state by 1/60 s, applies it (a looping animation that turns
// and moves every bone along Bézier curves and deforms every mesh), computes the world transforms
// (y-down, through an IK constraint on the last two bones) and the world vertices of every mesh (one
// 16-vertex mesh per two bones, each vertex weighted to two bones). Drawing is not part of it.
//
// Reported: milliseconds per frame, and nanoseconds per bone (frame time / (N x B)). The sizes
// (200 x 30, 400 x 30, 200 x 60) show the cost growing linearly with instances and with bones.
//
//     bench_skeleton_pose [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "bench/support/skeleton_bench.h"
#include "engine/skeleton/skeleton_json.h"
#include "engine/skeleton/skeleton_state.h"

namespace {

using bench::kMeshVertices;
using bench::SkeletonJson;

struct Instance {
    explicit Instance(const skel::SkeletonData& data) : skeleton(data), stateData(data), state(stateData) {
        skeleton.yDown = true;
    }
    skel::Skeleton skeleton;
    skel::AnimationStateData stateData;
    skel::AnimationState state;
};

void BM_SkeletonPose(benchmark::State& bench) {
    const int instances = static_cast<int>(bench.range(0)), bones = static_cast<int>(bench.range(1));
    skel::Atlas atlas;
    std::string error;
    if (!atlas.Read(bench::kSkeletonAtlas, sizeof bench::kSkeletonAtlas - 1, &error)) {
        bench.SkipWithError(error.c_str());
        return;
    }
    const std::string json = SkeletonJson(bones);
    const std::unique_ptr<skel::SkeletonData> data = skel::SkeletonJson_Read(json.data(), json.size(), atlas, &error);
    if (!data) {
        bench.SkipWithError(error.c_str());
        return;
    }
    std::vector<std::unique_ptr<Instance>> all;
    for (int i = 0; i < instances; ++i) {
        all.push_back(std::make_unique<Instance>(*data));
        all.back()->state.SetAnimation(0, &data->animations[0], true)->trackTime = 0.013f * static_cast<float>(i);
        all.back()->skeleton.x = static_cast<float>(i % 20) * 50;
        all.back()->skeleton.y = static_cast<float>(i / 20) * 50;
    }
    std::vector<float> vertices(kMeshVertices * 2);
    double checksum = 0, seconds = 0;
    for (auto _ : bench) {
        const auto start = std::chrono::steady_clock::now();
        for (auto& in : all) {
            in->state.Update(1.0f / 60);
            in->state.Apply(in->skeleton);
            in->skeleton.UpdateWorldTransform();
            for (const skel::Slot& slot : in->skeleton.slots) {
                const auto& mesh = *static_cast<const skel::MeshAttachment*>(slot.attachment);
                in->skeleton.ComputeWorldVertices(slot, mesh, 0, vertices.size(), vertices.data());
                checksum += vertices[0];
            }
        }
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    benchmark::DoNotOptimize(checksum);
    const double frames = static_cast<double>(bench.iterations());
    bench.counters["ms_per_frame"] = seconds / frames * 1e3;
    bench.counters["ns_per_bone"] = seconds / frames / (static_cast<double>(instances) * bones) * 1e9;
}
BENCHMARK(BM_SkeletonPose)->Args({200, 30})->Args({400, 30})->Args({200, 60})->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
