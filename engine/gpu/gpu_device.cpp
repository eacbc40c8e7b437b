/*
 * Brings the graphics device up, rebuilds it and tears it down, while holding the display record
 * that other code reaches through GR_Display. GR_Init refuses an unfit desktop depth, installs the
 * back end and starts a fresh record, then MakeDeviceObjects creates the device and the objects
 * that depend on it. GR_RecreateDevice releases those objects and runs the same helper again, so
 * both paths end in the same set-up. A missing device is not an error: the calls carry on, and
 * GR_HasDevice guards the steps that need one.
 */
#include "engine/gpu/gpu_device.h"

#include "engine/gpu/viewport.h"

#include "engine/base/debug_console.h"
#include "engine/gpu/adapter_info.h"
#include "engine/gpu/current_shader.h"
#include "engine/gpu/debug_overlay.h"
#include "engine/gpu/frame_pacer.h"
#include "engine/gpu/gpu_backend.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/matrices.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/render_state.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/shaders.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_buffers.h"
#include "engine/platform/display_mode.h"
#include "engine/platform/game_message_box.h"
#include "engine/platform/window_mode.h"

namespace {

DisplayState g_Display;
void (*g_releaseSurfaces)() = nullptr;
int (*g_colourDepth)() = nullptr;

// The desktop's bits per pixel; 0 or less when the display does not say.
int DesktopColourDepth() { return g_colourDepth ? g_colourDepth() : Display_GetColourDepth(); }

void Log(const char* text) {
    if (DebugConsole) DebugConsole->Output("%s", text);
}

// Runs at start-up and again on recovery, with a back end already set by both callers. It
// therefore leaves alone what a recovery must keep, such as a frame size that is already chosen.
void MakeDeviceObjects() {
    GpuBackend* backend = Gpu_Backend();
    g_Display.deviceLost = false;
    if (!backend->CreateDevice()) {
        Log("OpenGL: no device could be made; running without drawing\n");
        Gpu_PublishDeviceInfo();
        return;
    }
    Log("OpenGL: using device\n");
    g_Display.backBufferWidth = backend->BackBufferWidth();
    g_Display.backBufferHeight = backend->BackBufferHeight();
    Display_ReadDesktopEdges(&g_Display.displayWidth, &g_Display.displayHeight);
    Texture_SetMaxSizeFromDevice(backend->MaxTextureSize());
    // Keeps only the bits for 2, 4, 8 and 16 samples: a report of 39 (32 + 4 + 2 + 1) is stored as
    // 6.
    g_Display.antialiasSupport = backend->MultisampleSupport() & (2u | 4u | 8u | 16u);
    // A width or height of 0 or less means none was chosen, and the back buffer supplies it. On
    // recovery the value is already positive, so the frame keeps its size.
    if (g_Display.frameWidth <= 0) g_Display.frameWidth = g_Display.backBufferWidth;
    if (g_Display.frameHeight <= 0) g_Display.frameHeight = g_Display.backBufferHeight;
    Textures_CreateDefaults(g_Display.frameWidth, g_Display.frameHeight);
    Texture_ResetStages();
    VertexBatch_CreateBuiltinShaders();
    StateManager_SetFlags(kStateAll);
    Gpu_PublishDeviceInfo();
}

} // namespace

DisplayState& GR_Display() { return g_Display; }

int Display_GetWidth() { return g_Display.displayWidth; }
int Display_GetHeight() { return g_Display.displayHeight; }

bool GR_HasDevice() { return Gpu_Backend() && Gpu_Backend()->HasDevice(); }

void GR_SetColourDepthQuery(int (*query)()) { g_colourDepth = query; }

