/*
 * Tracks screen size, viewport and 2D view in one shared record and derives the view and
 * projection matrices from the view area. Resizing the screen also resets the viewport and view
 * area. Setting a view area stores it, computes the culling rectangle, installs the matrices and
 * marks the view bounds stale, and the bounds are rebuilt from that rectangle and the world matrix
 * only when next requested. Queued vertices are flushed before the viewport changes, so they are
 * drawn under the viewport they were queued for.
 */
#include "engine/gpu/screen_geometry.h"

#include <algorithm>
#include <climits>
#include <cmath>

#include "engine/base/memory_manager.h"
#include "engine/core/number_conversion.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/matrices.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/texture_read_back.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/viewport.h"

namespace {

// Bounds start stale, so the zero bounds here are not returned before a first computation.
struct Geometry {
    int screenWidth = 0, screenHeight = 0;
    ScreenViewport viewport;
    ViewArea area;
    ViewRect rect;
    ViewBounds bounds;
    bool boundsStale = true;
};
Geometry g_geometry;

constexpr double kPi = 3.14159265358979323846;

int ClampToFrameWidth(int width) { return std::min(width, GR_Display().frameWidth); }
int ClampToFrameHeight(int height) { return std::min(height, GR_Display().frameHeight); }

} // namespace

void Graphics_InitScreenGeometry(int width, int height) {
    g_geometry.screenWidth = ClampToFrameWidth(width);
    g_geometry.screenHeight = ClampToFrameHeight(height);
    if (!GR_HasDevice()) return;
    const DisplayState& d = GR_Display();
    g_geometry.viewport = {0, 0, d.backBufferWidth, d.backBufferHeight};
}

void Graphics_SetScreenSize(int width, int height) {
    width = ClampToFrameWidth(width);
    height = ClampToFrameHeight(height);
    // The comparison uses the clamped sizes, so with a frame 2048 wide, asking for width 3000
    // twice does nothing the second time if the height is also unchanged.
    if (width == g_geometry.screenWidth && height == g_geometry.screenHeight) return;
    g_geometry.screenWidth = width;
    g_geometry.screenHeight = height;
    if (GR_HasDevice()) {
        VertexBatch_Flush();
        g_geometry.viewport = {0, 0, width, height};
        GR_SetViewportScissor(0, 0, width, height);
    }
    // Runs without a device too, so the view area follows the screen size even when no viewport
    // can be set.
    Graphics_SetViewArea(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f);
}

int Graphics_GetScreenWidth() { return g_geometry.screenWidth; }
int Graphics_GetScreenHeight() { return g_geometry.screenHeight; }

void Graphics_SetViewport(int x, int y, int width, int height) {
    if (!GR_HasDevice()) return;
    VertexBatch_Flush();
    g_geometry.viewport = {x, y, width, height};
    GR_SetViewportScissor(x, y, width, height);
}

const ScreenViewport& Graphics_GetViewport() { return g_geometry.viewport; }

uint32_t Graphics_ReadPixel(int x, int y) {
    uint32_t* p = Screen_ReadPixels(x, y, 1, 1);
    if (!p) return 0;
    // The pixel is copied out first because the returned buffer belongs to this function and is
    // freed next.
    const uint32_t pixel = *p;
    MemoryManager_Free(p);
    return pixel;
}

int Graphics_GetFrameTextureWidth() { return GR_Display().frameWidth; }
int Graphics_GetFrameTextureHeight() { return GR_Display().frameHeight; }

void Graphics_SetViewArea(float x, float y, float w, float h, float a) {
    g_geometry.area = {x, y, w, h, a};
    Graphics_SetViewClipBounds(x, y, w, h, a);
    const float cx = x + w * 0.5f, cy = y + h * 0.5f;
    const double radians = static_cast<double>(a) * kPi / 180.0;
    // The up vector turns against the angle: 0 degrees gives (0, 1, 0) and 90 degrees gives (-1,
    // 0, 0), within rounding.
    const float up[3] = {static_cast<float>(std::sin(-radians)), static_cast<float>(std::cos(-radians)), 0.0f};
    const float at[3] = {cx, cy, 0.0f};
    float view[16], projection[16];
    const bool depthSwitch = GPU_DepthTestSwitch();
    if (depthSwitch && GPU_GetDepthView()) {
        // The eye stands w in front of the z = 0 plane. A window 1 wide at distance 1 grows to w
        // wide at distance w, so the view area fills the view at z = 0.
        const float eye[3] = {cx, cy, -w};
        Matrix_BuildLookAt(view, eye, at, up);
        Matrix_BuildPerspective(projection, 1.0f, (h / w) * kRenderTargetVerticalSign, 1.0f, 32000.0f);
    } else {
        // A distance of 16000 puts z = 0 near the middle of the 1 to 32000 depth range, leaving
        // room for depths from about -15999 to 16000.
        const float eye[3] = {cx, cy, -16000.0f};
        Matrix_BuildLookAt(view, eye, at, up);
        const float height = h * kRenderTargetVerticalSign;
        Matrix_BuildOrtho(projection, w, depthSwitch ? height : -height, 1.0f, 32000.0f);
    }
    Matrix_SetAll(nullptr, view, projection);
    // Must follow the clip rectangle and the matrices, so the next bounds request starts from the
    // new values.
    Graphics_InvalidateViewBounds();
}

