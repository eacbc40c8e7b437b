/*
 * Brings the window, back buffer, frame texture and screen size into agreement after a change of
 * mode or size. Display_TickResetCountdown drives it: early steps only resize the window, and the
 * last runs Display_Reset, which applies the mode and then refreshes the GPU state. The requested
 * size in the window state carries the change between these calls, and Display_ApplyWindowMode
 * clears it once it is used.
 */
#include "engine/gpu/display_reset.h"

#include "engine/base/debug_console.h"
#include "engine/gpu/adapter_info.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/textures.h"
#include "engine/platform/main_window.h"
#include "engine/platform/window_geometry.h"
#include "engine/platform/window_mode.h"
#include "engine/platform/window_sources.h"

namespace {

DisplayResetHooks g_hooks;

void Log(const char* text) {
    if (DebugConsole) DebugConsole->Output("%s", text);
}

bool HasRequest(const MainWindowState& s) { return s.requestedWidth > 0 && s.requestedHeight > 0; }

} // namespace

void Display_SetResetHooks(const DisplayResetHooks& hooks) { g_hooks = hooks; }

void Display_ApplyWindowMode() {
    if (g_hooks.clearPacingFallback) g_hooks.clearPacingFallback();
    MainWindowState& s = Window_State();
    DisplayState& d = GR_Display();
    g_WindowSources.resettingDisplay = true;
    // Leaving full screen: back to the windowed size kept for the way back, in the windowed style.
    bool leaving = false;
    // An explicit request wins over the kept windowed size. Clearing that size makes sure the next
    // reset does not count as leaving full screen again.
    if (!s.fullscreen && s.restoreWidth > 0 && s.restoreHeight > 0) {
        if (!HasRequest(s)) s.requestedWidth = s.restoreWidth, s.requestedHeight = s.restoreHeight;
        s.restoreWidth = s.restoreHeight = 0;
        leaving = true;
    }
    const int clientWidth = Window_Exists() ? Window_GetClientWidth() : 0;
    const int clientHeight = Window_Exists() ? Window_GetClientHeight() : 0;
    // A window the user resized asks for its new client size.
    if (!HasRequest(s) && !s.fullscreen && clientWidth > 0 && clientHeight > 0 &&
        (clientWidth != d.backBufferWidth || clientHeight != d.backBufferHeight))
        s.requestedWidth = clientWidth, s.requestedHeight = clientHeight;
    // Taken after both steps above may have filled in a request. If the user drags a 640 by 480
    // window to 800 by 600, the request becomes 800 by 600: sameSize is false but windowHasSize is
    // true, so the buffers follow and the window is not resized again.
    const bool requested = HasRequest(s);
    const int targetWidth = requested ? s.requestedWidth : d.backBufferWidth;
    const int targetHeight = requested ? s.requestedHeight : d.backBufferHeight;
    const bool sameSize = targetWidth == d.backBufferWidth && targetHeight == d.backBufferHeight;
    // Nothing to move when the window already has the size.
    const bool windowHasSize = sameSize || (!s.fullscreen && targetWidth == clientWidth && targetHeight == clientHeight);
    if (s.fullscreen) {
        Window_ApplyFullscreen(true);
        // Start from the current size, which stays in use if the call below writes nothing.
        int screenWidth = d.backBufferWidth, screenHeight = d.backBufferHeight;
        Window_PrimaryScreenSize(&screenWidth, &screenHeight);
        d.backBufferWidth = d.frameWidth = screenWidth;
        d.backBufferHeight = d.frameHeight = screenHeight;
        // In full screen the buffers take the screen's size, so a request changes only the
        // engine's window size.
        if (requested) s.engineWidth = targetWidth, s.engineHeight = targetHeight;
        if (!windowHasSize) Log("Resizing fullscreen window...\n");
    } else {
        if (leaving) Window_ApplyFullscreen(false);
        if (requested) {
            d.backBufferWidth = s.engineWidth = targetWidth;
            d.backBufferHeight = s.engineHeight = targetHeight;
            if (!sameSize) d.frameWidth = targetWidth, d.frameHeight = targetHeight;
            if (!windowHasSize) {
                Log("Resizing window...\n");
                Window_ResizeClient(targetWidth, targetHeight, true);
            }
        }
    }
    // The window reports the changes later, as events: they are the reset's own.
    Window_DiscardSizeEvents();
    // Lowered only after the window changes are made and their size events dropped.
    g_WindowSources.resettingDisplay = false;
    FrameTexture_Recreate(d.frameWidth, d.frameHeight);
    Graphics_SetScreenSize(d.backBufferWidth, d.backBufferHeight);
    Gpu_PublishDeviceInfo();
    Graphics_Clear(0, 1.0f, 0);
    // Cleared last; a request left here would be applied again by the next reset.
    s.requestedWidth = s.requestedHeight = 0;
}

bool Display_ApplyWindowModeChecked() {
    Display_ApplyWindowMode();
    return true;
}

bool Display_Reset() {
    if (g_hooks.freeSurfaceTextures) g_hooks.freeSurfaceTextures();
    Display_ApplyWindowModeChecked();
    Graphics_Clear(0, 1.0f, 0);
    // A missing hook counts as false and leads to the plain render-state reset.
    if (g_hooks.versionTwoMode && g_hooks.versionTwoMode()) {
        if (GR_HasDevice()) GPU_State().FlushAll();
    } else {
        Graphics_ResetRenderState();
    }
    return true;
}

void Window_ApplyRequestedSize() {
    const MainWindowState& s = Window_State();
    // The request is left in place, because the reset at the end of the countdown still needs it.
    if (s.fullscreen || !HasRequest(s) || !Window_Exists()) return;
    const int width = s.requestedWidth, height = s.requestedHeight;
    Window_ResizeClient(width, height, false);
    Graphics_SetScreenSize(width, height);
}

void Display_StepReset() { Window_ApplyRequestedSize(); }

// A countdown of 10 gives nine passes that only step (10 down to 2) and a reset on the tenth; 0
// means idle.
void Display_TickResetCountdown() {
    int& countdown = Window_State().resetCountdown;
    if (countdown > 1) {
        Display_StepReset();
        --countdown;
    } else if (countdown == 1) {
        Display_Reset();
        countdown = 0;
    }
}
