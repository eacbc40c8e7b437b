/*
 * Queues the splash picture as one quad in the vertex batch, after replacing the projection
 * matrix, which is not put back. The batch is not flushed here.
 */
#include "engine/gpu/splash_quad.h"

#include "engine/gpu/matrices.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/textured_quads.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_formats.h"

namespace {

constexpr int kTriangleFan = 6;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr float kDepth = 1.0f;

} // namespace

void Graphics_DrawSplashQuad(GRTexture* texture, float x0, float y0, float x1, float y1, float windowWidth,
                             float windowHeight) {
    if (!texture) return;
    float projection[16];
    // The negative height turns the y axis to point down.
    Matrix_BuildOrtho(projection, windowWidth, -windowHeight, 1.0f, 32000.0f);
    Matrix_Set(kMatrixProjection, projection);
    auto* v = static_cast<QuadVertex*>(VertexBatch_Alloc(kTriangleFan, texture, kVertexFormatTextured, 4));
    if (!v) return;
    // Corners run around the rectangle, so the fan's triangles 0-1-2 and 0-2-3 cover it without
    // overlap.
    v[0] = {0.0f, 0.0f, kOpaqueWhite, x0, y0, kDepth};
    v[1] = {1.0f, 0.0f, kOpaqueWhite, x1, y0, kDepth};
    v[2] = {1.0f, 1.0f, kOpaqueWhite, x1, y1, kDepth};
    v[3] = {0.0f, 1.0f, kOpaqueWhite, x0, y1, kDepth};
}
