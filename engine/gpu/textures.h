// GPU textures: the engine's record of one texture (size, format, where its pixels come from) and the
// back-end texture made from it lazily, on first use, and dropped again by a flush or a device loss.
// Also the eight texture stages, the render-target levels that surfaces push and pop, the 16 x 16
// white texture that stands in for "no texture", and the frame texture.
//
// Image blocks: "RAW " (u32 "RAW ", width, height, pixel kind (1: 16-bit 5-6-5, else 32-bit RGBA),
// then rows top first) and PNG. PNG pixels come from the engine's PNG reader unless
// Texture_SetPngDecoder installs another; with none a PNG texture is made without pixels.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>

#include "engine/gpu/gpu_backend.h"

// Create flags.
inline constexpr uint32_t kTextureRenderTarget = 0x2;
inline constexpr uint32_t kTextureWithDepth = 0x4;
inline constexpr uint32_t kTextureMipPage = 0x20;
inline constexpr uint32_t kTexturePinned = 0x40;

inline constexpr uint32_t kRawImageTag = 0x20574152; // "RAW "
inline constexpr uint32_t kPngImageTag = 0x474E5089; // 0x89 "PNG"

struct GRTexture {
    int format = 0; // format code: 6 RGBA8, 9 R16F, 10 R32F, 11 B5G6R5; others have no format here
    int width = 0, height = 0;
    int mipLimit = 0;
    int textureId = -1;
    bool renderTarget = false, depthWanted = false, keepSize = false, mipPage = false, pinned = false;
    bool resident = false;
    // Back-end texture (0: none made) and what it was made with.
    GpuTextureHandle gpu = 0;
    int gpuLevels = 0;
    bool mipCapable = false, mipsBuilt = false;
    // A multisampled render target, and whether it holds drawing not yet resolved into its texture.
    bool multisampled = false, unresolved = false;
    uint32_t* pixels = nullptr; // CPU copy, width x height
    const uint8_t* source = nullptr;
    size_t sourceSize = 0;
    bool ownsSource = false;
    GRTexture* next = nullptr;
};

struct ImageInfo {
    int width = 0, height = 0, bits = 0, format = 0;
};

// Decodes a PNG block into width x height RGBA pixels (allocated with new[]); false when it cannot.
// halve: the texture-scale setting may halve it.
using PngDecodeFn = bool (*)(const uint8_t* block, size_t size, bool halve, uint32_t** pixels, int* width,
                            int* height);
void Texture_SetPngDecoder(PngDecodeFn decode);
// The PNG header's size; false when unreadable.
using PngSizeFn = bool (*)(const uint8_t* block, size_t size, int* width, int* height);
void Texture_SetPngSizeReader(PngSizeFn read);

int Texture_RoundUpPow2(int n);
// The largest texture side: 2048 until a device is made, then the device's own limit (a power of two,
// at most 16384).
int Texture_MaxSize();
// Takes the device's limit (0: unknown, 2048 is used); Texture_ResetMaxSize goes back to 2048.
void Texture_SetMaxSizeFromDevice(int deviceMax);
void Texture_ResetMaxSize();
// The sample count render targets are made with from now on (0: not multisampled); a count the
// back end does not support gives plain targets.
void Texture_SetSampleCount(int samples);

GRTexture* GRTexture_Create(int width, int height, int mipLimit, uint32_t createFlags, int formatCode);
GRTexture* GRTexture_CreateFromPixels(const uint32_t* pixels, int width, int height, ImageInfo* info);
// A "RAW " or PNG block (not copied: it must outlive the texture unless owned is true); null for
// anything else.
GRTexture* GRTexture_CreateFromImage(const uint8_t* block, size_t size, ImageInfo* info, bool mayScale,
                                     bool owned = false);
bool GRTexture_SetPixels(GRTexture* texture, int width, int height, const uint32_t* pixels);
bool GRTexture_UpdateRect(GRTexture* texture, int x, int y, int width, int height);
// Makes the back-end texture when missing, or again when the mip mode disagrees with it
// (mipMode -1: no request, 0 off, 1 on, 2 marked pages only).
// With resolve, a multisampled render target drawn into since its last resolve is resolved.
void GRTexture_EnsureGPU(GRTexture* texture, int mipMode, bool resolve = false);
// Makes the texture resident as drawing with the current mip setting of stage 0 would (prefetching).
void GRTexture_Prepare(GRTexture* texture);
void GRTexture_DestroyGPUObjects(GRTexture* texture);
void GRTexture_ReleaseGPU(GRTexture* texture);
// False (with the runtime error message in `error` when given) while it is a colour target.
bool GRTexture_Free(GRTexture* texture, const char** error = nullptr);
void Textures_FlushAll(bool force);
int Textures_Count();

// Drawing already queued (the vertex batch) hooks in here: beforeTargetChange runs before the render
// targets change, so queued vertices reach the targets they were written for; forget runs when a
// texture is released or freed. Null removes a hook.
void Texture_SetBatchHooks(void (*beforeTargetChange)(), void (*forget)(GRTexture*));

// Told when a texture becomes resident on the device (unpacked) and when its device copy goes (the
// texture debug messages); null removes it.
void Texture_SetResidencyLog(void (*log)(const GRTexture* texture, bool unpacked));

void Texture_SetStage(int stage, GRTexture* texture);
void Texture_BindStage(int stage, GRTexture* texture, bool force);
void Texture_ResetStages();
GRTexture* Texture_StageTexture(int stage);
// Stage bindings made on the device since the counter was last reset (the debug overlay shows it and
// resets it each frame).
int Texture_BindCount();
void Texture_ResetBindCount();

bool RenderTarget_PushLevel();
bool RenderTarget_Set(int index, GRTexture* texture);
bool RenderTarget_PopLevel();
void RenderTarget_Apply();
void RenderTarget_Forget(GRTexture* texture);
int RenderTarget_Level();
// Colour target index (0-3) of the current level, or null (the back buffer when index 0 is null).
GRTexture* RenderTarget_Colour(int index);
// The texture whose depth buffer is bound at the current level, or null.
GRTexture* RenderTarget_Depth();

void Textures_CreateDefaults(int frameWidth, int frameHeight);
void Textures_FreeDefaults();
// Makes the frame texture again at a new size (the display reset).
void FrameTexture_Recreate(int frameWidth, int frameHeight);
GRTexture* Texture_White();
GRTexture* Texture_Frame();
