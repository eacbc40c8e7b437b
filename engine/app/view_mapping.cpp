/*
 * Converts points between the window and the room using a table of slots, one per drawn view. A
 * window point first loses the letterbox offset and is scaled to base-size pixels, then the slot's
 * port position is taken off, and the rest is mapped through the view rectangle or, in version-2
 * mode, the camera's matrix. Lookups across views try the slots from the highest down. Slots have
 * to be filled before they can convert anything, and g_Count follows their inUse flags.
 */
#include "engine/app/view_mapping.h"

#include <cmath>

#include "engine/app/game_file_header.h"
#include "engine/platform/main_window.h"
#include "engine/platform/window_geometry.h"
#include "engine/platform/window_sources.h"

namespace {

ViewMapping g_Slots[kViewMappingSlots];
// Equals the number of slots with inUse set; code that changes a flag must keep the two in step.
int g_Count = 0;
// Only the pointer is kept, so the frame must outlive its use here.
const ViewFrame* g_TestFrame = nullptr;

bool SlotIndexValid(int n) {
    return n >= 0 && n < kViewMappingSlots;
}

SurfaceRect AppSurfaceRect(const ViewFrame& f) {
    const int w = f.backBufferWidth;
    const int h = f.backBufferHeight;
    // Without a wanted aspect, automatic drawing or a base size, the surface covers the whole back
    // buffer. The size test also guards the divisions below.
    if (!f.keepAspect || !f.autoDraw || f.baseWidth <= 0 || f.baseHeight <= 0) return {0, 0, w, h};
    const float r = static_cast<float>(f.baseWidth) / static_cast<float>(f.baseHeight);
    // Too tall for the base shape: bars go above and below. Base 320x180 in 1280x1024 gives a
    // height of 720 and y1 = (1024 - 720) / 2 = 152, so the rectangle is {0, 152, 1280, 872}.
    if (static_cast<float>(h) > static_cast<float>(w) / r) {
        const float hh = static_cast<float>(f.baseHeight) / static_cast<float>(f.baseWidth) * static_cast<float>(w);
        const int y1 = static_cast<int>((static_cast<float>(h) - hh) * 0.5f);
        return {0, y1, w, static_cast<int>(static_cast<float>(y1) + hh)};
    }
    // Otherwise the height is filled and any bars go left and right. Base 400x200 in 1000x400
    // gives a width of 800 and x1 = 100, so the rectangle is {100, 0, 900, 400}.
    const float ww = static_cast<float>(h) * r;
    const int x1 = static_cast<int>((static_cast<float>(w) - ww) * 0.5f);
    return {x1, 0, static_cast<int>(static_cast<float>(x1) + ww), h};
}

// The window point in pixels of the game's base size, measured from the application surface's
// top-left corner (before the port position is taken off). False when the client area leaves no room
// beside the letterbox.
bool BasePoint(const ViewFrame& f, int wx, int wy, int& bx, int& by) {
    const SurfaceRect rect = AppSurfaceRect(f);
    // The bars on both sides are equally wide, so the near offset is taken off twice.
    const int spanX = f.clientWidth - 2 * rect.x1;
    const int spanY = f.clientHeight - 2 * rect.y1;
    if (spanX == 0 || spanY == 0 || f.scaleX == 0 || f.scaleY == 0) return false;
    // With base 320x180, a 1280x1024 client and y1 = 152, the point (640, 512) becomes (160, 90)
    // at scale 1. A point in a bar still converts, to a value outside the base size.
    bx = static_cast<int>(static_cast<float>(wx - rect.x1) * static_cast<float>(f.baseWidth) /
                          static_cast<float>(spanX) / f.scaleX);
    by = static_cast<int>(static_cast<float>(wy - rect.y1) * static_cast<float>(f.baseHeight) /
                          static_cast<float>(spanY) / f.scaleY);
    return true;
}

const WindowCamera* FindCamera(int id) {
    return g_WindowSources.findCamera ? g_WindowSources.findCamera(id) : nullptr;
}

bool ToRoom(const ViewFrame& f, int n, int wx, int wy, int& rx, int& ry) {
    if (!SlotIndexValid(n)) return false;
    const ViewMapping& s = g_Slots[n];
    // Returning before any write keeps the caller's rx and ry, which Window_ViewMouseX and
    // Window_ViewMouseY count on. The size test also guards the divisions by the port size.
    if (!s.inUse || s.portWidth == 0 || s.portHeight == 0) return false;
    int bx = 0, by = 0;
    if (!BasePoint(f, wx, wy, bx, by)) return false;
    const int px = bx - static_cast<int>(s.portX);
    const int py = by - static_cast<int>(s.portY);
    // Written ahead of the camera lookup, so a missing camera leaves the position relative to the
    // port as the answer.
    rx = px;
    ry = py;

    if (f.version2) {
        const WindowCamera* camera = FindCamera(s.cameraId);
        if (!camera) return true;
        // Maps the port to -1..1, as the inverse matrix expects: in a port 320 wide, pixel 160
        // becomes 0.
        const float nx = static_cast<float>(px) / s.portWidth * 2.0f - 1.0f;
        const float ny = static_cast<float>(py) / s.portHeight * 2.0f - 1.0f;
        const float* m = camera->inverseViewProjection;
        rx = static_cast<int>(m[0] * nx + m[4] * ny + m[12] + 0.5f);
        ry = static_cast<int>(m[1] * nx + m[5] * ny + m[13] + 0.5f);
        return true;
    }

    // Scales port pixels to room units: a view 640 wide in a port 320 wide turns pixel 100 into
    // 200.
    const double dx = static_cast<double>(px) * s.viewWidth / s.portWidth;
    const double dy = static_cast<double>(py) * s.viewHeight / s.portHeight;
    if (std::fabs(s.angle) < 0.0001f) {
        rx = static_cast<int>(std::lrint(s.viewX + dx));
        ry = static_cast<int>(std::lrint(s.viewY + dy));
        return true;
    }
    // The turn is about the view's centre, with the angle negated. For a 200x100 view at (0, 0)
    // turned by 90, the scaled point (150, 50) lies (50, 0) from the centre and lands on (100,
    // 100).
    const double theta = static_cast<double>(s.angle) * -M_PI / 180.0;
    const double hx = s.viewWidth / 2.0;
    const double hy = s.viewHeight / 2.0;
    const double ex = dx - hx;
    const double ey = dy - hy;
    rx = static_cast<int>(std::lrint(s.viewX + hx + std::cos(theta) * ex + std::sin(theta) * ey));
    ry = static_cast<int>(std::lrint(s.viewY + hy - std::sin(theta) * ex + std::cos(theta) * ey));
    return true;
}

bool Eligible(int k) {
    // The limit must be tested before the visibility array is read; slots above 7 never qualify,
    // though the table has 32.
    if (k > 7 || !g_Slots[k].inUse) return false;
    return g_WindowSources.roomViewVisible[k] && g_Slots[k].surface == -1;
}

bool AnyEligible() {
    if (!g_WindowSources.roomCurrent) return false;
    for (int k = 0; k < kWindowRoomViews; ++k) {
        if (Eligible(k)) return true;
    }
    return false;
}

// Whether slot k's view contains the window point, converting it into (rx, ry) on the way.
bool ViewContains(const ViewFrame& f, int k, int wx, int wy, int& rx, int& ry) {
    const ViewMapping& s = g_Slots[k];
    const bool converted = ToRoom(f, k, wx, wy, rx, ry);
    if (f.version2) {
        int bx = 0, by = 0;
        if (!converted || !BasePoint(f, wx, wy, bx, by)) return false;
        // In this mode the test is made in base-size pixels against the port, not in the room.
        return bx >= s.portX && bx < s.portX + s.portWidth && by >= s.portY && by < s.portY + s.portHeight;
    }
    if (!converted) return false;
    // The far edges are excluded, so of two views side by side only one claims the shared edge.
    return rx >= s.viewX && rx < s.viewX + s.viewWidth && ry >= s.viewY && ry < s.viewY + s.viewHeight;
}

} // namespace

