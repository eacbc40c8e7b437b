/*
 * Keeps a table of surface records and a stack of saved target states, and turns surface ids into
 * texture calls for the GPU layer. Creation puts a record in the table and hangs a render-target
 * texture on it; drawing and reading look the record up again by id. Setting slot 0 saves the
 * current state in a frame before switching, and a reset copies that frame back, so sets and
 * resets must pair up. Freeing a surface also goes through the stack, because a texture must stop
 * being a target before it is released. The shared state sits in one object reached through S().
 */
#include "engine/render/surfaces.h"

#include <cstring>
#include <vector>

#include "engine/base/id_hash_table.h"
#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/core/runtime_error.h"
#include "engine/gpu/bitmap.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/gui_settings.h"
#include "engine/gpu/image_limits.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/texture_read_back.h"
#include "engine/gpu/textured_quads.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"

namespace {

constexpr int32_t kBucketBits = 7; // 128 buckets
constexpr float kDegreesToRadians = 0.017453292f;

// The four current target slots live here, apart from the frames: a frame holds what was current
// before its push, so the present state is never in the stack itself. In a slot, -1 means no
// surface; surface ids are never negative.
struct SurfaceState {
    IdHashTable<SurfaceRecord>* table = new IdHashTable<SurfaceRecord>(kBucketBits);
    int32_t nextId = 0;
    int32_t depth = 0;
    SurfaceStackFrame frames[kSurfaceStackSize];
    int32_t targets[kSurfaceTargetSlots] = {-1, -1, -1, -1};
    bool depthDisabled = false;
    int32_t applicationSurface = kNoApplicationSurface;
    bool pendingSize = false;
    int32_t pendingWidth = 0, pendingHeight = 0;
    uint8_t cullBypass = 0;
    SurfaceViewHooks hooks;
};

// Held for the program's life: the records are freed by Surface_ResetAll, never by static tear-down
// (the memory manager the nodes come from may be gone by then).
SurfaceState& S() {
    // Built on first use, so a caller that runs during static initialisation, before main, still
    // finds a complete state.
    static SurfaceState* state = new SurfaceState();
    return *state;
}

IdHashTable<SurfaceRecord>& Table() {
    return *S().table;
}

// A lost device takes every surface with it.
[[maybe_unused]] const bool s_releaseHookInstalled =
    (GR_SetSurfaceReleaseHook(Surface_FreeAllTextures), true);

// ---- Default view hooks -------------------------------------------------------------------------


void DefaultSetupSurfaceView(int32_t width, int32_t height) {
    Graphics_SetViewArea(0.0f, 0.0f, static_cast<float>(width), static_cast<float>(height), 0.0f);
}

void DefaultRestoreView(const SurfaceStackFrame& frame) {
    Graphics_SetViewArea(frame.view[0], frame.view[1], frame.view[2], frame.view[3], frame.view[4]);
}

// Takes the installed hook if there is one, else the default. Each hook is tested on its own, so a
// partly filled set of hooks works.
void SaveView(SurfaceStackFrame& frame) {
    if (S().hooks.saveView) {
        S().hooks.saveView(frame);
    } else {
        Surface_SaveViewArea(frame);
    }
}

void SetupSurfaceView(int32_t width, int32_t height) {
    if (S().hooks.setupSurfaceView) {
        S().hooks.setupSurfaceView(width, height);
    } else {
        DefaultSetupSurfaceView(width, height);
    }
}

void RestoreView(const SurfaceStackFrame& frame) {
    if (S().hooks.restoreView) {
        S().hooks.restoreView(frame);
    } else {
        DefaultRestoreView(frame);
    }
}

bool GuiRunning() {
    return S().hooks.guiRunning ? S().hooks.guiRunning() : g_GuiSettings.inGui;
}

uint8_t GetCullBypass() {
    return S().hooks.getCullBypass ? S().hooks.getCullBypass() : S().cullBypass;
}

// The getter and setter hooks are tested separately. Install both or neither: with only one of
// them, writes would go to one place and reads would come from another.
void SetCullBypass(uint8_t value) {
    if (S().hooks.setCullBypass) {
        S().hooks.setCullBypass(value);
    } else {
        S().cullBypass = value;
    }
}

// ---- Helpers ------------------------------------------------------------------------------------

bool InCurrentSlot(int32_t id) {
    for (int32_t slot : S().targets)
        if (slot == id) return true;
    return false;
}

void SetApplicationSize(int32_t width, int32_t height) {
    g_AppSurfaceSize.width = width;
    g_AppSurfaceSize.height = height;
}

// A live surface's texture; null when the id names no surface or its texture is gone.
GRTexture* LiveTexture(int32_t id) {
    SurfaceRecord* record = Surface_Get(id);
    if (!record || record->texture < 0) return nullptr;
    return Texture_GetGRTexture(record->texture);
}

void FreeTexturePage(int32_t texture) {
    // A released record holds -1, so releasing it a second time does nothing here.
    if (texture < 0) return;
    // No render-target level may keep the texture: a level below the current one would otherwise bind
    // it again when the stack pops back to it.
    if (GRTexture* t = Texture_GetGRTexture(texture)) RenderTarget_Forget(t);
    Texture_Free(texture);
}

// Makes the render-target texture of a record; false when none can be made.
bool MakeTexture(SurfaceRecord& record, int32_t width, int32_t height) {
    // Sizes are checked before a texture is requested, and the record is written only once the
    // texture exists. A failure therefore leaves the record as it was, and the caller decides what
    // happens to it.
    if (width <= 0 || height <= 0 || width > Texture_MaxSize() || height > Texture_MaxSize()) return false;
    const int32_t texture = Texture_CreateEmpty(width, height, true, 0);
    if (!Texture_Exists(texture)) return false;
    record.texture = texture;
    record.width = width;
    record.height = height;
    return true;
}

} // namespace

