// Input layouts per vertex format: how the vertices of one format feed the inputs of one vertex
// shader. A cache per vertex shader keeps every layout made, a failed one (null) included, so a format
// is tried once per shader. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/gpu/gpu_backend.h"

// A vertex-shader input: usage code (vertex_formats.h numbering) and semantic index.
struct ShaderInputUsage {
    uint32_t usage = 0;
    uint32_t index = 0;
};

struct InputLayoutCache {
    int last = -1; // index of the entry used last
    struct Entry {
        int32_t format;
        GpuLayoutHandle layout; // 0 when it could not be made
    };
    std::vector<Entry> entries;
};

// The usage code of a semantic name, case-insensitive: POSITION 1, COLOR 2, NORMAL 3, TEXCOORD 4,
// BLENDWEIGHT 5, BLENDINDICES 6, PSIZE 7, TANGENT 8, BINORMAL 9, TESSFACTOR 10, POSITIONT 11, FOG 12;
// any other name 4.
uint32_t Shader_UsageCode(const char* semantic);

// The layout of a format (built-in 16, 24, 36, or a user format) for a vertex shader with these inputs,
// from the cache or made and cached. Inputs the format cannot feed are left out of the layout (the
// back end then refuses it when the shader reads them: "Could not generate input layout ..." on the
// console). 0 for a null cache or shader, no inputs, an unknown format, or a failed layout.
GpuLayoutHandle InputLayout_Get(int32_t format, InputLayoutCache* cache, const ShaderInputUsage* inputs, int count,
                                GpuShaderHandle vertexShader);
// Releases every cached layout and empties the cache.
void InputLayoutCache_Clear(InputLayoutCache* cache);
