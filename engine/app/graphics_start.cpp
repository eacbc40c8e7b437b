#include "engine/app/graphics_start.h"

#include "engine/app/game_file_header.h"
#include "engine/app/game_options.h"
#include "engine/base/debug_console.h"
#include "engine/gpu/builtin_images.h"
#include "engine/gpu/debug_overlay.h"
#include "engine/gpu/display_reset.h"
#include "engine/gpu/frame_passes.h"
#include "engine/gpu/gl/gl_backend.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/render_state.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textures.h"
#include "engine/platform/main_window.h"
#include "engine/render/background_table.h"
#include "engine/render/surfaces.h"
#include "engine/world/room.h"

namespace {

GlBackend* g_GlBackend = nullptr;
// In front of it unless the full pass list is asked for (engine/gpu/frame_passes.h).
FramePassBackend* g_FramePasses = nullptr;

// The built-in images become textures through the texture layer, their blocks kept where they are.
GRTexture* MakeBuiltinImageTexture(const uint8_t* block, int32_t size) {
    ImageInfo info;
    return GRTexture_CreateFromImage(block, static_cast<size_t>(size), &info, false);
}

// The debug overlay scales presses to the room: its size, or its first view's port when it uses views.
bool OverlayRoomSize(int32_t* width, int32_t* height) {
    const CRoom* room = Room_GetCurrent();
    if (!room) return false;
    *width = room->enableViews ? room->views[0].portWidth : room->width;
    *height = room->enableViews ? room->views[0].portHeight : room->height;
    return true;
}

void OverlayGameVersion(int32_t* major, int32_t* minor) {
    *major = Options_Get().versionMajor;
    *minor = Options_Get().versionMinor;
}

} // namespace

bool Graphics_Start() {
    if (ReleaseConsole) ReleaseConsole->Output("GR_Init()\n");
    BuiltinImages_SetTextureMaker(MakeBuiltinImageTexture);
    OverlayHooks overlay;
    overlay.roomSize = OverlayRoomSize;
    overlay.gameVersion = OverlayGameVersion;
    Overlay_SetHooks(overlay);
    StateManager_SetVersionTwoMode(GameHeader_IsVersionTwoMode());
    DisplayResetHooks resetHooks;
    resetHooks.versionTwoMode = GameHeader_IsVersionTwoMode;
    resetHooks.freeSurfaceTextures = Surface_FreeAllTextures;
    Display_SetResetHooks(resetHooks);
    TexturePageTable_Clear();
    const MainWindowState& window = Window_State();
    // Vsync, texture interpolation and keep-aspect come from the header's info flags; full screen from
    // the window, which the in-a-window switch and the options have already settled.
    uint32_t flags = 0;
    const uint32_t info = GameHeader_GetInfoFlags();
    if (info & kGameInfoVSync) flags |= kGpuFlagVSync;
    if (info & kGameInfoDeviceFlag) flags |= kGpuFlagInterpolate;
    if (info & kGameInfoKeepAspect) flags |= kGpuFlagKeepAspect;
    if (window.fullscreen) flags |= kGpuFlagFullscreen;
    bool ok = false;
    if (!Window_Handle()) {
        ok = GR_Init(nullptr, window.engineWidth, window.engineHeight, flags);
    } else {
        delete g_FramePasses;
        g_FramePasses = nullptr;
        delete g_GlBackend;
        g_GlBackend = new GlBackend(Window_Handle());
        if (FramePasses_Wanted()) g_FramePasses = new FramePassBackend(g_GlBackend);
        GpuBackend* backend = g_FramePasses ? static_cast<GpuBackend*>(g_FramePasses) : g_GlBackend;
        ok = GR_Init(backend, window.engineWidth, window.engineHeight, flags);
        if (!g_GlBackend->HasDevice() && DebugConsole)
            DebugConsole->Output("OpenGL: %s\n", g_GlBackend->LastError().c_str());
    }
    if (!ok) return false;
    if (ReleaseConsole) ReleaseConsole->Output("Background_InitTextures()\n");
    Background_PrepareTextures();
    return true;
}

void Graphics_Shutdown() {
    Surface_FreeAllTextures();
    GR_Shutdown();
    delete g_FramePasses;
    g_FramePasses = nullptr;
    delete g_GlBackend;
    g_GlBackend = nullptr;
}

FramePassBackend* Graphics_FramePasses() { return g_FramePasses; }
GlBackend* Graphics_GlBackend() { return g_GlBackend; }