void Surface_SetViewHooks(const SurfaceViewHooks& hooks) {
    // The whole set is replaced, so a member left null in the new set goes back to its default
    // even if the old set filled it.
    S().hooks = hooks;
}
uint8_t Surface_GetSpriteCullBypass() { return GetCullBypass(); }
void Surface_SetSpriteCullBypass(uint8_t value) { SetCullBypass(value); }

const SurfaceViewHooks& Surface_GetViewHooks() {
    return S().hooks;
}

// ---- The table ----------------------------------------------------------------------------------

int32_t Surface_Create(int32_t width, int32_t height, int32_t id) {
    SurfaceState& s = S();
    SurfaceRecord* record = nullptr;
    if (id < 0) {
        // The counter wraps to 0 rather than overflowing; ids that name a surface are skipped.
        id = s.nextId < 0 ? 0 : s.nextId;
        // Ids are entered only through this path, so the loop has something to skip only after the
        // counter has wrapped. With the counter at 0 and surfaces 0 and 1 alive, the new id is 2
        // and the counter becomes 3.
        while (Table().Find(id) != nullptr)
            id = id == INT32_MAX ? 0 : id + 1;
        // Moved on before the texture is made, so an id whose creation fails is used up as well.
        s.nextId = id == INT32_MAX ? 0 : id + 1;
        record = new SurfaceRecord();
        record->id = id;
        // Entered in the table before the texture exists, so the failure path below can delete the
        // record in the same way for a new id and for a given one.
        Table().Append(id, record);
    } else {
        record = Table().Find(id);
        // A given id must already have a record; this path never adds one under an id chosen by
        // the caller.
        if (!record) return -1;
        // A texture the record still holds is let go, not leaked.
        if (record->texture >= 0) Surface_FreeTexture(id);
    }
    if (!MakeTexture(*record, width, height)) {
        Table().Delete(id, kIdHashDelete);
        if (id == s.applicationSurface) SetApplicationSize(1, 1);
        return -1;
    }
    if (id == s.applicationSurface) SetApplicationSize(width, height);
    return id;
}

bool Surface_Exists(int32_t id) {
    return Table().Find(id) != nullptr;
}

SurfaceRecord* Surface_Get(int32_t id) {
    return Table().Find(id);
}

int32_t Surface_GetTexture(int32_t id) {
    SurfaceRecord* record = Surface_Get(id);
    return record ? record->texture : -1;
}

int32_t Surface_GetWidth(int32_t id) {
    // The application surface's id is compared before the table is consulted, so the recorded size
    // is returned even when the record has gone: after a failed re-creation the answer is 1, not
    // -1.
    if (id == S().applicationSurface) return g_AppSurfaceSize.width;
    SurfaceRecord* record = Surface_Get(id);
    return record ? record->width : -1;
}

int32_t Surface_GetHeight(int32_t id) {
    if (id == S().applicationSurface) return g_AppSurfaceSize.height;
    SurfaceRecord* record = Surface_Get(id);
    return record ? record->height : -1;
}

