// Surfaces: off-screen render targets that scripts draw into and then draw, copy, read back or save.
// Each is named by a small integer id kept in a chained hash table of 128 buckets; ids are handed out
// from a counter upward and are not reused until the counter wraps. The application surface is an
// ordinary surface of the table whose id the draw pass keeps here (kNoApplicationSurface while there
// is none).
//
// Drawing into a surface goes through the surface stack: setting slot 0's target pushes a frame that
// records the viewport, the view (a camera's view and matrices, or the legacy view area), the sprite
// cull bypass and the four target slots; resetting pops it and puts them back. The stack holds
// surface ids, never GPU names: every id is looked up again when it is used. The GPU render-target
// levels (engine/gpu/textures.h) sit under the stack: one level per change of slot 0's surface.
//
// What belongs to cameras, views and the draw pass (the active camera, fitting the view to a surface,
// the GUI view, the sprite cull bypass) is reached through SurfaceViewHooks; the defaults work with
// the legacy view area of the screen geometry and a cull bypass held here.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/gpu/bitmap.h"

// The application surface's id while there is none.
inline constexpr int32_t kNoApplicationSurface = static_cast<int32_t>(0xFEEEDEADu);
// The deepest the surface stack goes.
inline constexpr int32_t kSurfaceStackSize = 17;
// Target slots: 0 is the main target, 1-3 extra render targets.
inline constexpr int32_t kSurfaceTargetSlots = 4;
// The largest width or height surface_resize accepts.
inline constexpr int32_t kSurfaceResizeLimit = 8192;

struct SurfaceRecord {
    int32_t id = 0;
    int32_t texture = -1; // texture-page id; -1 once released
    int32_t width = 0;
    int32_t height = 0;
};

struct SurfaceStackFrame {
    int32_t viewport[4] = {};  // x, y, width, height at the push
    float view[5] = {};        // x, y, width, height, angle (degrees)
    float viewMatrix[16] = {}; // the active camera's (hasCamera only)
    float projectionMatrix[16] = {};
    bool hasCamera = false; // the view came from an active camera
    uint8_t cullBypass = 0;
    int32_t targets[kSurfaceTargetSlots] = {-1, -1, -1, -1};
    bool pushedLevel = false; // a GPU render-target level was pushed with this frame
};

// The view side of the stack. Null members fall back to the defaults described.
struct SurfaceViewHooks {
    // Records the current view into the frame: the active camera's view, angle and matrices
    // (hasCamera true) in version-2 mode with an active camera, else the legacy view area.
    // Default: the legacy view area.
    void (*saveView)(SurfaceStackFrame& frame) = nullptr;
    // A surface of width x height became slot 0's target: fit the view to it (version-2 mode: the
    // default camera fitted and made active). Default: the view area (0, 0, width, height, 0).
    void (*setupSurfaceView)(int32_t width, int32_t height) = nullptr;
    // A pop changed the targets: put the frame's view back (version-2 mode: the active camera fitted
    // to the frame's view rectangle, then its matrices set from the frame and applied). Default: the
    // view area from the frame's five values.
    void (*restoreView)(const SurfaceStackFrame& frame) = nullptr;
    // Whether the GUI events are being drawn. Default: g_GuiSettings.inGui.
    bool (*guiRunning)() = nullptr;
    // Sets the GUI projection and view up again (a pop emptied the stack during the GUI events).
    // Default: nothing.
    void (*setupGui)() = nullptr;
    // The sprite cull bypass. Default: a flag held by the surface module.
    uint8_t (*getCullBypass)() = nullptr;
    void (*setCullBypass)(uint8_t value) = nullptr;
};
void Surface_SetViewHooks(const SurfaceViewHooks& hooks);
// The sprite cull bypass as the hooks keep it: while set, sprite drawing draws sprites outside the view.
uint8_t Surface_GetSpriteCullBypass();
void Surface_SetSpriteCullBypass(uint8_t value);
// Records the legacy view area into the frame (no camera): what saveView does without a hook.
void Surface_SaveViewArea(SurfaceStackFrame& frame);
const SurfaceViewHooks& Surface_GetViewHooks();

// ---- The table ----------------------------------------------------------------------------------

