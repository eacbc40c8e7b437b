/*
 * Moves the room's views each frame and turns view rectangles into the cameras and matrices that
 * drawing uses. The view update runs in two passes: the first lets the views follow their targets,
 * the second publishes the resulting rectangles and derives the port scale from them. Version-2
 * mode works through cameras and the older mode through a plain view area, so the surface stack's
 * save, setup and restore steps choose between the two. Flat cameras share a small cache of
 * finished setups, keyed by rectangle and angle. The GUI layer has its own transform, computed in
 * one place and used for the view matrix, the window-to-GUI matrix and the visible rectangle.
 * Hooks installed during static initialisation connect these functions to the surface, room and
 * GUI code.
 */
#include "engine/app/render_views.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "engine/app/draw_pass.h"
#include "engine/app/view_mapping.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/number_conversion.h"
#include "engine/core/value_compare.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/gui_settings.h"
#include "engine/gpu/matrices.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/platform/main_window.h"
#include "engine/platform/matrix_identity.h"
#include "engine/platform/window_geometry.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/render/surfaces.h"
#include "engine/world/camera.h"
#include "engine/world/frame_loop.h"
#include "engine/world/room.h"

namespace {

// A finished camera setup and the frame it was last used in. A negative stamp marks the slot as
// empty, and its camera must then not be read as a match.
struct CacheSlot {
    CCamera camera;
    int32_t stamp = -1;
};

CacheSlot g_cache[kViewCameraCacheSlots];
// While negative, the room step count serves as the clock for cache stamps.
int32_t g_testFrame = -1;

int32_t Frame() { return g_testFrame >= 0 ? g_testFrame : Run_GetRoomStepCount(); }

int FrameWidth() { return Graphics_GetFrameTextureWidth(); }
int FrameHeight() { return Graphics_GetFrameTextureHeight(); }

// A NaN on either side compares false, so such a view does not match a cached one and is set up
// again.
bool Near(float a, float b) { return std::fabs(static_cast<double>(a) - static_cast<double>(b)) <= MathEpsilon; }

// The instance a legacy view follows: an object's first live instance, or a live instance by id.
CInstance* FollowedInstance(int32_t followed) {
    constexpr uint32_t kGone = kInstanceFlagDeleted | kInstanceFlagDeactivated;
    // Negative values mean there is nothing to follow. Values below 100000 are object indices and
    // the rest are instance ids.
    if (followed < 0) return nullptr;
    if (followed < 100000) {
        const int32_t n = Object_InstanceCount(followed);
        for (int32_t i = 0; i < n; ++i) {
            auto* instance = static_cast<CInstance*>(Object_InstanceAt(followed, i));
            // The object's list can hold null, deleted or deactivated entries, so the search goes
            // on to the first usable one.
            if (instance && !(instance->flags & kGone)) return instance;
        }
        return nullptr;
    }
    auto* instance = static_cast<CInstance*>(CInstance_Find(followed));
    return instance && !(instance->flags & kGone) ? instance : nullptr;
}

// One axis of the legacy follow: position p of a view of size w after a target at t.
float FollowAxis(float p, float w, int32_t t, float border, float roomSize, int32_t speed) {
    const float old = p;
    float n = p;
    // With a border of half the view or more, the target cannot keep that distance from both
    // edges, so the view is centred on it. Otherwise the view moves just far enough to restore the
    // border: at p 0, w 640, t 600 and border 100, 700 lies beyond 640, so n becomes 60.
    if (2.0f * border >= w) {
        n = static_cast<float>(t) - w * 0.5f;
    } else if (p > static_cast<float>(t) - border) {
        n = static_cast<float>(t) - border;
    } else if (static_cast<float>(t) + border > p + w) {
        n = static_cast<float>(t) + border - w;
    }
    n = std::max(n, 0.0f);
    // This clamp comes after the one at zero and wins over it. In a room narrower than the view n
    // turns negative: a room of 500 and a view of 640 give -140, which lines up the right edges.
    if (n + w > roomSize) n = roomSize - w;
    // The limit is measured from the old position after clamping to the room, so a move towards 60
    // from 0 at speed 10 ends at 10. A negative speed jumps straight there, and zero holds the
    // view still.
    if (speed >= 0) {
        const float s = static_cast<float>(speed);
        if (old - n > s) {
            n = old - s;
        } else if (n - old > s) {
            n = old + s;
        }
    }
    return n;
}

void FollowLegacy(const CRoom& room, RoomView& view) {
    CInstance* target = FollowedInstance(view.object);
    if (!target) return;
    // Flooring comes first so that negative positions round down like positive ones: -0.5 becomes
    // -1 rather than 0.
    const int32_t ix = Real_TruncateToInt32(std::floor(target->x));
    const int32_t iy = Real_TruncateToInt32(std::floor(target->y));
    view.viewX = FollowAxis(view.viewX, view.viewWidth, ix, static_cast<float>(view.borderH),
                            static_cast<float>(room.width), view.hspeed);
    view.viewY = FollowAxis(view.viewY, view.viewHeight, iy, static_cast<float>(view.borderV),
                            static_cast<float>(room.height), view.vspeed);
}

// ---- The surface stack's view side in version-2 mode -------------------------------------------------

void SaveView(SurfaceStackFrame& frame) {
    // The matrices are saved along with the rectangle and angle because a camera can carry
    // matrices that do not follow from them.
    CCamera* camera = Run_IsVersionTwoMode() ? CameraManager().GetActive() : nullptr;
    if (camera) {
        frame.view[0] = camera->GetViewX();
        frame.view[1] = camera->GetViewY();
        frame.view[2] = camera->GetViewWidth();
        frame.view[3] = camera->GetViewHeight();
        frame.view[4] = camera->GetViewAngle();
        camera->GetViewMat(frame.viewMatrix);
        camera->GetProjMat(frame.projectionMatrix);
        frame.hasCamera = true;
        return;
    }
    Surface_SaveViewArea(frame);
}

void SetupSurfaceView(int32_t width, int32_t height) {
    if (Run_IsVersionTwoMode()) {
        Render_SetupSurfaceCamera(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f);
    } else {
        Graphics_SetViewArea(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f);
    }
}

void RestoreView(const SurfaceStackFrame& frame) {
    if (!Run_IsVersionTwoMode()) {
        Graphics_SetViewArea(frame.view[0], frame.view[1], frame.view[2], frame.view[3], frame.view[4]);
        return;
    }
    // The state goes into whichever camera is active now; the frame does not record which camera
    // it came from.
    CCamera* camera = CameraManager().GetActive();
    if (!camera) {
        Graphics_SetViewArea(frame.view[0], frame.view[1], frame.view[2], frame.view[3], frame.view[4]);
        return;
    }
    // This rebuilds the matrices from the rectangle and applies them, so the saved matrices must
    // be set afterwards and applied again. In the reverse order the rebuilt ones would replace
    // them.
    Render_SetupViewCamera(frame.view[0], frame.view[1], frame.view[2], frame.view[3], frame.view[4], camera);
    if (frame.hasCamera) {
        camera->SetViewMat(frame.viewMatrix);
        camera->SetProjMat(frame.projectionMatrix);
        camera->Apply();
    }
}

SurfaceViewHooks ViewHooks() {
    // Starting from the hooks already in place keeps any this file does not set.
    SurfaceViewHooks hooks = Surface_GetViewHooks();
    hooks.saveView = SaveView;
    hooks.setupSurfaceView = SetupSurfaceView;
    hooks.restoreView = RestoreView;
    hooks.setupGui = Render_SetupGUI;
    return hooks;
}

// The comma expression makes the call while the program's static objects are initialised; the
// constant exists only to hold it.
[[maybe_unused]] const bool s_viewHooksInstalled = (Surface_SetViewHooks(ViewHooks()), true);
[[maybe_unused]] const bool s_windowFitterInstalled = (Room_SetWindowFitter(Room_ResizeWindowToViews), true);
[[maybe_unused]] const bool s_guiSetupInstalled = (Gui_SetViewSetupHook(Render_SetupGUIViewRect), true);

} // namespace

