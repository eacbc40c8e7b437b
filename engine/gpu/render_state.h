// The render-state manager: turns the numbered render and sampler states of the GPU state
// (gpu_state.h) into blend, depth-stencil, rasterizer and sampler descriptions and the constant
// blocks of the built-in shaders, and hands them to the back end (gpu_backend.h).
//
// It keeps one block of current settings and dirty flags per group; Apply, right before a draw,
// rebuilds and sends only the dirty groups. Main thread only.
#pragma once

#include <cstdint>

#include "engine/gpu/gpu_backend.h"

// Dirty flags.
inline constexpr uint32_t kStateMatrices = 0x1;
inline constexpr uint32_t kStateBlend = 0x2;
inline constexpr uint32_t kStateDepthStencil = 0x4;
inline constexpr uint32_t kStateRaster = 0x8;
inline constexpr uint32_t kStateSampler0 = 0x10; // << stage
inline constexpr uint32_t kStatePixelConstants = 0x1000;
inline constexpr uint32_t kStateFogLighting = 0x2000;
inline constexpr uint32_t kStateLights = 0x4000;
inline constexpr uint32_t kStateAll = 0x7FFF;

struct RenderStateBlock {
    int32_t srcColour = 2, dstColour = 1, srcAlpha = 2, dstAlpha = 1;
    int32_t colourWriteMask = 15;
    bool blend = false, depthTest = true;
    int32_t depthFunc = 4;
    bool depthWrite = true, lighting = true;
    int32_t cull = 0, fill = 3;
    int32_t magFilter[8] = {}, minFilter[8] = {}, mipFilter[8] = {}, addressU[8] = {}, addressV[8] = {};
    float minLod[8] = {}, maxLod[8] = {}, lodBias[8] = {};
    int32_t maxAnisotropy[8] = {};
    bool alphaTest = false;
    int32_t alphaRef = 0;
    bool fog = false;
    int32_t fogColour = 0;
    float fogStart = 0.0f, fogEnd = 1.0f;
    bool stencil = false;
    int32_t stencilRef = 0, stencilReadMask = -1, stencilWriteMask = -1, stencilFunc = 8;
    int32_t stencilFail = 1, stencilDepthFail = 1, stencilPass = 1;
};

// Stores one render state (numbers outside the manager's table are ignored) and marks its group.
void StateManager_SetRenderState(int number, uint32_t value);
// Stores one sampler state (stage 0..7, number 0..8); marks the stage only while a texture is bound
// there.
void StateManager_SetSamplerState(int stage, int number, uint32_t value);
// Texture binding tells the manager whether a stage holds a texture; a texture arriving at an empty
// stage marks that stage's sampler.
void StateManager_NoteStageTexture(int stage, bool bound);
// Outside version-2 mode render state 1 drives depth writes as well.
void StateManager_SetVersionTwoMode(bool on);
// Sends the dirty groups to the back end. withBuffers: a built-in shader draws, so its constant
// blocks are sent too; otherwise their flags stay set for the next built-in draw.
void StateManager_Apply(bool withBuffers);
// Lighting on, blend off, depth test on, fill solid, factors one/zero, cull none; flags 0x3FFE.
void StateManager_Reset();
void StateManager_Save();
void StateManager_RestoreSaved();
void StateManager_SetFlags(uint32_t flags);
uint32_t StateManager_Flags();
const RenderStateBlock& StateManager_Block();
// The lighting switch the vertex batch reads to choose a lit shader.
bool StateManager_LightingShadow();
// Row-major world, view and projection matrices (vectors are rows: v' = v * M); marks 0x1.
void StateManager_SetTransforms(const float world[16], const float view[16], const float projection[16]);

// The manager's copy of the eight lights and the ambient colour (the lighting built-ins keep their own
// table and hand every change here). Colours are the engine's (red in the low byte); their alpha byte is
// not used. Indices above 7 are ignored; every change marks 0x4000. Resets leave the lights alone.
void StateManager_DefineDirectionalLight(int index, float dx, float dy, float dz, uint32_t colour);
void StateManager_DefinePointLight(int index, float x, float y, float z, float range, uint32_t colour);
void StateManager_EnableLight(int index, uint8_t enabled);
void StateManager_SetAmbientColour(uint32_t colour);

// The description rules, visible for tests.
int StateManager_ColourFactor(int value);
int StateManager_AlphaFactor(int value);
int StateManager_Comparison(int value);
int StateManager_StencilOp(int value);
GpuBlendDesc StateManager_BlendDesc(const RenderStateBlock& block);
GpuDepthStencilDesc StateManager_DepthStencilDesc(const RenderStateBlock& block);
GpuRasterDesc StateManager_RasterDesc(const RenderStateBlock& block);
GpuSamplerDesc StateManager_SamplerDesc(const RenderStateBlock& block, int stage);

// Constant-block layouts.
// The light block: the ambient colour, then 8 directional and 8 point entries. Light i fills entry i of
// its type's array when enabled; every other entry holds the filler {0, 1, 0, 1, 0, 0, 0, 0}.
struct LightEntry {
    float x, y, z, range;
    float red, green, blue, alpha;
};
struct LightConstants {
    float ambient[4];
    LightEntry directional[8];
    LightEntry point[8];
};
static_assert(sizeof(LightConstants) == 528);
struct FogLightingConstants {
    int32_t lighting, fog;
    float fogStart, fogScale;
};
struct PixelConstants {
    int32_t fog;
    float fogRed, fogGreen, fogBlue;
    int32_t alphaTest;
    float alphaRef;
    int32_t pad[2];
};
