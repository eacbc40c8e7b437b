/*
 * Remembers the last rectangle and, when a back end with a device exists, applies it as both
 * viewport and scissor.
 */
#include "engine/gpu/viewport.h"

#include "engine/gpu/gpu_backend.h"

namespace {
GpuViewport g_viewport;
}

void GR_SetViewportScissor(int x, int y, int width, int height) {
    g_viewport = {x, y, width, height, true};
    GpuBackend* b = Gpu_Backend();
    if (!b || !b->HasDevice()) return;
    b->SetViewport(x, y, width, height);
    b->SetScissor(x, y, width, height);
}

const GpuViewport& GR_Viewport() { return g_viewport; }

void GR_ForgetViewport() { g_viewport = GpuViewport(); }