void Render_UpdateViews() {
    CRoom* room = Room_GetCurrent();
    if (!room) return;
    if (!room->enableViews) {
        // With views off, no slot may keep a mapping from an earlier frame. The port scale is left
        // as it was.
        for (int v = 0; v < kRoomSlots; ++v) Window_ClearViewMapping(v);
        return;
    }
    FrameDrawState& frame = Render_FrameState();
    const bool versionTwo = Run_IsVersionTwoMode();
    for (int v = 0; v < kRoomSlots; ++v) {
        RoomView& view = room->views[v];
        if (!view.enabled) continue;
        if (versionTwo) {
            const int32_t savedIndex = frame.viewIndex;
            // The follow step runs with its own view as the current one, and the previous index is
            // put back so that callers see no change.
            frame.viewIndex = v;
            if (CCamera* camera = CameraManager().Find(view.cameraId)) camera->UpdateFollow();
            frame.viewIndex = savedIndex;
        } else {
            FollowLegacy(*room, view);
        }
    }
    // The extremes start the wrong way round, so with no enabled view the maximum stays below the
    // minimum and the scale test fails.
    float minX = 999999.0f, minY = 999999.0f, maxX = -999999.0f, maxY = -999999.0f;
    for (int v = 0; v < kRoomSlots; ++v) {
        // Clearing comes before the enabled test, so a view that has just been switched off loses
        // its old mapping too.
        Window_ClearViewMapping(v);
        const RoomView& view = room->views[v];
        if (!view.enabled) continue;
        Window_SetViewMapping(v, static_cast<float>(view.portX), static_cast<float>(view.portY),
                              static_cast<float>(view.portWidth), static_cast<float>(view.portHeight), view.viewX,
                              view.viewY, view.viewWidth, view.viewHeight, view.angle, view.surfaceId, view.cameraId);
        minX = std::min(minX, static_cast<float>(view.portX));
        minY = std::min(minY, static_cast<float>(view.portY));
        maxX = std::max(maxX, static_cast<float>(view.portX) + static_cast<float>(view.portWidth));
        maxY = std::max(maxY, static_cast<float>(view.portY) + static_cast<float>(view.portHeight));
    }
    // No visible view (or ports without extent) leaves the scale as it was.
    if (maxX > minX && maxY > minY) {
        // The scale compares the application surface with the box around all enabled ports. Two
        // ports of 640 side by side span 1280, so a surface 2560 wide gives 2.
        frame.portScaleX = static_cast<float>(AppSurface_GetWidth()) / (maxX - minX);
        frame.portScaleY = static_cast<float>(AppSurface_GetHeight()) / (maxY - minY);
    }
}