const ViewArea& Graphics_GetViewArea() { return g_geometry.area; }

// Leaves the clip rectangle alone as well, so view bounds computed afterwards still come from the
// last rectangle set.
void Graphics_SetOrthoView(float x, float y, float w, float h, float angle) {
    const float a = angle * -3.1415927f / 180.0f;
    const float up[3] = {static_cast<float>(std::sin(static_cast<double>(a))),
                         static_cast<float>(std::cos(static_cast<double>(a))), 0.0f};
    const float eye[3] = {x + w * 0.5f, y + h * 0.5f, -16000.0f};
    const float at[3] = {eye[0], eye[1], 0.0f};
    float view[16], projection[16];
    Matrix_BuildLookAt(view, eye, at, up);
    Matrix_Set(kMatrixView, view);
    Graphics_InvalidateViewBounds();
    Matrix_BuildOrtho(projection, w, -(kRenderTargetVerticalSign * h), 1.0f, 32000.0f);
    Matrix_Set(kMatrixProjection, projection);
    Graphics_InvalidateViewBounds();
}

// Changes only the rectangle and does not mark the view bounds stale; Graphics_SetViewArea does
// that after calling it.
void Graphics_SetViewClipBounds(float x, float y, float w, float h, float a) {
    // A view from a script's matrix may hold NaN or huge values: their bounds read INT32_MIN.
    ViewRect& r = g_geometry.rect;
    if (std::fabs(a) < 0.001f) {
        // Widening before truncation keeps partly covered units inside: x = 10.5 and w = 100 give
        // left 9 and right 111.
        r.left = Real_TruncateToInt32(x - 0.999f);
        r.top = Real_TruncateToInt32(y - 0.999f);
        r.right = Real_TruncateToInt32(x + w + 0.999f);
        r.bottom = Real_TruncateToInt32(y + h + 0.999f);
        return;
    }
    const float radians = a * 0.017453292f;
    const float c = std::fabs(std::cos(radians)), s = std::fabs(std::sin(radians));
    // Absolute sine and cosine make the box size right in every quadrant. A 100 x 50 area turned
    // 90 degrees needs a box of about 50 x 100, so with x = 0 the sides lie near 25 and 75.
    const float boxW = c * w + s * h, boxH = s * w + c * h;
    r.left = Real_TruncateToInt32(x + (w - boxW) / 2.0f);
    r.right = Real_TruncateToInt32(x + (w + boxW) / 2.0f);
    r.top = Real_TruncateToInt32(y + (h - boxH) / 2.0f);
    r.bottom = Real_TruncateToInt32(y + (h + boxH) / 2.0f);
}

const ViewRect& Graphics_GetViewRect() { return g_geometry.rect; }

void Graphics_InvalidateViewBounds() { g_geometry.boundsStale = true; }

const ViewBounds& Graphics_UpdateViewBounds() {
    if (!g_geometry.boundsStale) return g_geometry.bounds;
    float m[16];
    Matrix_Get(kMatrixWorld, m);
    Matrix_Invert(m); // a singular matrix stays as it is
    const ViewRect& r = g_geometry.rect;
    const float corners[4][2] = {{static_cast<float>(r.left), static_cast<float>(r.top)},
                                 {static_cast<float>(r.right), static_cast<float>(r.top)},
                                 {static_cast<float>(r.right), static_cast<float>(r.bottom)},
                                 {static_cast<float>(r.left), static_cast<float>(r.bottom)}};
    // The extremes start reversed so that the first corner replaces them. Four corners are needed
    // because a rotated world matrix can put the minimum or maximum at any of them.
    ViewBounds b{INT_MAX, INT_MAX, INT_MIN, INT_MIN};
    for (const auto& p : corners) {
        // Corners are row vectors with z = 0, so the third matrix row drops out and the offsets
        // are m[12] and m[13]. For a world that doubles x and adds 10, the edges 0 and 100 map
        // back to -5 and 45.
        const int x = Real_TruncateToInt32(p[0] * m[0] + p[1] * m[4] + m[12]);
        const int y = Real_TruncateToInt32(p[0] * m[1] + p[1] * m[5] + m[13]);
        b.minX = std::min(b.minX, x), b.maxX = std::max(b.maxX, x);
        b.minY = std::min(b.minY, y), b.maxY = std::max(b.maxY, y);
    }
    g_geometry.bounds = b;
    g_geometry.boundsStale = false;
    return g_geometry.bounds;
}

// The fresh record is stale again, so old bounds are not reused.
void Graphics_ResetScreenGeometry() { g_geometry = Geometry(); }
