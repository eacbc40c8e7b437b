/*
 * Draws part of one texture over the current target as a quad, between saving and restoring the
 * matrices. The two flushes keep earlier vertices, this quad and later drawing each under their
 * own matrices.
 */
#include "engine/gpu/surface_copy.h"

#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/textured_quads.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/viewport.h"

void Surface_CopyRect(GRTexture* destination, int x, int y, GRTexture* source, int sourceX, int sourceY, int w,
                      int h) {
    // The source's size divides the texture coordinates below, so it must not be zero.
    if (!destination || !source || source->width <= 0 || source->height <= 0) return;
    VertexBatch_Flush();
    float slots[kMatrixSlotCount][16];
    for (int i = 0; i < kMatrixSlotCount; ++i) Matrix_Get(i, slots[i]);
    Graphics_SetOrthoView(0.0f, 0.0f, static_cast<float>(destination->width), static_cast<float>(destination->height),
                          0.0f);
    const float sw = static_cast<float>(source->width), sh = static_cast<float>(source->height);
    const float l = static_cast<float>(x), t = static_cast<float>(y);
    const float r = static_cast<float>(x + w), b = static_cast<float>(y + h);
    // Texture coordinates are fractions of the source: for a 256-wide source, sourceX 64 and w 32
    // give 0.25 to 0.375.
    Texture_DrawCorners(source, l, t, r, t, r, b, l, b, sourceX / sw, sourceY / sh, (sourceX + w) / sw,
                        (sourceY + h) / sh, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu);
    // The quad must be drawn before the old matrices return.
    VertexBatch_Flush();
    Matrix_SetAll(slots[kMatrixWorld], slots[kMatrixView], slots[kMatrixProjection]);
    Graphics_InvalidateViewBounds();
    const GpuViewport& v = GR_Viewport();
    if (v.set) GR_SetViewportScissor(v.x, v.y, v.width, v.height);
}
