/*
 * Draws the on-screen virtual keys as plain white triangles over the back buffer. The drawer, once
 * installed with the input code, asks for the key triangles, switches to a window-pixel projection
 * without depth test, queues the triangles in batches, and puts the graphics state back.
 */
#include "engine/app/virtual_key_overlay.h"

#include <vector>

#include "engine/app/view_mapping.h"
#include "engine/gpu/adapter_info.h"
#include "engine/gpu/gui_settings.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_formats.h"
#include "engine/input/virtual_keys.h"
#include "engine/render/primitives.h"
#include "engine/world/layer_draw_depth.h"

namespace {

constexpr int kTriangleList = 4;
constexpr uint32_t kOpaqueWhite = 0xFFFFFFFFu;
constexpr float kDepth = 0.5f;

} // namespace

void VirtualKeyOverlay_Install() {
    IO_SetVirtualKeyDrawer(VirtualKeyOverlay_Draw);
}

void VirtualKeyOverlay_Draw() {
    const float windowWidth = static_cast<float>(Gpu_BackBufferWidth());
    const float windowHeight = static_cast<float>(Gpu_BackBufferHeight());
    if (windowWidth <= 0 || windowHeight <= 0) return;
    const SurfaceRect area = Window_GetAppSurfaceRect();
    VirtualKeyView view;
    // A negative GUI size means none is set and the window's is used; 0 counts as a size.
    view.guiWidth = g_GuiSettings.guiWidth >= 0 ? static_cast<float>(g_GuiSettings.guiWidth) : windowWidth;
    view.guiHeight = g_GuiSettings.guiHeight >= 0 ? static_cast<float>(g_GuiSettings.guiHeight) : windowHeight;
    view.windowWidth = windowWidth;
    view.windowHeight = windowHeight;
    view.offsetX = static_cast<float>(area.x1);
    view.offsetY = static_cast<float>(area.y1);
    // With no buffer the call only gives the number of keys, which sizes the array for the second
    // call.
    const int32_t shown = IO_VirtualKeyTriangles(view, nullptr, 0);
    if (shown <= 0) return;
    // Two triangles of three corners with x and y make 12 floats per key.
    std::vector<float> corners(static_cast<size_t>(shown) * 12);
    IO_VirtualKeyTriangles(view, corners.data(), shown);

    // Window-pixel drawing, with the matrices and the depth test kept to put back.
    float saved[3][16];
    for (int slot = 0; slot < 3; ++slot) Matrix_Get(slot, saved[slot]);
    const bool zTest = Draw_GetZTestEnable();
    Draw_SetZTestEnable(false);
    static constexpr float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    Matrix_Set(kMatrixWorld, kIdentity);
    Graphics_SetOrthoView(0.0f, 0.0f, windowWidth, windowHeight, 0.0f);

    // Whole keys per request: a limit of 1000 vertices gives 166 keys, so 200 keys go out as 166
    // and 34. A limit below 6 skips the loop.
    const int perRequest = VertexBatch_MaxVertices() / 6;
    for (int32_t first = 0; first < shown && perRequest > 0; first += perRequest) {
        const int32_t keys = shown - first < perRequest ? shown - first : perRequest;
        void* room = VertexBatch_Alloc(kTriangleList, nullptr, kVertexFormatColoured, keys * 6);
        auto* v = static_cast<ColourVertex*>(room);
        // Leaves only the loop, so the state is still restored below.
        if (!v) break;
        for (int32_t k = 0; k < keys * 6; ++k) {
            const float* corner = &corners[static_cast<size_t>(first) * 12 + static_cast<size_t>(k) * 2];
            v[k] = ColourVertex{corner[0], corner[1], kDepth, kOpaqueWhite};
        }
    }
    // Queued triangles must be drawn before the saved matrices return, or they would be placed by
    // the wrong projection.
    VertexBatch_Flush();

    Matrix_SetAll(saved[kMatrixWorld], saved[kMatrixView], saved[kMatrixProjection]);
    Draw_SetZTestEnable(zTest);
}
