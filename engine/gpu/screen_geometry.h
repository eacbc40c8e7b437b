// Screen geometry between the window and the drawing code: the screen size (the logical drawing size,
// never larger than the frame texture), the device viewport, and the current 2D view area with the two
// rectangles drawing code culls against: the view rectangle (room units) and the view bounds (the view
// rectangle taken back through the inverse of the world matrix, recomputed on demand).
//
// Main thread only.
#pragma once

#include <cstdint>

// The vertical sign of render targets in this back end (the camera code reads it too).
inline constexpr int kRenderTargetVerticalSign = 1;

struct ScreenViewport {
    int x = 0, y = 0, width = 0, height = 0;
};

struct ViewArea {
    float x = 0.0f, y = 0.0f, width = 0.0f, height = 0.0f, angle = 0.0f; // angle in degrees
};

struct ViewRect {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool operator==(const ViewRect&) const = default;
};

struct ViewBounds {
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    bool operator==(const ViewBounds&) const = default;
};

// Start-up: the screen size becomes width x height (each at most the frame-texture size) and, with a
// device, the stored viewport the back buffer's whole area (the device start-up applies it).
void Graphics_InitScreenGeometry(int width, int height);

// Each clamped to at most the frame-texture size; nothing when both equal the current screen size.
// Otherwise the viewport (and its scissor) becomes (0, 0, width, height) when there is a device, and
// the view area (0, 0, width, height, 0).
void Graphics_SetScreenSize(int width, int height);
int Graphics_GetScreenWidth();
int Graphics_GetScreenHeight();
// Nothing without a device; otherwise stores the viewport and applies it with the same scissor.
void Graphics_SetViewport(int x, int y, int width, int height);
const ScreenViewport& Graphics_GetViewport();
// The pixel at (x, y) of the frame texture (bytes red, green, blue, alpha in memory order); 0 when it
// cannot be read.
uint32_t Graphics_ReadPixel(int x, int y);
int Graphics_GetFrameTextureWidth();
int Graphics_GetFrameTextureHeight();

// Stores the view area, sets the view rectangle from it, and sets view and projection (the world
// matrix stays): a perspective view from distance width when both the draw state's depth-test switch
// and the depth-view flag are on, else an orthographic one with y growing downward (upward when the
// switch is on but the flag off).
void Graphics_SetViewArea(float x, float y, float width, float height, float angle);
const ViewArea& Graphics_GetViewArea();
// The view rectangle: the area widened by 0.999 on each side when |angle| < 0.001, else the
// axis-aligned box of the area rotated about its centre; truncated toward zero.
void Graphics_SetViewClipBounds(float x, float y, float width, float height, float angle);
const ViewRect& Graphics_GetViewRect();
// An orthographic 2D view of the rectangle turned by angle degrees about its centre, y growing
// downward: sets the view and projection matrices (the view area is not changed).
void Graphics_SetOrthoView(float x, float y, float width, float height, float angle);
// Marks the view bounds stale; called after every world, view or projection change.
void Graphics_InvalidateViewBounds();
// Recomputes the view bounds when stale (a singular world matrix is used uninverted) and returns them.
const ViewBounds& Graphics_UpdateViewBounds();

// Forgets the screen size, viewport, view area and view rectangle (shutdown and tests).
void Graphics_ResetScreenGeometry();