void Room_ResizeWindowToViews() {
    CRoom* room = Room_GetCurrent();
    if (!room) return;
    int32_t width = room->width, height = room->height;
    if (room->enableViews) {
        // A port's far edge, summed in 64 bits: ports anywhere in the integer range end inside it.
        const auto edge = [](int32_t at, int32_t extent) {
            return static_cast<int32_t>(std::min<int64_t>(int64_t{at} + extent, INT32_MAX));
        };
        // Eight pixels is the floor, which holds even when no view is enabled or the ports have no
        // extent.
        width = height = 8;
        for (const RoomView& view : room->views) {
            if (!view.enabled) continue;
            width = std::max(width, edge(view.portX, view.portWidth));
            height = std::max(height, edge(view.portY, view.portHeight));
        }
    }
    // The window takes the size (through the display reset, which makes the back buffer and the frame
    // texture that size); the screen size follows at once as far as the frame texture allows.
    if (Window_Exists() && (width != Window_GetWidth() || height != Window_GetHeight())) Window_SetSize(width, height);
    // The frame texture is measured after the resize above, so a texture changed by it already
    // counts here.
    width = std::min(width, FrameWidth());
    height = std::min(height, FrameHeight());
    if (width != Graphics_GetScreenWidth() || height != Graphics_GetScreenHeight()) Graphics_SetScreenSize(width, height);
}