void Surface_Free(int32_t id, bool force) {
    if (id == S().applicationSurface && !force) return;
    if (!Surface_Exists(id)) return;
    // Vertices still queued may use this texture, so they are drawn before it goes.
    VertexBatch_Flush();
    Surface_FreeTexture(id);
    Table().Delete(id, kIdHashDelete);
}

SurfaceRecord* Surface_FreeTexture(int32_t id) {
    SurfaceRecord* record = Surface_Get(id);
    if (!record) return nullptr;
    // The pop comes first so that drawing has left the surface before its texture is freed. The
    // depth test matters because slots 1-3 can be set with no frame on the stack: a surface bound
    // to slot 2 at depth 0 is released by the loop below, and a pop would raise the
    // unbalanced-stack error.
    if (InCurrentSlot(id) && S().depth > 0) Surface_ResetTargetDirect();
    // An extra target slot is not popped by the stack: it lets the surface go here.
    for (int32_t slot = 1; slot < kSurfaceTargetSlots; ++slot) {
        // Tested after the pop, since the texture is still alive at that point and the popped
        // frame may have put the id back into an extra slot.
        if (S().targets[slot] == id) {
            RenderTarget_Set(slot, nullptr);
            S().targets[slot] = -1;
        }
    }
    FreeTexturePage(record->texture);
    // The record stays in the table with its old width and height. Callers finish the job: one
    // deletes it, another zeroes the size, and creation fills it again.
    record->texture = -1;
    return record;
}

bool Surface_ReleaseTexture(int32_t id) {
    if (!Surface_Exists(id)) return false;
    VertexBatch_Flush();
    SurfaceRecord* record = Surface_FreeTexture(id);
    record->width = 0;
    record->height = 0;
    if (id == S().applicationSurface) SetApplicationSize(1, 1);
    return true;
}

bool Surface_Resize(int32_t id, int32_t width, int32_t height) {
    if (Surface_IsInUse(id)) {
        Error_Runtime(
            "Surface in use via surface_set_target(). It can not be resized until it has been removed "
            "from the surface stack.");
        return false;
    }
    // Release leaves the record in place with no texture, which is what creation with a given id
    // needs. It also returns false for an unknown id, so creation is not reached without a record.
    if (!Surface_ReleaseTexture(id)) return false;
    return Surface_Create(width, height, id) == id;
}

bool Surface_IsInUse(int32_t id) {
    const SurfaceState& s = S();
    // Frames hold the targets from before their push, so both they and the current slots must be
    // searched. After setting A and then B, frame 0 holds -1, frame 1 holds A and the current slot
    // holds B; A is found only in frame 1.
    for (int32_t f = s.depth - 1; f >= 0; --f)
        for (int32_t slot : s.frames[f].targets)
            if (slot == id) return true;
    return InCurrentSlot(id);
}

void Surface_FreeAllTextures() {
    // The ids are gathered first, so the walk over the table has ended before freeing a texture
    // can pop the stack and run view hooks.
    std::vector<int32_t> ids;
    Table().ForEach([&](int32_t key, SurfaceRecord*) { ids.push_back(key); });
    for (int32_t id : ids)
        Surface_FreeTexture(id);
    // Deleted only after the textures are freed, because the records hold the only texture ids
    // used to free them. The id counter is left alone, so ids from before the loss are not handed
    // out again until it wraps.
    Table().FreeAll(kIdHashDelete);
    S().applicationSurface = kNoApplicationSurface;
}

void Surface_ForEach(void (*fn)(const SurfaceRecord& record, void* context), void* context) {
    Table().ForEach([&](int32_t, SurfaceRecord* record) { fn(*record, context); });
}

int32_t Surface_Count() {
    return Table().Count();
}

void Surface_SetDepthDisabled(bool disabled) {
    S().depthDisabled = disabled;
    // The texture module takes the opposite sense: it is told whether to make a depth buffer, not
    // whether to leave it out.
    Texture_SetSurfaceDepth(!disabled);
}

bool Surface_GetDepthDisabled() {
    return S().depthDisabled;
}

int32_t Surface_GetApplicationSurface() {
    return S().applicationSurface;
}
void Surface_SetApplicationSurface(int32_t id) {
    // The id is stored even if it names no surface yet; the recorded size then keeps its earlier
    // value until a surface is created under that id.
    S().applicationSurface = id;
    if (const SurfaceRecord* record = Surface_Get(id)) SetApplicationSize(record->width, record->height);
}

void Surface_SetPendingApplicationSize(int32_t width, int32_t height) {
    // Only one request is held: a second one made before the first is taken replaces it.
    S().pendingSize = true;
    S().pendingWidth = width;
    S().pendingHeight = height;
}

