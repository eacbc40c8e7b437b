// The geometry around the draw pass: views that follow an instance and the window's view mappings,
// the port scale from the views' ports to the application surface, the screen size a room's views
// ask for, cameras fitted to a rectangle (with a cache of sixteen 2D cameras) and the GUI space in
// which the GUI events and the cursor are drawn.
//
// Main thread only.
#pragma once

#include <cstdint>

class CCamera;
class CRoom;

// Each frame: view following (version-2 mode: each visible view's camera runs its follow step),
// the window's view mappings 0-7 and the port scale (the application surface's size over the extent
// of the visible views' ports). Nothing without a room.
void Render_UpdateViews();
// Room start: the screen size becomes the extent of the visible views' ports (at least 8 x 8), or the
// room's size without views, clamped to the frame texture.
void Room_ResizeWindowToViews();

// The GUI space.
struct GuiTransform {
    float view[16];
    float inverse[16]; // window pixels back to GUI units (mouse mapping)
    float scaleX, scaleY, offsetX, offsetY;
};
GuiTransform Render_ComputeGUITransform();
// Viewport the whole frame, the GUI projection and view set, the view rectangle the GUI's extent.
void Render_SetupGUI();
// The GUI view and view rectangle again for changed GUI settings (the projection stays).
void Render_SetupGUIViewRect();

// A camera for a rectangle (nothing without a camera). A 2D camera comes from the cache when a slot
// holds the same rectangle and angle within the comparison epsilon; otherwise it is built pointing at
// the rectangle's centre and cached (in the first free slot, else the least recently used one).
void Render_SetupViewCamera(float x, float y, float width, float height, float angle, CCamera* camera);
// The same with the default camera, which becomes the active camera.
void Render_SetupSurfaceCamera(float x, float y, float width, float height, float angle);

// The cache of 2D cameras: sixteen slots with their last-used frame (-1 free).
inline constexpr int kViewCameraCacheSlots = 16;
int32_t ViewCameraCache_Stamp(int slot);
const CCamera& ViewCameraCache_Camera(int slot);
// Every slot free again (tests and restarts).
void ViewCameraCache_Reset();
// The frame counter the cache stamps with (the room-step counter unless a test sets one; -1 restores).
void ViewCameraCache_SetFrameForTest(int32_t frame);