ViewFrame Window_CurrentViewFrame() {
    if (g_TestFrame) return *g_TestFrame;
    const MainWindowState& state = Window_State();
    ViewFrame f;
    // Without a window the client size stays 0.
    if (Window_Exists()) {
        f.clientWidth = Window_GetClientWidth();
        f.clientHeight = Window_GetClientHeight();
    }
    f.baseWidth = state.defaultWidth;
    f.baseHeight = state.defaultHeight;
    f.backBufferWidth = g_WindowSources.backBufferWidth;
    f.backBufferHeight = g_WindowSources.backBufferHeight;
    f.scaleX = g_WindowSources.appSurfaceScaleX;
    f.scaleY = g_WindowSources.appSurfaceScaleY;
    f.keepAspect = (g_WindowSources.infoFlags & kWindowFlagKeepAspect) != 0;
    f.autoDraw = g_WindowSources.appSurfaceAutoDraw;
    f.version2 = GameHeader_IsVersionTwoMode();
    return f;
}

void Window_SetViewFrameForTest(const ViewFrame* frame) {
    g_TestFrame = frame;
}

void Window_InitViewMapping() {
    g_WindowSources.appSurfaceEnabled = true;
    g_WindowSources.appSurfaceAutoDraw = true;
    for (ViewMapping& slot : g_Slots) slot.inUse = false;
    g_Count = 0;
}