// With id < 0: the next free id (from the counter upward, skipping ids that name a surface), the
// counter moved past it, a new record inserted. With id >= 0: that id's existing record (-1 when there
// is none). Then a render target of width x height is made (with a depth buffer unless disabled). On
// failure the record is removed and -1 returned (the application surface's size becomes 1 x 1 when it
// was its id); on success the record takes texture and size (the application surface's size follows)
// and the id is returned.
int32_t Surface_Create(int32_t width, int32_t height, int32_t id = -1);
bool Surface_Exists(int32_t id);
SurfaceRecord* Surface_Get(int32_t id);
int32_t Surface_GetTexture(int32_t id);
// The application surface's recorded size for its id, else the record's, else -1.
int32_t Surface_GetWidth(int32_t id);
int32_t Surface_GetHeight(int32_t id);
// Unless it is the application surface and force is false: flushes the batch, frees the texture and
// removes the record.
void Surface_Free(int32_t id, bool force);
// When the id is in a current target slot, pops the stack once first; frees the texture; the record
// (or null).
SurfaceRecord* Surface_FreeTexture(int32_t id);
// Flushes, frees the texture and leaves the record empty (texture -1, size 0 x 0); false when there is
// no record.
bool Surface_ReleaseTexture(int32_t id);
// Raises the in-use error when the surface is on the stack or a target; otherwise makes its texture
// again at the new size under the same id. True on success; a failed re-creation removes the surface.
bool Surface_Resize(int32_t id, int32_t width, int32_t height);
// The id is in the target slots of any stack frame or in a current target slot.
bool Surface_IsInUse(int32_t id);
// Device loss or reset: pops the stack once for each surface in a current target slot, frees every
// texture, deletes every record and forgets the application surface's id.
void Surface_FreeAllTextures();
// Walks every surface (no insertion or removal from fn).
void Surface_ForEach(void (*fn)(const SurfaceRecord& record, void* context), void* context);
int32_t Surface_Count();

// Whether surfaces made from now on get a depth buffer.
void Surface_SetDepthDisabled(bool disabled);
bool Surface_GetDepthDisabled();

// The application surface's id (kNoApplicationSurface while there is none); the draw pass sets it.
// Setting the id of an existing surface records that surface's size as the application surface's.
int32_t Surface_GetApplicationSurface();
void Surface_SetApplicationSurface(int32_t id);
// A size asked for the application surface, taken by the draw pass when the next frame starts.
void Surface_SetPendingApplicationSize(int32_t width, int32_t height);
// The pending size, cleared as it is taken; false when none is pending.
bool Surface_TakePendingApplicationSize(int32_t& width, int32_t& height);

// ---- The stack ----------------------------------------------------------------------------------

// Makes the surface the target of a slot (0-3). Slot 0 pushes a frame. False (see the errors raised
// through Error_Runtime) when it cannot.
bool Surface_SetTarget(int32_t slot, int32_t id);
// Pops a frame and puts back what it recorded.
bool Surface_ResetTargetDirect();
int32_t Surface_GetTarget();
int32_t Surface_GetTargetExt(int32_t slot); // -1 for a slot above 3
int32_t Surface_StackDepth();
const SurfaceStackFrame& Surface_StackFrame(int32_t index); // 0 .. depth - 1
// Empties the stack, popping the GPU render-target levels it pushed and putting the first frame's
// view back (the draw pass after an unbalanced frame).
void Surface_ClearStack();

// ---- Pixels -------------------------------------------------------------------------------------

// The width x height rectangle at (x, y) as a 32-bit bitmap; pixels outside the surface read 0. Null
// without a device, for an id that names no surface or one without a texture, and for a size beyond
// what the image decoders accept (engine/gpu/image_limits.h).
std::unique_ptr<TBitmap> Surface_GrabPixels(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height);

// ---- Drawing ------------------------------------------------------------------------------------
// Each returns false and draws nothing for an id that names no surface, except Surface_DrawPart,
// which raises "Trying to use non-existing surface.". Angles in degrees.

bool Surface_Draw(int32_t id, float x, float y);
bool Surface_DrawExt(int32_t id, float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                     float alpha);
bool Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour,
                           float alpha);
bool Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y,
                      float xScale, float yScale, uint32_t colour, float alpha);
bool Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2,
                         uint32_t colour3, uint32_t colour4, float alpha);
bool Surface_DrawTiled(int32_t id, float x, float y, float xScale, float yScale, bool tileAcross,
                       bool tileDown, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                       uint32_t colour, float alpha);

// Back to the start: every surface freed (forced), the stack emptied, the counter 0, depth buffers
// on, the application surface forgotten, the hooks kept (shutdown and tests).
void Surface_ResetAll();