bool Surface_TakePendingApplicationSize(int32_t& width, int32_t& height) {
    // The output arguments are left untouched when nothing is pending.
    if (!S().pendingSize) return false;
    S().pendingSize = false;
    width = S().pendingWidth;
    height = S().pendingHeight;
    return true;
}

// ---- The stack ----------------------------------------------------------------------------------

bool Surface_SetTarget(int32_t slot, int32_t id) {
    SurfaceState& s = S();
    if (slot < 0 || slot >= kSurfaceTargetSlots) return false;
    // Queued drawing belongs to the old target, so it is flushed before the switch. Setting the
    // surface that is already in the slot needs neither a flush nor a device.
    if (id != s.targets[slot]) {
        if (!GR_HasDevice()) return false;
        VertexBatch_Flush();
    }
    SurfaceRecord* record = Surface_Get(id);
    if (!record) {
        Error_Runtime("Trying to set a surface target that does not exist.");
        return false;
    }
    GRTexture* texture = LiveTexture(id);
    if (!texture) return false;
    if (s.depth >= kSurfaceStackSize) {
        Error_Runtime(
            "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().");
        return false;
    }
    // Extra slots push no frame. A change made here is undone when the enclosing frame is popped,
    // since that frame recorded all four slots when it was pushed.
    if (slot > 0) {
        if (id == s.targets[slot]) return true;
        s.targets[slot] = id;
        return RenderTarget_Set(slot, texture);
    }

    SurfaceStackFrame& frame = s.frames[s.depth];
    // The array entry is reused by later pushes, so it is cleared first. A pushedLevel left over
    // from an earlier use would make the reset pop a GPU level that this frame never pushed.
    frame = SurfaceStackFrame{};
    const ScreenViewport& viewport = Graphics_GetViewport();
    frame.viewport[0] = viewport.x;
    frame.viewport[1] = viewport.y;
    frame.viewport[2] = viewport.width;
    frame.viewport[3] = viewport.height;
    // Must run before the surface's own view is set up below, which replaces the values being
    // saved.
    SaveView(frame);
    frame.cullBypass = GetCullBypass();
    std::memcpy(frame.targets, s.targets, sizeof frame.targets);
    ++s.depth;

    // Setting the same surface again still pushes a frame, so that its reset has something to pop,
    // but no GPU level. For set A, set A, reset, reset from an empty stack, the depth goes 1, 2,
    // 1, 0 while one level is pushed by the first call and popped by the last.
    if (id != s.targets[0]) {
        if (!RenderTarget_PushLevel()) {
            Error_Runtime("surface stack is full - ensure surface_reset_target() is called for each "
                          "surface_set_target().");
            return false;
        }
        frame.pushedLevel = true;
        if (!RenderTarget_Set(0, texture)) return false;
        Graphics_SetViewport(0, 0, record->width, record->height);
        SetupSurfaceView(record->width, record->height);
        s.targets[0] = id;
        Graphics_InvalidateViewBounds();
    }
    return true;
}

bool Surface_ResetTargetDirect() {
    SurfaceState& s = S();
    if (s.depth <= 0) {
        Error_Runtime("Unbalanced surface stack. you are trying to pop a surface that has not been set.");
        return false;
    }
    // Taken as a copy because the depth drops before the view hooks run; a push from there would
    // overwrite the array entry.
    const SurfaceStackFrame frame = s.frames[s.depth - 1];
    // The ids the frame recorded are checked again: a surface freed meanwhile is no target any more.
    int32_t restored[kSurfaceTargetSlots];
    bool changed = false;
    for (int32_t slot = kSurfaceTargetSlots - 1; slot >= 0; --slot) {
        const int32_t id = frame.targets[slot];
        restored[slot] = id >= 0 && !LiveTexture(id) ? -1 : id;
        // Compared with the recorded id, not the checked one, so a recorded surface that has since
        // been freed still counts as a change when the current slot differs from it.
        if (s.targets[slot] != id) changed = true;
    }
    if (changed || frame.pushedLevel) {
        // Leaves before the depth is lowered, so the frame stays on the stack. Surface_ClearStack
        // relies on the unchanged depth to notice this.
        if (!GR_HasDevice()) return false;
        VertexBatch_Flush();
        if (frame.pushedLevel) {
            if (!RenderTarget_PopLevel()) return false;
        } else {
            // Only extra targets changed within this frame, on the level it shares with the one below.
            for (int32_t slot = 1; slot < kSurfaceTargetSlots; ++slot)
                if (s.targets[slot] != restored[slot]) RenderTarget_Set(slot, LiveTexture(restored[slot]));
        }
    }
    --s.depth;
    std::memcpy(s.targets, restored, sizeof s.targets);
    // Put back even when no target changed, since the bypass may have been altered since the push.
    SetCullBypass(frame.cullBypass);

    // When the last frame is popped during the GUI events, the GUI hook takes the place of the
    // viewport and view restore below, because drawing goes on in the GUI's projection and not in
    // the recorded view.
    if (GuiRunning() && s.depth == 0) {
        if (s.hooks.setupGui) s.hooks.setupGui();
        return true;
    }
    if (changed) {
        Graphics_SetViewport(frame.viewport[0], frame.viewport[1], frame.viewport[2], frame.viewport[3]);
        RestoreView(frame);
        Graphics_InvalidateViewBounds();
    }
    return true;
}

