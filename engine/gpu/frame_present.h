// The frame's scene and its presentation.
//
// Each main-loop pass opens a scene (Graphics_StartFrame: the frame texture becomes colour target 0)
// and closes it (Graphics_EndFrame): the pending drawing is flushed, then the frame texture is drawn
// onto the window's back buffer as one upright quad and the window is swapped
// (SDL_GL_SwapWindow with the swap interval the pacing chose, frame_pacer.h), and the display's
// refresh rate is read again. A frame that is not to be shown only runs the pacing wait.
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/gpu/vertex_batch.h"

struct GRTexture;

// False without a device; otherwise opens the scene and returns true.
bool Graphics_StartFrame();
// False without a device; otherwise closes the scene and, with present, presents the frame (else only
// runs the pacing wait); returns true.
bool Graphics_EndFrame(bool present);

// When no scene is open: white texture on all eight stages, the frame texture as colour target 0, the
// scene marked open and the debug overlay's frame started. Nothing while one is open or without a
// device.
void GR_BeginScene();
// When a scene is open: the debug overlay is drawn, the vertex batch is flushed and ends its frame; the
// scene is closed.
void GR_EndScene();
// Shows the window (first frame only), draws the frame texture onto the back buffer, presents, reads
// the refresh rate.
bool GR_PresentFrame();
// The first time only: shows the window 10 times (once when borderless), pumping its messages after
// each; true when it did.
bool GR_ShowWindowOnce();
// The frame texture onto the whole back buffer, with matrices, render states, viewport and render
// targets put back afterwards.
void GR_BlitScreenTexture();
// Pacing and the swap; nothing is presented while a display reset is due this frame.
void GR_Present();

// The vertex batch's part in presentation: room for the blit's vertices (primitive type, texture,
// vertex format id, count), the flush, and the end of the batch's frame. They are the batch's own
// functions unless a test installs others; FrameBatchHooks{} puts the batch's back.
struct FrameBatchHooks {
    void* (*alloc)(int primitiveType, GRTexture* texture, int formatId, int count) = VertexBatch_Alloc;
    void (*flush)() = VertexBatch_Flush;
    void (*endFrame)() = VertexBatch_EndFrame;
};
void Graphics_SetFrameBatchHooks(const FrameBatchHooks& hooks);

// One vertex of the built-in 24-byte format, as the blit writes them.
struct FrameBlitVertex {
    float u, v;
    uint32_t colour;
    float x, y, z;
};
static_assert(sizeof(FrameBlitVertex) == 24);