GuiTransform Render_ComputeGUITransform() {
    const float bw = static_cast<float>(FrameWidth());
    const float bh = static_cast<float>(FrameHeight());
    const GuiSettings& gui = g_GuiSettings;
    // A negative GUI size means none was chosen, and the application surface's size stands in.
    // Zero is kept as a size and handled where the scale is computed.
    const int32_t guiWidth = gui.guiWidth >= 0 ? gui.guiWidth : AppSurface_GetWidth();
    const int32_t guiHeight = gui.guiHeight >= 0 ? gui.guiHeight : AppSurface_GetHeight();
    GuiTransform t{};
    if (gui.maximise) {
        // Offsets are measured from the frame's centre, so minus half the frame puts the GUI
        // origin at its left edge. The chosen offset is added unless it holds the marker for none.
        t.offsetX = -std::floor(bw * 0.5f) + (gui.guiOffsetX != kGuiNoOffset ? gui.guiOffsetX : 0.0f);
        t.offsetY = -std::floor(bh * 0.5f) + (gui.guiOffsetY != kGuiNoOffset ? gui.guiOffsetY : 0.0f);
        t.scaleX = gui.guiScaleX;
        t.scaleY = gui.guiScaleY;
    } else {
        const SurfaceRect rect = Window_GetAppSurfaceRect();
        const float rw = static_cast<float>(rect.x2 - rect.x1);
        const float rh = static_cast<float>(rect.y2 - rect.y1);
        // The GUI is stretched over the application surface's rectangle: 1280 pixels for a GUI
        // width of 640 give scale 2 and offset -640. A zero GUI size takes scale 1 to avoid
        // dividing by zero.
        t.scaleX = guiWidth != 0 ? rw / static_cast<float>(guiWidth) : 1.0f;
        t.scaleY = guiHeight != 0 ? rh / static_cast<float>(guiHeight) : 1.0f;
        t.offsetX = -(rw * 0.5f);
        t.offsetY = -(rh * 0.5f);
    }
    Matrix_Identity(t.view);
    t.view[0] = t.scaleX;
    t.view[5] = t.scaleY;
    t.view[12] = t.offsetX;
    t.view[13] = t.offsetY;
    // Puts GUI depth 0 near the middle of the 1 to 32000 range of the GUI projection, leaving room
    // on both sides.
    t.view[14] = 16000.0f;
    Matrix_Identity(t.inverse);
    t.inverse[0] = 1.0f / t.scaleX;
    t.inverse[5] = 1.0f / t.scaleY;
    // This maps frame pixels counted from the left edge, not from the centre, hence the extra half
    // frame. With a frame of 1280, offset -640 and scale 2 the shift is 0, and pixel 200 lands on
    // GUI position 100.
    t.inverse[12] = -(bw * 0.5f + t.offsetX) / t.scaleX;
    t.inverse[13] = -(bh * 0.5f + t.offsetY) / t.scaleY;
    t.inverse[14] = -1.0f;
    return t;
}

void Render_SetupGUIViewRect() {
    const GuiTransform t = Render_ComputeGUITransform();
    Matrix_Set(kMatrixView, t.view);
    std::memcpy(g_WindowToGuiMatrix, t.inverse, sizeof t.inverse);
    const float bw = static_cast<float>(FrameWidth());
    const float bh = static_cast<float>(FrameHeight());
    // A zero scale (a script's choice) makes the edges infinite or undefined: they are held to the
    // integer range, an undefined edge at 0.
    int32_t* r = Render_FrameState().viewRect;
    // The frame's edges are carried back into GUI units, rounded outwards so that partly covered
    // units count. A frame of 1280 with offset -640 and scale 2 gives 0 to 640.
    r[0] = Real_SaturateToInt32(std::floor((-(bw * 0.5f) - t.offsetX) / t.scaleX));
    r[1] = Real_SaturateToInt32(std::floor((-(bh * 0.5f) - t.offsetY) / t.scaleY));
    r[2] = Real_SaturateToInt32(std::ceil((bw * 0.5f - t.offsetX) / t.scaleX));
    r[3] = Real_SaturateToInt32(std::ceil((bh * 0.5f - t.offsetY) / t.scaleY));
    // Bounds derived from the old rectangle no longer hold once it is rewritten.
    Graphics_InvalidateViewBounds();
}

void Render_SetupGUI() {
    const int bw = FrameWidth(), bh = FrameHeight();
    Graphics_SetViewport(0, 0, bw, bh);
    float projection[16];
    // The sign of the height sets which way y runs on the target, and kRenderTargetVerticalSign
    // carries the platform's part of that choice.
    Matrix_BuildOrtho(projection, static_cast<float>(bw), -static_cast<float>(kRenderTargetVerticalSign * bh), 1.0f,
                      32000.0f);
    Matrix_Set(kMatrixProjection, projection);
    Render_SetupGUIViewRect();
}