int32_t Surface_GetTarget() {
    return S().targets[0];
}

int32_t Surface_GetTargetExt(int32_t slot) {
    if (slot < 0 || slot >= kSurfaceTargetSlots) return -1;
    return S().targets[slot];
}

int32_t Surface_StackDepth() {
    return S().depth;
}

const SurfaceStackFrame& Surface_StackFrame(int32_t index) {
    // The index is not checked. The reference points into the stack's own array, so a later push
    // at that depth changes what it shows.
    return S().frames[index];
}

void Surface_ClearStack() {
    SurfaceState& s = S();
    while (s.depth > 0) {
        const int32_t before = s.depth;
        Surface_ResetTargetDirect();
        // An unchanged depth means the pop was refused. Dropping the frame by hand guarantees that
        // each pass lowers the depth by one and the loop ends.
        if (s.depth == before) {
            // Without a device nothing can be popped on the GPU side: drop the frame anyway.
            --s.depth;
            std::memcpy(s.targets, s.frames[s.depth].targets, sizeof s.targets);
        }
    }
}

// ---- Pixels -------------------------------------------------------------------------------------

std::unique_ptr<TBitmap> Surface_GrabPixels(int32_t id, int32_t x, int32_t y, int32_t width, int32_t height) {
    if (!GR_HasDevice()) return nullptr;
    SurfaceRecord* record = Surface_Get(id);
    GRTexture* texture = LiveTexture(id);
    // A bitmap holds no more than an image the decoders accept.
    if (!record || !texture || !Image_SizeAllowed(width, height)) return nullptr;
    // Drawing still queued for the surface must reach it first, or the pixels read would lack it.
    VertexBatch_Flush();
    // The sums are made in 64 bits, as x near the top of the 32-bit range plus a width would
    // overflow. Falling outside is only logged: on a surface 100 wide, x = 90 with width 20 ends
    // at 110, so the message appears and columns 10 to 19 of the result are 0.
    const bool inside = x >= 0 && y >= 0 && x + static_cast<int64_t>(width) <= record->width &&
                        y + static_cast<int64_t>(height) <= record->height;
    if (!inside) {
        DebugConsole->Output(
            "Trying to grab data from outside surface bounds: x = %d, y = %d, w = %d, h = %d\n", x, y, width,
            height);
    }
    // The read-back keeps the requested size with zeros where the texture is not.
    uint32_t* pixels = Texture_ReadPixels(texture, x, y, width, height);
    auto bitmap = TBitmap_Create();
    bitmap->SetPixelFormat(7);
    bitmap->SetWidth(width);
    bitmap->SetHeight(height);
    for (int32_t row = 0; row < height; ++row) {
        uint8_t* line = nullptr;
        bitmap->ScanLine(row, &line, nullptr);
        if (!line) break;
        // The pixels read back are packed without gaps while the bitmap gives its own address for
        // each row, hence the copy row by row. At width 16, row 3 starts at pixel 48 and takes 64
        // bytes. If the read-back gave nothing, the rows are zeroed and a bitmap is still
        // returned.
        if (pixels) {
            std::memcpy(line, pixels + static_cast<size_t>(row) * width, static_cast<size_t>(width) * 4);
        } else {
            std::memset(line, 0, static_cast<size_t>(width) * 4);
        }
    }
    // The read-back buffer belongs to this function and goes back to the memory manager; the
    // bitmap has its own copy.
    if (pixels) MemoryManager_Free(pixels);
    return bitmap;
}

// ---- Drawing ------------------------------------------------------------------------------------

