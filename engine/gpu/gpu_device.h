// The graphics device: start-up on the main window, device loss and shutdown.
//
// The back end (gpu_backend.h) makes the device; this layer keeps the display state and makes the
// engine's GPU records consistent with it. A GL context cannot be lost in practice, but the recovery
// path exists and GR_RecreateDevice forces it: every back-end object is dropped and made again, and
// textures come back lazily from their CPU copies or image blocks on next use.
//
// Main thread only.
#pragma once

#include <cstdint>

class GpuBackend;

// Creation flags.
inline constexpr uint32_t kGpuFlagFullscreen = 0x1;
inline constexpr uint32_t kGpuFlagVSync = 0x2;
inline constexpr uint32_t kGpuFlagInterpolate = 0x8;
inline constexpr uint32_t kGpuFlagKeepAspect = 0x10;

struct DisplayState {
    int backBufferWidth = 0, backBufferHeight = 0;
    int frameWidth = 0, frameHeight = 0;
    uint32_t flags = 0;
    bool vsync = true;
    bool interpolate = false, keepAspect = false;
    // Bit n (n = 2, 4, 8, 16) set when render targets can be made with n samples; and the count new
    // render targets are made with (0: none).
    uint32_t antialiasSupport = 0;
    int antialiasLevel = 0;
    bool deviceLost = false;
    int recreations = 0;
    // The right and bottom edges of the primary display's desktop, read when the device is made.
    int displayWidth = 640, displayHeight = 480;
};

DisplayState& GR_Display();
// The display size of the display state.
int Display_GetWidth();
int Display_GetHeight();

// Graphics start-up on a back end: makes the device, the default textures, resets and applies the
// GPU state and clears the targets. Without a device (no context could be made) it logs the reason
// and returns true: the game then runs without drawing. A desktop whose colour depth is known and
// neither 16 nor 32 bits gets the message box that says so, and start-up fails (false, nothing made).
// In full screen (kGpuFlagFullscreen) the frame texture takes the primary screen's size.
bool GR_Init(GpuBackend* backend, int width, int height, uint32_t flags);
// Where GR_Init reads the desktop's colour depth (null: the display's, Display_GetColourDepth).
void GR_SetColourDepthQuery(int (*query)());
// Device-loss recovery: drops every back-end object and makes the device again. The surfaces (render
// pipeline) are freed first through the hook they install (null: none).
void GR_RecreateDevice();
void GR_SetSurfaceReleaseHook(void (*releaseSurfaces)());
// Frees the default textures, the GPU buffers of frozen script vertex buffers and the device; the back
// end is forgotten. The window counts as not shown
// and no scene as open (frame_pacer.h).
void GR_Shutdown();
// The graphics layer's step in the engine's shutdown order, between the vertex formats and the
// backgrounds; it has nothing to release (GR_Shutdown ends the device at the end of shutdown).
void Graphics_ShutdownHook();
bool GR_HasDevice();
// Puts the state back after start-up: blend on, fog, stage 0 empty, interpolation, full flush.
void Graphics_ResetRenderState();
// 0 stores 0; any other level is stored when it shares a bit with the support mask, else 0. Render
// targets made afterwards use it.
void GPU_SetAntialiasLevel(int level);
// Stores the vsync switch that presentation and frame pacing follow.
void GPU_SetVSync(bool on);
