#include "engine/gpu/graphics_clear.h"

#include "engine/gpu/gpu_backend.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/viewport.h"

namespace {
int g_clears = 0;
}

void Graphics_Clear(uint32_t colour, float depth, int /*stencil*/, int flags) {
    if (!GR_HasDevice() || (flags & (kClearColour | kClearDepth)) == 0) return;
    VertexBatch_Flush();
    GpuBackend* b = Gpu_Backend();
    GRTexture* first = RenderTarget_Colour(0);
    for (int i = 0; i < 4; ++i)
        if (GRTexture* t = RenderTarget_Colour(i)) GRTexture_EnsureGPU(t, -1);
    // The back buffer always has a depth buffer; a texture target only when it was made with one.
    const bool hasDepth = first ? RenderTarget_Depth() != nullptr : true;
    const int width = first ? first->width : b->BackBufferWidth();
    const int height = first ? first->height : b->BackBufferHeight();
    const float rgba[4] = {(colour & 0xFF) / 255.0f, ((colour >> 8) & 0xFF) / 255.0f,
                           ((colour >> 16) & 0xFF) / 255.0f, ((colour >> 24) & 0xFF) / 255.0f};
    const bool clearColour = (flags & kClearColour) != 0;
    const bool clearDepth = (flags & kClearDepth) != 0 && hasDepth;
    const GpuViewport& v = GR_Viewport();
    if (!v.set || v == GpuViewport{0, 0, width, height, true}) {
        b->Clear(clearColour, rgba, clearDepth, 1.0f, clearDepth, 0);
    } else {
        // Only the viewport: a whole-target clear would also wipe what other views drew around it.
        b->ClearRect(v.x, v.y, v.width, v.height, clearColour, rgba, clearDepth, depth);
    }
    ++g_clears;
    VertexBatch_NoteClear();
}

void Graphics_ClearAll(uint32_t colour) {
    VertexBatch_Flush();
    Graphics_Clear(colour, 1.0f, 0, kClearColour | kClearDepth);
}

int Graphics_ClearCount() { return g_clears; }