bool GR_Init(GpuBackend* backend, int width, int height, uint32_t flags) {
    if (backend) {
        // Tested before anything is touched, so a refused start leaves the previous back end and
        // record in place. A depth of 24 is refused; 0 or less counts as unknown and passes.
        const int depth = DesktopColourDepth();
        if (depth > 0 && depth != 16 && depth != 32) {
            ShowMessageBox("This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change "
                           "this in your display properties and run again.");
            return false;
        }
    }
    Gpu_SetBackend(backend);
    GR_ForgetViewport();
    g_Display = DisplayState();
    g_Display.flags = flags;
    g_Display.vsync = (flags & kGpuFlagVSync) != 0;
    g_Display.interpolate = (flags & kGpuFlagInterpolate) != 0;
    g_Display.keepAspect = (flags & kGpuFlagKeepAspect) != 0;
    g_Display.frameWidth = width;
    g_Display.frameHeight = height;
    // In full screen the frame is the primary screen's size.
    if (flags & kGpuFlagFullscreen) Window_PrimaryScreenSize(&g_Display.frameWidth, &g_Display.frameHeight);
    Texture_ResetMaxSize();
    Texture_SetSampleCount(0);
    // Headless start: it succeeds without resetting GPU_State, which fills itself with reset
    // values on first use.
    if (!backend) {
        Gpu_PublishDeviceInfo();
        return true;
    }
    MakeDeviceObjects();
    float identity[16];
    Matrix_Identity(identity);
    Matrix_Set(kMatrixWorld, identity);
    // Must come before Graphics_ResetRenderState, whose own settings would otherwise be
    // overwritten by the reset values.
    GPU_State().Reset();
    Graphics_ResetRenderState();
    Graphics_InitScreenGeometry(width, height);
    if (GR_HasDevice()) {
        backend->SetViewport(0, 0, g_Display.backBufferWidth, g_Display.backBufferHeight);
        backend->SetScissor(0, 0, g_Display.backBufferWidth, g_Display.backBufferHeight);
    }
    Graphics_Clear(0, 1.0f, 0, kClearColour | kClearDepth);
    // Until a room's views take over, drawing looks at the back buffer whole (the splash does).
    Graphics_SetViewArea(0.0f, 0.0f, static_cast<float>(g_Display.backBufferWidth),
                         static_cast<float>(g_Display.backBufferHeight), 0.0f);
    return true;
}

void GR_SetSurfaceReleaseHook(void (*releaseSurfaces)()) { g_releaseSurfaces = releaseSurfaces; }

void GR_RecreateDevice() {
    GpuBackend* backend = Gpu_Backend();
    if (!backend) return;
    // Sends the batched vertices while the old device still exists; the releases that follow take
    // away the buffers and shaders.
    VertexBatch_Flush();
    if (g_releaseSurfaces) g_releaseSurfaces();
    ShaderM_ReleaseAll();
    VertexBatch_FreeBuffers();
    VertexBuffer_FreeGPUBuffers();
    Textures_FreeDefaults();
    Textures_FlushAll(true);
    backend->DestroyDevice();
    MakeDeviceObjects();
    // Shaders can only be made again once MakeDeviceObjects has run. The counter below goes up
    // even when no new device came of it.
    ShaderM_RecreateAll();
    ++g_Display.recreations;
    if (GR_HasDevice()) {
        RenderTarget_Apply();
    }
}

// Frees what lives on the device first, then the device, and forgets the back end last, because
// the frees may still need it. It also runs through when no back end is set.
void GR_Shutdown() {
    CurrentShader_Reset();
    ShaderM_FreeAll();
    VertexBuffer_FreeGPUBuffers();
    VertexBatch_FreeBuffers();
    Overlay_FreeFont();
    Textures_FreeDefaults();
    Textures_FlushAll(true);
    if (Gpu_Backend()) Gpu_Backend()->DestroyDevice();
    Gpu_SetBackend(nullptr);
    Gpu_PublishDeviceInfo();
    Texture_ResetMaxSize();
    // A launch after this one shows its window again and opens its first scene afresh.
    FramePacer_State().windowShown = false;
    FramePacer_State().sceneOpen = 0;
}

void Graphics_ShutdownHook() {}

void Graphics_ResetRenderState() {
    // Without a device nothing is sent, and the values in GPU_State stay marked dirty.
    if (!GR_HasDevice()) return;
    StateManager_Reset();
    CGPUState& s = GPU_State();
    s.SetRenderState(12, 1);
    s.SetRenderState(1, GPU_ZTestState());
    GPU_SetFog(false, 0, 0, 1);
    Texture_SetStage(0, nullptr);
    GPU_SetTextureInterpolation(g_Display.interpolate);
    GPU_SetTextureRepeat(false);
    // A full flush is needed because a plain one would skip values that equal the last committed
    // ones.
    s.FlushAll();
}

void GPU_SetAntialiasLevel(int level) {
    // With a support mask of 14 (2, 4 and 8), level 8 is kept and level 16 becomes 0. The mask is
    // 0 until a device is made, so before that each level ends as 0.
    const bool supported = (static_cast<uint32_t>(level) & g_Display.antialiasSupport) != 0;
    g_Display.antialiasLevel = level != 0 && supported ? level : 0;
    Texture_SetSampleCount(g_Display.antialiasLevel);
}

void GPU_SetVSync(bool on) { g_Display.vsync = on; }

