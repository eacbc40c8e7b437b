// Mapping between window pixels and room positions through the views drawn last frame.
//
// The draw pass records, for each view it draws, a mapping slot: where the view's port lies in the
// window (in pixels of the game's base size) and which room rectangle it shows. The conversions use
// those slots, the letterbox rectangle of the application surface and, in version-2 mode, the view's
// camera. Room, view visibility, mouse positions and cameras come from the window's sources
// (engine/platform/window_sources.h).
//
// Main thread only.
#pragma once

constexpr int kViewMappingSlots = 32;

struct ViewMapping {
    bool inUse = false;
    float viewX = 0, viewY = 0, viewWidth = 0, viewHeight = 0;
    float portX = 0, portY = 0, portWidth = 0, portHeight = 0;
    float angle = 0;
    int surface = -1;  // -1: the view draws to the window
    int cameraId = -1;
};

// What the conversions read of the window and the graphics state in one frame.
struct ViewFrame {
    int clientWidth = 0, clientHeight = 0;
    int baseWidth = 0, baseHeight = 0;
    int backBufferWidth = 0, backBufferHeight = 0;
    float scaleX = 1, scaleY = 1;
    bool keepAspect = false;
    bool autoDraw = true;
    bool version2 = false;
};

// The frame as the window, header and graphics state give it now.
ViewFrame Window_CurrentViewFrame();
// Test hook: while set, the conversions use this frame instead of the live one (null: live).
void Window_SetViewFrameForTest(const ViewFrame* frame);

// Start-up step: the application surface on and drawn automatically, every mapping slot unused.
void Window_InitViewMapping();
// Fills slot n and marks it in use (n outside 0..31 is ignored).
void Window_SetViewMapping(int n, float portX, float portY, float portWidth, float portHeight, float viewX,
                           float viewY, float viewWidth, float viewHeight, float angle, int surface, int cameraId);
// Marks slot n unused; its other fields keep their values (n outside 0..31 is ignored).
void Window_ClearViewMapping(int n);
const ViewMapping& Window_GetViewMapping(int n);
int Window_ViewMappingCount();

// The rectangle (left, top, right, bottom) of the back buffer that the application surface covers;
// the bars outside it are the letterbox.
struct SurfaceRect {
    int x1, y1, x2, y2;
};
SurfaceRect Window_GetAppSurfaceRect();

// Window point to room point through slot n. Nothing is written when n is out of range, the slot is
// unused, its port has no size, or the client area leaves no width or height beside the letterbox.
void Window_ToRoom(int n, int wx, int wy, int& rx, int& ry);
// Room point to window point through slot n: the point rounded, then (unless the slot is unused or
// its view has no size) converted into the port.
void Window_FromRoom(int n, double rx, double ry, int& wx, int& wy);
// Window point to room point through the visible views: the highest-numbered one that contains the
// point, else the lowest one tried; without a room or an eligible view the client area is scaled to
// the room.
void Window_ToRoomViaViews(int wx, int wy, int& rx, int& ry);
// The highest eligible view containing the window point, -1 for none.
int Window_ViewAtPoint(int wx, int wy);

// Mouse positions: device 0 through slot n; device d in the room (raw without a room, (0, 0) for a
// device above 9); device 0 in window pixels.
int Window_ViewMouseX(int n);
int Window_ViewMouseY(int n);
int Window_DeviceMouseX(int device);
int Window_DeviceMouseY(int device);
int Window_GetMouseX();
int Window_GetMouseY();