void Window_SetViewMapping(int n, float portX, float portY, float portWidth, float portHeight, float viewX,
                           float viewY, float viewWidth, float viewHeight, float angle, int surface, int cameraId) {
    if (!SlotIndexValid(n)) return;
    ViewMapping& s = g_Slots[n];
    // Counted only when the slot was free, so refilling one each frame does not raise the count.
    // This must come before the assignment that sets inUse.
    if (!s.inUse) ++g_Count;
    // The values follow ViewMapping's field order, view before port, while the parameters come
    // port first.
    s = {true, viewX, viewY, viewWidth, viewHeight, portX, portY, portWidth, portHeight, angle, surface, cameraId};
}

void Window_ClearViewMapping(int n) {
    if (!SlotIndexValid(n)) return;
    if (g_Slots[n].inUse) --g_Count;
    g_Slots[n].inUse = false;
}

const ViewMapping& Window_GetViewMapping(int n) {
    static const ViewMapping kNone;
    // The reference is to the live slot and shows later changes; a bad index gets a shared unused
    // mapping.
    return SlotIndexValid(n) ? g_Slots[n] : kNone;
}

int Window_ViewMappingCount() {
    return g_Count;
}

SurfaceRect Window_GetAppSurfaceRect() {
    return AppSurfaceRect(Window_CurrentViewFrame());
}

void Window_ToRoom(int n, int wx, int wy, int& rx, int& ry) {
    ToRoom(Window_CurrentViewFrame(), n, wx, wy, rx, ry);
}

void Window_FromRoom(int n, double rx, double ry, int& wx, int& wy) {
    // The rounded input is stored first, so each early return below leaves it as the answer.
    wx = static_cast<int>(std::lrint(rx));
    wy = static_cast<int>(std::lrint(ry));
    if (!SlotIndexValid(n)) return;
    const ViewMapping& s = g_Slots[n];
    if (!s.inUse || s.viewWidth == 0 || s.viewHeight == 0) return;

    if (Window_CurrentViewFrame().version2) {
        const WindowCamera* camera = FindCamera(s.cameraId);
        if (!camera) return;
        const float* m = camera->viewProjection;
        const double cx = m[0] * rx + m[4] * ry + m[12];
        const double cy = m[1] * rx + m[5] * ry + m[13];
        const double w = m[3] * rx + m[7] * ry + m[15];
        if (w == 0) return;
        // Brings -1..1 back to the port: 0 in a port 320 wide at x = 10 gives 0.5 * 320 + 10 =
        // 170.
        wx = static_cast<int>((cx / w * 0.5 + 0.5) * s.portWidth + s.portX);
        wy = static_cast<int>((cy / w * 0.5 + 0.5) * s.portHeight + s.portY);
        return;
    }

    const double dx = (rx - s.viewX) * s.portWidth / s.viewWidth;
    const double dy = (ry - s.viewY) * s.portHeight / s.viewHeight;
    if (std::fabs(s.angle) < 0.01f) {
        wx = static_cast<int>(std::lrint(s.portX + dx));
        wy = static_cast<int>(std::lrint(s.portY + dy));
        return;
    }
    // Turns the opposite way to ToRoom, about the port's centre: with view and port both 200x100
    // at (0, 0) and an angle of 90, (100, 100) goes back to (150, 50).
    const double theta = static_cast<double>(s.angle) * M_PI / 180.0;
    const double hx = s.portWidth / 2.0;
    const double hy = s.portHeight / 2.0;
    const double ex = dx - hx;
    const double ey = dy - hy;
    wx = static_cast<int>(std::lrint(s.portX + hx + std::cos(theta) * ex + std::sin(theta) * ey));
    wy = static_cast<int>(std::lrint(s.portY + hy - std::sin(theta) * ex + std::cos(theta) * ey));
}

