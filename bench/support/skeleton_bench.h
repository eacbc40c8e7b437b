// The skeleton the skeleton benchmarks pose (bench_skeleton_pose) and draw (bench_skeleton_draw): B
// bones in chains of five from the root, a 16-vertex mesh on every second bone with each vertex
// weighted to two bones, an IK constraint on the last two bones, and one looping animation "move"
// that turns and moves every bone along Bezier curves and deforms every mesh. Its atlas has one 64 x 64
// page with the region "r" the meshes show.
#pragma once

#include <string>

namespace bench {

inline constexpr char kSkeletonAtlas[] = "page.png\nsize: 64, 64\nr\nbounds: 0, 0, 32, 32\n";

inline constexpr int kMeshVertices = 16;

// Bones in chains of five from the root; a mesh slot on every second bone; one animation keying
// every bone's rotation and translation and every mesh's deform.
inline std::string SkeletonJson(int bones) {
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

} // namespace bench