// Gives the camera a setup for this rectangle and applies it. A camera that is not flat is built
// afresh, while a flat one is copied from the cache if a near-equal setup is there, or else built
// and stored.
void Render_SetupViewCamera(float x, float y, float width, float height, float angle, CCamera* camera) {
    if (!camera) return;
    const float cx = x + width * 0.5f, cy = y + height * 0.5f;
    if (!camera->Is2D()) {
        const double a = -static_cast<double>(angle) * 3.141592653589793 / 180.0;
        // The eye stands one view width in front of the plane at depth 0, and the projection is 1
        // wide at distance 1. At that plane the picture therefore spans the view's width, as a
        // flat view would.
        const float eye[3] = {cx, cy, -width};
        const float at[3] = {cx, cy, 0.0f};
        // The angle is in degrees and negated before use: 0 gives the up vector (0, 1) and 90
        // gives (-1, 0).
        const float up[3] = {static_cast<float>(std::sin(a)), static_cast<float>(std::cos(a)), 0.0f};
        float view[16], projection[16];
        Matrix_BuildLookAt(view, eye, at, up);
        Matrix_BuildPerspective(projection, 1.0f, -(height / width), 1.0f, 32000.0f);
        camera->SetViewMat(view);
        camera->SetProjMat(projection);
        camera->Apply();
        Graphics_SetViewClipBounds(x, y, width, height, angle);
        return;
    }
    for (CacheSlot& slot : g_cache) {
        if (slot.stamp < 0) continue;
        const CCamera& c = slot.camera;
        if (Near(c.GetViewX(), x) && Near(c.GetViewY(), y) && Near(c.GetViewWidth(), width) &&
            Near(c.GetViewHeight(), height) && Near(c.GetViewAngle(), angle)) {
            // A hit renews the stamp, which keeps setups in regular use from being the ones
            // replaced.
            slot.stamp = Frame();
            camera->CopyFrom(c);
            camera->Apply();
            return;
        }
    }
    // The rectangle and angle are stored before the matrices are built, and they are also the key
    // by which the cached copy is found later.
    camera->SetViewX(x);
    camera->SetViewY(y);
    camera->SetViewWidth(width);
    camera->SetViewHeight(height);
    camera->SetViewAngle(angle);
    camera->SetupOrthographic(cx, cy);
    camera->Apply();
    CacheSlot* target = nullptr;
    for (CacheSlot& slot : g_cache)
        if (slot.stamp < 0) {
            target = &slot;
            break;
        }
    if (!target) {
        // With no empty slot, the one unused for longest is replaced. The strict comparison lets
        // the lowest slot win a tie: stamps 7, 5, 5 choose slot 1.
        target = &g_cache[0];
        for (CacheSlot& slot : g_cache)
            if (slot.stamp < target->stamp) target = &slot;
    }
    target->camera.CopyFrom(*camera);
    target->stamp = Frame();
}

void Render_SetupSurfaceCamera(float x, float y, float width, float height, float angle) {
    // The default camera becomes the active one, so the caller must have saved the earlier view if
    // it wants it back.
    CCamera* camera = CameraManager().SetActive(Camera_GetDefaultId());
    if (camera) {
        Render_SetupViewCamera(x, y, width, height, angle, camera);
    } else {
        // Without a default camera the surface is drawn through the view area.
        Graphics_SetViewArea(x, y, width, height, angle);
    }
}

int32_t ViewCameraCache_Stamp(int slot) {
    // A slot number out of range reads the same as an empty slot.
    return slot >= 0 && slot < kViewCameraCacheSlots ? g_cache[slot].stamp : -1;
}

const CCamera& ViewCameraCache_Camera(int slot) {
    // Out-of-range numbers are clamped to the nearest slot. The reference points into the cache,
    // so a later camera setup can change what it shows.
    return g_cache[std::clamp(slot, 0, kViewCameraCacheSlots - 1)].camera;
}

void ViewCameraCache_Reset() {
    // Clearing the stamps is enough, since lookups skip slots with a negative stamp and new setups
    // fill them first.
    for (CacheSlot& slot : g_cache) slot.stamp = -1;
}

// A negative frame hands the clock back to the room step count.
void ViewCameraCache_SetFrameForTest(int32_t frame) { g_testFrame = frame; }