void Window_ToRoomViaViews(int wx, int wy, int& rx, int& ry) {
    const ViewFrame f = Window_CurrentViewFrame();
    if (!AnyEligible()) {
        const SurfaceRect rect = AppSurfaceRect(f);
        const int spanX = f.clientWidth - 2 * rect.x1;
        const int spanY = f.clientHeight - 2 * rect.y1;
        const bool room = g_WindowSources.roomCurrent;
        // Without a room, or without a client area to scale from, the factors are 1.
        const double factorX = room && spanX != 0 ? static_cast<double>(g_WindowSources.roomWidth) / spanX : 1.0;
        const double factorY = room && spanY != 0 ? static_cast<double>(g_WindowSources.roomHeight) / spanY : 1.0;
        rx = static_cast<int>((wx - rect.x1) * factorX);
        ry = static_cast<int>((wy - rect.y1) * factorY);
        return;
    }
    for (int k = kViewMappingSlots - 1; k >= 0; --k) {
        if (!Eligible(k)) continue;
        // Each miss may still have written rx and ry, so when no view contains the point the last
        // conversion made stands.
        if (ViewContains(f, k, wx, wy, rx, ry)) return;
    }
}

int Window_ViewAtPoint(int wx, int wy) {
    if (!AnyEligible()) return -1;
    const ViewFrame f = Window_CurrentViewFrame();
    for (int k = kViewMappingSlots - 1; k >= 0; --k) {
        if (!Eligible(k)) continue;
        int rx = 0, ry = 0;
        if (ViewContains(f, k, wx, wy, rx, ry)) return k;
    }
    return -1;
}

int Window_ViewMouseX(int n) {
    // Preset with the raw mouse position, which is what comes back when slot n cannot convert.
    int rx = g_WindowSources.mouseX[0], ry = g_WindowSources.mouseY[0];
    Window_ToRoom(n, g_WindowSources.mouseX[0], g_WindowSources.mouseY[0], rx, ry);
    return rx;
}

int Window_ViewMouseY(int n) {
    int rx = g_WindowSources.mouseX[0], ry = g_WindowSources.mouseY[0];
    Window_ToRoom(n, g_WindowSources.mouseX[0], g_WindowSources.mouseY[0], rx, ry);
    return ry;
}

namespace {

void DeviceMouse(int device, int& x, int& y) {
    x = y = 0;
    if (device < 0 || device >= kWindowInputDevices) return;
    x = g_WindowSources.mouseX[device];
    y = g_WindowSources.mouseY[device];
    if (!g_WindowSources.roomCurrent) return;
    // x and y can be both input and output because the window point is passed by value.
    Window_ToRoomViaViews(x, y, x, y);
}

} // namespace

int Window_DeviceMouseX(int device) {
    int x = 0, y = 0;
    DeviceMouse(device, x, y);
    return x;
}

int Window_DeviceMouseY(int device) {
    int x = 0, y = 0;
    DeviceMouse(device, x, y);
    return y;
}

int Window_GetMouseX() {
    return g_WindowSources.mouseX[0];
}

int Window_GetMouseY() {
    return g_WindowSources.mouseY[0];
}