bool Surface_Draw(int32_t id, float x, float y) {
    SurfaceRecord* record = Surface_Get(id);
    if (!record) return false;
    return Texture_DrawSimple(record->texture, x, y);
}

bool Surface_DrawExt(int32_t id, float x, float y, float xScale, float yScale, float angle, uint32_t colour,
                     float alpha) {
    SurfaceRecord* record = Surface_Get(id);
    if (!record) return false;
    // The texture call takes radians: 90 degrees becomes about 1.5708.
    return Texture_DrawExt(record->texture, 0.0f, 0.0f, x, y, xScale, yScale, angle * kDegreesToRadians,
                           colour, alpha);
}

bool Surface_DrawStretched(int32_t id, float x, float y, float width, float height, uint32_t colour,
                           float alpha) {
    SurfaceRecord* record = Surface_Get(id);
    if (!record) return false;
    // The record's size is a divisor below, and a released surface has size 0 x 0, so it is turned
    // away here.
    if (width <= 0.0f || height <= 0.0f || record->width <= 0 || record->height <= 0) return false;
    // Stretching is drawing at a scale: a surface 64 wide drawn 160 wide gets a horizontal scale
    // of 2.5.
    return Texture_DrawExt(record->texture, 0.0f, 0.0f, x, y, width / static_cast<float>(record->width),
                           height / static_cast<float>(record->height), 0.0f, colour, alpha);
}

bool Surface_DrawPart(int32_t id, float left, float top, float width, float height, float x, float y,
                      float xScale, float yScale, uint32_t colour, float alpha) {
    SurfaceRecord* record = Surface_Get(id);
    if (!record) {
        Error_Runtime("Trying to use non-existing surface.");
        return false;
    }
    return Texture_DrawPart(record->texture, left, top, width, height, x, y, xScale, yScale, 0.0f, colour,
                            alpha);
}

bool Surface_DrawGeneral(int32_t id, float left, float top, float width, float height, float x, float y,
                         float xScale, float yScale, float angle, uint32_t colour1, uint32_t colour2,
                         uint32_t colour3, uint32_t colour4, float alpha) {
    SurfaceRecord* record = Surface_Get(id);
    if (!record) return false;
    return Texture_DrawGeneral(record->texture, left, top, width, height, x, y, xScale, yScale,
                               angle * kDegreesToRadians, colour1, colour2, colour3, colour4, alpha);
}

bool Surface_DrawTiled(int32_t id, float x, float y, float xScale, float yScale, bool tileAcross,
                       bool tileDown, float areaLeft, float areaTop, float areaWidth, float areaHeight,
                       uint32_t colour, float alpha) {
    SurfaceRecord* record = Surface_Get(id);
    if (!record) return false;
    return Texture_DrawTiled(record->texture, 0.0f, 0.0f, x, y, xScale, yScale, tileAcross, tileDown,
                             areaLeft, areaTop, areaWidth, areaHeight, colour, alpha);
}

void Surface_ResetAll() {
    SurfaceState& s = S();
    // The stack is emptied while the surfaces still exist, so the pops can look up the ids
    // recorded in the frames.
    Surface_ClearStack();
    for (int32_t slot = 1; slot < kSurfaceTargetSlots; ++slot) {
        // Extra slots set outside any frame are not undone by emptying the stack, so they are
        // unbound here.
        if (s.targets[slot] >= 0) RenderTarget_Set(slot, nullptr);
        s.targets[slot] = -1;
    }
    s.targets[0] = -1;
    // Surface_Free deletes from the table, which must not happen during a walk over it, so the ids
    // are listed first.
    std::vector<int32_t> ids;
    Table().ForEach([&](int32_t key, SurfaceRecord*) { ids.push_back(key); });
    for (int32_t id : ids)
        Surface_Free(id, true);
    Table().FreeAll(kIdHashDelete);
    s.nextId = 0;
    s.applicationSurface = kNoApplicationSurface;
    s.pendingSize = false;
    s.cullBypass = 0;
    // Goes through the setter so that the texture module's setting is reset together with the
    // flag.
    Surface_SetDepthDisabled(false);
}

void Surface_SaveViewArea(SurfaceStackFrame& frame) {
    const ViewArea& area = Graphics_GetViewArea();
    frame.view[0] = area.x;
    frame.view[1] = area.y;
    frame.view[2] = area.width;
    frame.view[3] = area.height;
    frame.view[4] = area.angle;
    // Marks the frame's two matrices as not filled in; only the five view values are meaningful.
    frame.hasCamera = false;
}
