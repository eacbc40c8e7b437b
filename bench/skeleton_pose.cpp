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

#include "engine/skeleton/skeleton_json.h"
#include "engine/skeleton/skeleton_state.h"

namespace {

constexpr int kMeshVertices = 16;

// Bones in chains of five from the root; a mesh slot on every second bone; one animation keying
// every bone's rotation and translation and every mesh's deform.
std::string SkeletonJson(int bones) {
    std::string j = R"({"skeleton": {"spine": "4.1.20"}, "bones": [{"name": "b0"})";
    for (int i = 1; i < bones; ++i) {
        const int parent = (i - 1) % 5 == 0 ? 0 : i - 1;
        j += ", {\"name\": \"b" + std::to_string(i) + "\", \"parent\": \"b" + std::to_string(parent) +
             "\", \"x\": 20, \"rotation\": " + std::to_string((i * 37) % 90) + ", \"length\": 20}";
    }
    j += "], \"slots\": [";
    for (int i = 0; i < bones; i += 2)
        j += std::string(i ? ", " : "") + "{\"name\": \"s" + std::to_string(i) + "\", \"bone\": \"b" + std::to_string(i) +
             "\", \"attachment\": \"m\"}";
    j += "], \"ik\": [{\"name\": \"k\", \"bones\": [\"b" + std::to_string(bones - 2) + "\", \"b" + std::to_string(bones - 1) +
         "\"], \"target\": \"b1\", \"mix\": 0.5}]";
    j += ", \"skins\": [{\"name\": \"default\", \"attachments\": {";
    for (int i = 0; i < bones; i += 2) {
        const int other = i + 1 < bones ? i + 1 : i;
        std::string uvs, vertices, triangles;
        for (int v = 0; v < kMeshVertices; ++v) {
            const int x = v % 4, y = v / 4;
            uvs += std::string(v ? "," : "") + std::to_string(x / 3.0) + "," + std::to_string(y / 3.0);
            vertices += std::string(v ? "," : "") + "2," + std::to_string(i) + "," + std::to_string(x * 5) + "," +
                        std::to_string(y * 5) + ",0.5," + std::to_string(other) + "," + std::to_string(x * 5 - 20) + "," +
                        std::to_string(y * 5) + ",0.5";
        }
        for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 3; ++x) {
                const int a = y * 4 + x;
                triangles += std::string(triangles.empty() ? "" : ",") + std::to_string(a) + "," + std::to_string(a + 1) +
                             "," + std::to_string(a + 4) + "," + std::to_string(a + 1) + "," + std::to_string(a + 5) + "," +
                             std::to_string(a + 4);
            }
        j += std::string(i ? ", " : "") + "\"s" + std::to_string(i) + "\": {\"m\": {\"type\": \"mesh\", \"path\": \"r\", \"uvs\": [" +
             uvs + "], \"triangles\": [" + triangles + "], \"vertices\": [" + vertices + "], \"hull\": 12}}";
    }
    j += "}}], \"animations\": {\"move\": {\"bones\": {";
    for (int i = 0; i < bones; ++i)
        j += std::string(i ? ", " : "") + "\"b" + std::to_string(i) +
             "\": {\"rotate\": [{\"value\": 0, \"curve\": [0.25, 0, 0.75, 30]}, {\"time\": 0.5, \"value\": 30, "
             "\"curve\": [0.75, 30, 0.9, 0]}, {\"time\": 1, \"value\": 0}], \"translate\": [{\"x\": 0, \"y\": 0}, "
             "{\"time\": 1, \"x\": 4, \"y\": -3}]}";
    j += "}, \"attachments\": {\"default\": {";
    for (int i = 0; i < bones; i += 2)
        j += std::string(i ? ", " : "") + "\"s" + std::to_string(i) +
             "\": {\"m\": {\"deform\": [{\"time\": 0}, {\"time\": 1, \"offset\": 0, \"vertices\": [1, 2, 3, 4, 5, 6]}]}}";
    j += "}}}}}";
    return j;
}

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
    const char atlasText[] = "page.png\nsize: 64, 64\nr\nbounds: 0, 0, 32, 32\n";
    skel::Atlas atlas;
    std::string error;
    if (!atlas.Read(atlasText, sizeof atlasText - 1, &error)) {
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
