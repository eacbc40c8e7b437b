// Game shaders on the GPU. A game shader arrives as two shader blocks (shader_block.h), one per stage;
// ShaderM_Create makes a GRShader of them: the two back-end shader objects, one constant buffer per
// declared buffer with a CPU copy of its contents, the uniform table whose entries point into those
// copies, the sampler table, the vertex inputs and a cache of input layouts per vertex format. The
// uniform table is what the back end's compiler reports of each stage's blocks when it reports it
// (GpuBackend::ReflectUniforms), else the variable tables of the blocks.
// Uniform setters write the CPU copies and mark their buffer dirty; GRShader_ApplyConstants, before
// each draw with the shader, uploads the dirty ones and binds them all.
//
// GRShaders are appended to one table and never removed; a device loss empties and refills their
// back-end parts (ShaderM_ReleaseAll / ShaderM_RecreateAll) while the CPU copies, and so the uniform
// values, stay. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/gpu/gpu_backend.h"
#include "engine/gpu/input_layouts.h"
#include "engine/gpu/shader_block.h"

struct GRConstantBuffer {
    uint32_t reg = 0, size = 0;
    GpuStage stage = GpuStage::Vertex;
    std::vector<uint8_t> data; // the CPU copy
    GpuBufferHandle buffer = 0;
    bool dirty = true;
};

struct GRSampler {
    std::string name;
    int slot = 0;
    GpuStage stage = GpuStage::Vertex;
};

struct GRUniform {
    std::string name;
    int buffer = 0; // index into the shader's constant buffers
    uint32_t offset = 0, size = 0;
    uint32_t type = 0, columns = 0, rows = 0, elements = 0;
};

struct GRShader {
    GpuShaderHandle vertexShader = 0, pixelShader = 0;
    ShaderReflection vertex, pixel;
    std::vector<GRConstantBuffer> buffers; // vertex stage first, then pixel stage
    std::vector<GRSampler> samplers;       // vertex stage first, then pixel stage
    std::vector<GRUniform> uniforms;       // the uniform handle is the index here
    std::vector<ShaderInputUsage> inputs;
    InputLayoutCache layouts;

    uint8_t* UniformData(const GRUniform& u) { return buffers[static_cast<size_t>(u.buffer)].data.data() + u.offset; }
};

// Makes a GRShader from the two blocks (each given with the bytes available from its start) and appends
// it: its index >= 0; -1 when the vertex shader cannot be made (an unreadable block, a block that is not
// GLSL, or text that does not compile), -2 when the pixel shader cannot. Why goes to *log when given.
int ShaderM_Create(const uint8_t* vertexBlock, size_t vertexSize, const uint8_t* pixelBlock, size_t pixelSize,
                   std::string* log = nullptr);
// The GRShader of an index, or null.
GRShader* GRShader_Get(int index);
int GRShader_Count();
void GRShader_ApplyConstants(GRShader* shader);
GpuLayoutHandle GRShader_GetInputLayout(GRShader* shader, int32_t format);

// Sampler slot of "name" or "sampler__" + name, the first in table order; -1 when none (or no shader).
int GRShader_GetSamplerIndex(int grShader, const char* name);
// Uniform handle of "name" or "_" + name, the first in table order; -1 when none (or no shader).
int GRShader_GetUniform(int grShader, const char* name);

// Uniform setters on the current shader (current_shader.h). False, with no message, when the handle is
// negative or not below the uniform count, or no shader with a GRShader is current.
bool Shader_SetUniformF(int handle, int count, const double values[4]);
bool Shader_SetBuiltinUniformF(int handle, int count, const double values[4]);
bool Shader_SetUniformI(int handle, int count, const double values[4]);
bool Shader_SetUniformFArray(int handle, int n, const float* values);
bool Shader_SetUniformIArray(int handle, int n, const int32_t* values);
// n row-major 4 x 4 float matrices.
bool Shader_SetUniformMatrix(int handle, int n, const float* matrices);
// Writes bytes of data to a uniform of a shader by the packing rules (arrays of fewer than four columns
// put each element on its own 16-byte boundary; 4 x 4 matrices of type code 5 are stored transposed for
// shaders of kind 1). A wrong amount for such an array: "Trying to set too little/much data for shader
// uniform %s...\n" on the console and nothing changes.
void GRShader_SetUniformData(GRShader* shader, int handle, const void* data, size_t bytes);

// Device loss: releases every GRShader's back-end objects and tables (the reflections and the CPU copies
// stay), and makes them again.
void ShaderM_ReleaseAll();
void ShaderM_RecreateAll();
// Shutdown: releases and forgets every GRShader.
void ShaderM_FreeAll();
