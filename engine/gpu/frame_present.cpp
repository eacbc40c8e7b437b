/*
 * Opens a frame on the frame texture, closes it, copies that texture to the window's back buffer
 * and hands the result to the back end. Graphics_StartFrame and Graphics_EndFrame drive the rest:
 * GR_EndScene flushes batched vertices before GR_PresentFrame makes the copy, so late drawing
 * still reaches the window. The frame pacer's sceneOpen flag pairs begin with end and makes
 * repeated calls harmless. Vertices travel through the hooks in g_batch, which must be set for the
 * copy to draw anything.
 */
#include "engine/gpu/frame_present.h"

#include <SDL.h>

#include "engine/core/profiler.h"
#include "engine/gpu/debug_overlay.h"
#include "engine/gpu/frame_pacer.h"
#include "engine/gpu/frame_passes.h"
#include "engine/gpu/gpu_backend.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/render_state.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_formats.h"
#include "engine/gpu/viewport.h"
#include "engine/platform/main_window.h"
#include "engine/platform/matrix_identity.h"
#include "engine/platform/window_messages.h"

namespace {

FrameBatchHooks g_batch;

constexpr int kTriangleStrip = 5;

// True only while the countdown stands at exactly 1; at 2 or 0 it is false.
bool ResetDue() { return Window_State().resetCountdown == 1; }

void FlushBatch() {
    if (g_batch.flush) g_batch.flush();
}

// The display's refresh rate as SDL reports it. SDL offers no compositor timing; the rate of the
// display's current mode, which is the rate the desktop runs at, stands in for it.
RefreshReadings ReadRefresh() {
    RefreshReadings r;
    SDL_Window* window = Window_Handle();
    if (!window) return r;
    r.monitor = SDL_GetWindowDisplayIndex(window);
    SDL_DisplayMode mode{};
    // SDL gives a negative index on failure and a rate of 0 when it is unspecified; either way the
    // readings keep their defaults.
    if (r.monitor >= 0 && SDL_GetCurrentDisplayMode(r.monitor, &mode) == 0 && mode.refresh_rate > 0) {
        r.monitorRate = mode.refresh_rate;
        r.compositorKnown = true;
        r.compositorRate = static_cast<float>(mode.refresh_rate);
    }
    return r;
}

} // namespace

// Replaces the whole set; a hook left null is skipped where it would be called.
void Graphics_SetFrameBatchHooks(const FrameBatchHooks& hooks) { g_batch = hooks; }

bool Graphics_StartFrame() {
    if (!GR_HasDevice()) return false;
    const ProfileScope profile(kProfileStage, kProfileStartFrameStage);
    GR_BeginScene();
    return true;
}

bool Graphics_EndFrame(bool present) {
    if (!GR_HasDevice()) return false;
    const ProfileScope profile(kProfileStage, kProfileEndFrameStage);
    FramePacer& p = FramePacer_State();
    GR_EndScene();
    if (present) {
        const int64_t t0 = FramePacer_Now();
        GR_PresentFrame();
        // The vsync wait is taken out: 9 units elapsed with 6 spent waiting give 3.
        p.presentTime = FramePacer_Now() - t0 - p.vsyncWaitTime;
    } else {
        GR_VsyncWait(ResetDue());
        p.presentTime = 0;
    }
    return true;
}

void GR_BeginScene() {
    FramePacer& p = FramePacer_State();
    if (p.sceneOpen || !GR_HasDevice()) return;
    Texture_ResetStages();
    RenderTarget_Set(0, Texture_Frame());
    p.sceneOpen = 1;
    Overlay_StartFrame();
}

void GR_EndScene() {
    FramePacer& p = FramePacer_State();
    if (!p.sceneOpen) return;
    Overlay_Draw();
    if (GR_HasDevice()) {
        FlushBatch();
        if (g_batch.endFrame) g_batch.endFrame();
    }
    // Cleared even when the device is gone, otherwise the next GR_BeginScene would return early.
    p.sceneOpen = 0;
}

bool GR_PresentFrame() {
    GR_ShowWindowOnce();
    GR_BlitScreenTexture();
    GR_Present();
    FramePacer_UpdateRefreshRate(ReadRefresh());
    return true;
}

bool GR_ShowWindowOnce() {
    FramePacer& p = FramePacer_State();
    if (p.windowShown) return false;
    // Messages are pumped after each show, and the window handle is fetched afresh every round.
    const int repeats = Window_State().style == WindowStyle::Borderless ? 1 : 10;
    for (int i = 0; i < repeats; ++i) {
        if (SDL_Window* window = Window_Handle()) SDL_ShowWindow(window);
        ProcessMessages();
    }
    p.windowShown = true;
    return true;
}

void GR_BlitScreenTexture() {
    GpuBackend* backend = Gpu_Backend();
    // The back buffer becomes the target (on a level of its own; none left: nothing is drawn).
    if (!backend || !RenderTarget_PushLevel()) return;
    for (int i = 0; i < 4; ++i) RenderTarget_Set(i, nullptr);

    static const int kSlots[3] = {kMatrixWorld, kMatrixView, kMatrixProjection};
    float saved[3][16];
    float identity[16];
    Matrix_Identity(identity);
    // With identity matrices the strip's corners reach clip space unchanged.
    for (int i = 0; i < 3; ++i) {
        Matrix_Get(kSlots[i], saved[i]);
        Matrix_Set(kSlots[i], identity);
    }

    StateManager_SetRenderState(12, 0); // blending off, kept off by the save
    StateManager_Save();
    StateManager_SetRenderState(24, 15); // colour write mask: all
    StateManager_SetRenderState(5, 0);   // alpha test off
    StateManager_SetRenderState(8, 0);   // cull none
    StateManager_SetRenderState(1, 0);   // depth test off

    GR_SetViewportScissor(0, 0, backend->BackBufferWidth(), backend->BackBufferHeight());

    // A strip over clip space, the texture's top row at the top of the window.
    static const FrameBlitVertex kQuad[4] = {{0, 1, 0xFFFFFFFF, -1, -1, 0},
                                             {0, 0, 0xFFFFFFFF, -1, 1, 0},
                                             {1, 1, 0xFFFFFFFF, 1, -1, 0},
                                             {1, 0, 0xFFFFFFFF, 1, 1, 0}};
    GRTexture* frame = Texture_Frame();
    // The batch is flushed before the closing marker, so the strip's draw falls between the two
    // and under the state set above, not the restored one.
    FramePasses_BeginFrameBlit(frame ? frame->gpu : 0);
    if (g_batch.alloc) {
        if (void* room = g_batch.alloc(kTriangleStrip, frame, kVertexFormatTextured, 4)) {
            auto* v = static_cast<FrameBlitVertex*>(room);
            for (int i = 0; i < 4; ++i) v[i] = kQuad[i];
        }
    }
    FlushBatch();
    FramePasses_EndFrameBlit();

    for (int i = 0; i < 3; ++i) Matrix_Set(kSlots[i], saved[i]);
    StateManager_RestoreSaved();
    // Must follow the restore, which brings blending back as 0, the value set just before the
    // save.
    StateManager_SetRenderState(12, 1);

    GR_SetViewportScissor(0, 0, GR_Display().backBufferWidth, GR_Display().backBufferHeight);
    RenderTarget_PopLevel();
}

void GR_Present() {
    const int interval = GR_PresentInterval(ResetDue(), GR_Display().vsync);
    // A negative interval skips the present; calls held by a FramePassBackend then stay held until
    // a later present or until something needs their results.
    if (interval < 0) return;
    if (GpuBackend* backend = Gpu_Backend()) backend->Present(interval);
}
