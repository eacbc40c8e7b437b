// Game shaders: the shader resources of the game data file's shader chunk, which one is selected for
// drawing, and the shader built-ins.
//
// Each chunk entry becomes a CShader holding its name, kind and blocks (pointers into the loaded file);
// its GPU side is made from the two GLSL stage blocks (shaders.h) when it is read. A shader that could
// not be made keeps the text of why, and raises it when it is selected, under the header of the stage
// that failed. Script code selects a shader (shader_set / shader_reset); the selection is pending until
// it is applied, which flushes the vertex batch, makes it the current shader of the drawing code
// (current_shader.h) and sends it the engine's matrices and lights.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Indices of the engine uniforms a shader may declare.
enum ShaderEngineUniform {
    kShaderMatrices,
    kShaderLightsDirection,
    kShaderLightsPosRange,
    kShaderLightsColour,
    kShaderAmbientColour,
    kShaderLightingEnabled,
    kShaderEngineUniformCount
};

struct CShader {
    int index = 0;
    const char* name = "";
    uint32_t kind = 0;
    const uint8_t* otherBlocks[6] = {}; // blocks for other targets: kept, not read
    const uint8_t* vertexBlock = nullptr;
    size_t vertexSize = 0; // bytes from the block to the end of the file
    const uint8_t* pixelBlock = nullptr;
    size_t pixelSize = 0;
    const uint8_t* furtherBlocks[4] = {};
    uint32_t furtherSizes[4] = {};
    const uint8_t* extraBlocks[2] = {};
    bool hasError = false;
    std::string error;    // why the shader did not build (raised when it is selected)
    int failingStage = 0; // 0 vertex, 1 pixel
    std::vector<const char*> attributes;
    int grShader = -1;
    int baseSampler = -1;
    int uniforms[kShaderEngineUniformCount] = {-1, -1, -1, -1, -1, -1};
};

// Reads a shader chunk body out of the file image [file, file + fileSize); file offsets count from
// file. Every offset and count is checked against the file; one that does not fit fails the load with
// the reason in *error and leaves the table empty. Shaders that do not build are kept with their error.
bool Shader_LoadChunk(const uint8_t* body, size_t length, const uint8_t* file, size_t fileSize, std::string* error);
// Frees the table and selects no shader.
void Shader_FreeAll();

CShader* Shader_Add(const CShader& fields);
bool Shader_Compile(CShader* shader);
int Shader_Count();
bool Shader_Exists(int index);
CShader* Shader_Get(int index);
int Shader_Find(const char* name);
const char* Shader_GetName(int index);

void Shader_SetPending(CShader* shader);
void Shader_Apply();
void Shader_SetDirect(int index);
void Shader_Reset();
// Raises the shader's stored error text under its stage's header; nothing when it built.
void Shader_ReportError(const CShader* shader);
// The pending and the current shader (null for none).
CShader* Shader_Pending();
CShader* Shader_Current();

void Shader_RegisterFunctions();
