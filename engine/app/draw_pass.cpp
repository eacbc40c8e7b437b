#include "engine/app/draw_pass.h"

#include <algorithm>
#include <vector>

#include "engine/app/game_options.h"
#include "engine/app/game_variables.h"
#include "engine/app/layer_drawing.h"
#include "engine/app/render_views.h"
#include "engine/app/room_view_variables.h"
#include "engine/app/view_mapping.h"
#include "engine/core/code/game_header.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/scripts.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/profiler.h"
#include "engine/core/ref_string.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/invocation.h"
#include "engine/core/value_conversion.h"
#include "engine/gpu/frame_passes.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/gpu_state.h"
#include "engine/gpu/graphics_clear.h"
#include "engine/gpu/gui_settings.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/render_state.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/platform/matrix_identity.h"
#include "engine/platform/window_sources.h"
#include "engine/render/draw_self.h"
#include "engine/render/sprite.h"
#include "engine/render/sprite_table.h"
#include "engine/render/surfaces.h"
#include "engine/world/camera.h"
#include "engine/world/event_context.h"
#include "engine/world/events.h"
#include "engine/world/frame_loop.h"
#include "engine/world/game_resets.h"
#include "engine/world/instance_state.h"
#include "engine/world/layer.h"
#include "engine/world/layer_draw_depth.h"
#include "engine/world/object_event_lists.h"
#include "engine/world/object_table.h"
#include "engine/world/room.h"

namespace {

AppSurfaceState g_app;
FrameDrawState g_frame;

constexpr int32_t kDrawEvent = 8;
constexpr int32_t kDraw = 0, kDrawGui = 64, kDrawBegin = 72, kDrawEnd = 73, kDrawGuiBegin = 74, kDrawGuiEnd = 75,
                  kPreDraw = 76, kPostDraw = 77;

int FrameWidth() { return Graphics_GetFrameTextureWidth(); }
int FrameHeight() { return Graphics_GetFrameTextureHeight(); }

// The window colour as a clear colour (opaque).
uint32_t WindowColour() { return 0xFF000000u | (Options_Get().windowColour & 0xFFFFFFu); }

void ClearWithWindowColour() { Graphics_Clear(WindowColour(), 1.0f, 0, kClearColour | kClearDepth); }

void SetRect(int32_t rect[4], int32_t left, int32_t top, int32_t right, int32_t bottom) {
    rect[0] = left;
    rect[1] = top;
    rect[2] = right;
    rect[3] = bottom;
}

// The rectangle culling and tiling read while a view is drawn.
void CurrentViewRect(int32_t rect[4]) {
    const ViewRect& r = Graphics_GetViewRect();
    SetRect(rect, r.left, r.top, r.right, r.bottom);
}

bool Drawable(const CInstance* instance) {
    constexpr uint32_t kGone = kInstanceFlagDeleted | kInstanceFlagDeactivated;
    return instance && (instance->flags & kInstanceFlagVisible) && !(instance->flags & kGone) &&
           instance->objectResource;
}

// How one walk of a draw event runs: with the layers' depths (draw events) or without (pre- and
// post-draw), and whether a clear is still to be done before the first instance that gets the event.
struct EventWalk {
    int32_t type;
    int32_t subtype;
    bool withDepth;
    bool clearFirst;
    bool cleared = false;

    // The draw event draws an instance whose object has none with its own sprite.
    bool DefaultDraws() const { return type == kDrawEvent && subtype == kDraw; }

    void Run(CInstance* instance) {
        if (!Drawable(instance)) return;
        if (!instance->objectResource->HasEvent(type, subtype)) {
            if (DefaultDraws() && !(instance->flags & kInstanceFlagMadeBySequence)) Sprite_DrawInstanceDefault(instance);
            return;
        }
        if (clearFirst && !cleared) {
            ClearWithWindowColour();
            cleared = true;
        }
        Event_PerformOnInstance(instance, instance, type, subtype);
    }
    void LayerDepth(const CLayer* layer) const {
        if (withDepth) Draw_SetDepth(Layer_DrawDepthFor(layer->depth));
    }
};

// Rooms without layers: the room's instances, deepest first (the order in which they are drawn).
void WalkWithoutLayers(EventWalk& walk) {
    std::vector<PLObjectBase*> items = Room_ActiveSnapshot();
    std::stable_sort(items.begin(), items.end(), [](PLObjectBase* a, PLObjectBase* b) {
        return static_cast<CInstance*>(a)->depth > static_cast<CInstance*>(b)->depth;
    });
    for (PLObjectBase* item : items) walk.Run(static_cast<CInstance*>(item));
}

// Every visible layer from the highest depth down: its begin script, its leading run of instance
// elements up to the first deactivated instance, its end script. The next element and layer are read
// before the scripts and events run, which may add elements and layers.
void WalkLayers(CRoom* room, EventWalk& walk) {
    for (CLayer* layer = room->lastLayer; layer;) {
        CLayer* const lower = layer->prev;
        const int32_t lowerId = lower ? lower->id : -1;
        if (layer->visible) {
            const int32_t id = layer->id;
            Render_RunLayerScript(id, layer->beginScript, walk.type, walk.subtype);
            walk.LayerDepth(layer);
            for (CLayerElement* element = layer->elements.first; element;) {
                if (element->kind != kLayerElementInstance) break;
                CLayerElement* const next = element->next;
                CInstance* instance = static_cast<CLayerInstanceElement*>(element)->instance;
                if (instance && (instance->flags & kInstanceFlagDeactivated)) break;
                walk.Run(instance);
                element = next;
            }
            // The scripts and events may have destroyed the layer.
            if (CLayer* still = Layer_FindById(room, id)) Render_RunLayerScript(id, still->endScript, walk.type, walk.subtype);
            // A layer below that the scripts or events destroyed ends the walk.
            if (lower && Layer_FindById(room, lowerId) != lower) break;
        }
        layer = lower;
    }
}

void Walk(CRoom* room, EventWalk& walk) {
    if (!room->firstLayer) {
        WalkWithoutLayers(walk);
        return;
    }
    // While no layer script has ever run, the objects that have the event decide: none with a live
    // first instance runs nothing; one object with one instance runs only that instance's layer.
    if (!Layer_GetScriptInstance() && !walk.DefaultDraws()) {
        const std::vector<int32_t>& objects = ObjectLists_Get(walk.type, walk.subtype);
        bool any = false;
        for (int32_t object : objects) {
            const PLObjectBase* first = Object_InstanceCount(object) > 0 ? Object_InstanceAt(object, 0) : nullptr;
            if (first && !(Instance_GetFlags(first) & kInstanceFlagDeleted)) {
                any = true;
                break;
            }
        }
        if (!any) return;
        if (objects.size() == 1 && Object_InstanceCount(objects[0]) == 1) {
            auto* instance = static_cast<CInstance*>(Object_InstanceAt(objects[0], 0));
            CLayer* layer = Layer_FindById(room, instance->layerId);
            if (!layer || !layer->visible) return;
            const int32_t id = layer->id;
            Render_RunLayerScript(id, layer->beginScript, walk.type, walk.subtype);
            walk.LayerDepth(layer);
            walk.Run(instance);
            if (CLayer* still = Layer_FindById(room, id)) Render_RunLayerScript(id, still->endScript, walk.type, walk.subtype);
            return;
        }
    }
    WalkLayers(room, walk);
}

// Puts the current event values back however the script leaves.
struct EventContextScope {
    int objectIndex = g_CurrentObjectIndex;
    int type = g_CurrentEventType;
    int subtype = g_CurrentEventSubtype;
    ~EventContextScope() {
        g_CurrentObjectIndex = objectIndex;
        g_CurrentEventType = type;
        g_CurrentEventSubtype = subtype;
    }
};

bool IsMethodValue(const RValue& value) {
    return value.Kind() == VALUE_OBJECT && value.obj && value.obj->objectType == OBJECT_TYPE_METHOD;
}

// The rectangle (0, 0, width, height) as what is drawn: the default camera fitted to it and made active
// in version-2 mode, else the view area. Without a default camera the view area serves in either mode.
void FitDefaultView(bool versionTwo, float width, float height) {
    if (versionTwo) {
        if (CCamera* camera = CameraManager().Find(Camera_GetDefaultId())) {
            Render_SetupViewCamera(0.0f, 0.0f, width, height, 0.0f, camera);
            CameraManager().SetActive(camera->GetID());
            return;
        }
        CameraManager().SetActive(-1);
    }
    Graphics_SetViewArea(0.0f, 0.0f, width, height, 0.0f);
}

// The cursor sprite, when cursor_sprite names one, over everything at the mouse's window position
// (frame pixels: the view only centres the frame's projection), never culled.
void DrawCursorSprite(int frameWidth, int frameHeight) {
    CSprite* sprite = Sprite_Data(Game_Status().cursorSprite);
    if (!sprite) return;
    float view[16];
    Matrix_Identity(view);
    view[12] = -static_cast<float>(frameWidth) * 0.5f;
    view[13] = -static_cast<float>(frameHeight) * 0.5f;
    view[14] = 16000.0f;
    Matrix_Set(kMatrixView, view);
    const uint8_t bypass = Surface_GetSpriteCullBypass();
    Surface_SetSpriteCullBypass(1);
    // Nothing moves the cursor's image index from its start value.
    constexpr float kCursorImageIndex = 0.0f;
    sprite->Draw(kCursorImageIndex, static_cast<float>(Window_GetMouseX()), static_cast<float>(Window_GetMouseY()),
                 1.0f, 1.0f, 0.0f, 0xFFFFFF, 1.0f);
    Surface_SetSpriteCullBypass(bypass);
}

// The frame-loop step and the readers of the built-in variables.
[[maybe_unused]] const bool s_drawPassInstalled = (Run_SetDrawPass(Render_DrawFrame), true);
[[maybe_unused]] const bool s_viewReaderInstalled = (RoomView_SetCurrentViewReader([] { return g_frame.viewIndex; }), true);
[[maybe_unused]] const bool s_surfaceReaderInstalled =
    (Game_SetApplicationSurfaceReader(Surface_GetApplicationSurface), true);

} // namespace

AppSurfaceState& Render_AppSurface() { return g_app; }
FrameDrawState& Render_FrameState() { return g_frame; }

void Render_RunLayerScript(int32_t layerId, const RValue& script, int32_t eventType, int32_t eventNumber) {
    const bool method = IsMethodValue(script);
    if (!method && script.Kind() == VALUE_OBJECT) return;
    EventContextScope context;
    g_CurrentObjectIndex = layerId;
    g_CurrentEventType = eventType;
    g_CurrentEventSubtype = eventNumber;
    RValue result = RValue_MakeUndefined();
    if (method) {
        CInstance* self = CameraManager().GetScriptInstance();
        if (!self) self = Layer_EnsureScriptInstance();
        Method_TryCall(self, &result, &script, 0, nullptr);
    } else {
        const int32_t index = RValue_ToInt32(&script);
        if (index == -1) return;
        if (Run_IsPrototypeObjectModel()) {
            PLObjectBase* global = Variable_GetGlobalObject();
            Script_RunByIndex(index, global, global, 0, &result, nullptr);
        } else {
            CInstance* instance = Layer_EnsureScriptInstance();
            instance->flags |= kInstanceFlagOnLayer;
            instance->layerId = layerId;
            struct LayerReset {
                CInstance* instance;
                ~LayerReset() { instance->layerId = -1; }
            } reset{instance};
            Script_RunByIndex(index, instance, instance, 0, &result, nullptr);
        }
    }
    result.Free();
}

void Render_PerformDrawEvent(const int32_t rect[4], int32_t type, int32_t subtype) {
    std::copy(rect, rect + 4, g_frame.viewRect);
    CRoom* room = Room_GetCurrent();
    if (!room) return;
    EventWalk walk{type, subtype, true, false};
    Walk(room, walk);
}

bool Render_PerformPreOrPostDraw(const int32_t rect[4], int32_t type, int32_t subtype, bool clearFirst) {
    std::copy(rect, rect + 4, g_frame.viewRect);
    CRoom* room = Room_GetCurrent();
    if (!room) return false;
    EventWalk walk{type, subtype, false, clearFirst};
    Walk(room, walk);
    return walk.cleared;
}

void Render_DrawView(const int32_t rect[4]) {
    std::copy(rect, rect + 4, g_frame.viewRect);
    Graphics_InvalidateViewBounds();
    CRoom* room = Room_GetCurrent();
    if (!room) return;
    int flags = 0;
    uint32_t colour = 0;
    if (Draw_GetZTestEnable() || room->clearDisplay) flags |= kClearDepth;
    if (room->showColour) {
        flags |= kClearColour;
        colour = 0xFF000000u | (static_cast<uint32_t>(room->colour) & 0xFFFFFFu);
    }
    if (flags) Graphics_Clear(colour, 1.0f, 0, flags | kClearDepth);
    Render_PerformDrawEvent(rect, kDrawEvent, kDrawBegin);
    if (room->firstLayer)
        Render_DrawLayers(rect);
    else
        Render_DrawLegacyByDepth(rect);
    Render_PerformDrawEvent(rect, kDrawEvent, kDrawEnd);
}

BlitRect Render_KeepAspectRect(int32_t sw, int32_t sh, float x, float y, float width, float height) {
    if (sw <= 0 || sh <= 0) return {x, y, width, height};
    const float aspect = static_cast<float>(sw) / static_cast<float>(sh);
    const float fittedHeight = width / aspect;
    if (height > fittedHeight) {
        const float h = static_cast<float>(sh) / static_cast<float>(sw) * width;
        return {x, y + (height - h) * 0.5f, width, h};
    }
    if (height < fittedHeight) {
        const float w = height * aspect;
        return {x + (width - w) * 0.5f, y, w, height};
    }
    return {x, y, width, height};
}

void Render_BlitApplicationSurface(int32_t id, float x, float y, float width, float height, bool keepAspect,
                                   bool overrideStates) {
    VertexBatch_Flush();
    if (Surface_GetTexture(id) < 0) return;
    if (overrideStates) {
        for (int state : {8, 1, 21, 13, 12, 5, 25}) StateManager_SetRenderState(state, 0);
    }
    const SurfaceRecord* record = Surface_Get(id);
    const BlitRect r = keepAspect ? Render_KeepAspectRect(record->width, record->height, x, y, width, height)
                                  : BlitRect{x, y, width, height};
    // Marked when it lands on whole pixels: then it may be drawn straight into the back buffer.
    const bool aligned = FramePasses_BeginAlignedCopy(r.x, r.y, r.width, r.height, record->width, record->height);
    Surface_DrawStretched(id, r.x, r.y, r.width, r.height, 0xFFFFFF, 1.0f);
    VertexBatch_Flush();
    if (aligned) FramePasses_EndAlignedCopy();
    if (overrideStates) Graphics_FlushState();
}

void Render_DrawFrame() {
    const ProfileScope profile(kProfileStage, kProfileDrawFrameStage);
    CRoom* room = Room_GetCurrent();
    if (!room) return;
    const bool versionTwo = Run_IsVersionTwoMode();
    const int bw = FrameWidth(), bh = FrameHeight();
    AppSurfaceSize& size = g_AppSurfaceSize;
    const bool enabled = g_WindowSources.appSurfaceEnabled;

    // 1. The application surface: made when missing, resized when asked, freed while disabled.
    // Unset: the game window's size from the game data header (the frame's without a header).
    if (size.width < 0 || size.height < 0) {
        const bool header = GameHeader_GetPointer() != nullptr;
        size.width = header ? GameHeader_GetDefaultWindowWidth() : bw;
        size.height = header ? GameHeader_GetDefaultWindowHeight() : bh;
    }
    int32_t id = Surface_GetApplicationSurface();
    if (enabled) {
        if (!g_app.enabledLastFrame && size.savedWidth > 0 && size.savedHeight > 0) {
            size.width = size.savedWidth;
            size.height = size.savedHeight;
        }
        if (id < 0 || !Surface_Exists(id)) {
            id = Surface_Create(size.width, size.height, -1);
            Surface_SetApplicationSurface(id);
            g_app.createdWidth = size.width;
            g_app.createdHeight = size.height;
        }
        int32_t pendingWidth = 0, pendingHeight = 0;
        if (Surface_TakePendingApplicationSize(pendingWidth, pendingHeight) && Surface_Exists(id)) {
            if (Surface_Resize(id, pendingWidth, pendingHeight)) {
                size.width = pendingWidth;
                size.height = pendingHeight;
            }
        }
    } else {
        size.width = bw;
        size.height = bh;
        if (Surface_Exists(id)) Surface_Free(id, true);
        Surface_SetApplicationSurface(kNoApplicationSurface);
        id = kNoApplicationSurface;
    }
    // 2. What counts for the rest of the frame. Without a device, or with a surface that could not be
    // made (a size the device refuses), the room is drawn straight onto the frame.
    g_app.enabledLastFrame = enabled;
    const bool surfaceOn = enabled && GR_HasDevice() && Surface_GetTexture(id) >= 0;

    // 3-5. Pre-draw onto the frame, with a clear owed while the room clears the display.
    const bool zTest = Draw_GetZTestEnable();
    if (versionTwo) Draw_SetZTestFlag(false);
    int32_t rect[4];
    SetRect(rect, 0, 0, bw, bh);
    Graphics_SetViewport(0, 0, bw, bh);
    FitDefaultView(versionTwo, static_cast<float>(bw), static_cast<float>(bh));
    g_frame.portScaleX = g_frame.portScaleY = 1.0f;
    const bool clearFirst = room->clearDisplay && surfaceOn;
    bool clearOwed = clearFirst;
    if (Render_PerformPreOrPostDraw(rect, kDrawEvent, kPreDraw, clearFirst)) clearOwed = false;

    // 6-8.
    Draw_SetZTestFlag(zTest);
    const bool surfacePushed = surfaceOn && Surface_SetTarget(0, id);
    Render_UpdateViews();
    if (!room->firstLayer) Room_SortTiles(room);

    // 9-10. The views, or the whole room.
    if (room->enableViews) {
        if (room->viewClear) ClearWithWindowColour();
        for (int v = 0; v < kRoomSlots; ++v) {
            const RoomView& view = room->views[v];
            if (!view.enabled) continue;
            const ProfileScope viewProfile(kProfileStage, kProfileDrawViewStage);
            g_frame.viewIndex = v;
            g_frame.viewSurfacePushed = false;
            const float scaleX = g_frame.portScaleX, scaleY = g_frame.portScaleY;
            if (view.surfaceId != -1 && Surface_Exists(view.surfaceId)) {
                VertexBatch_Flush();
                if (versionTwo) CameraManager().SetActive(view.cameraId);
                Surface_SetTarget(0, view.surfaceId);
                g_frame.viewSurfacePushed = true;
                Graphics_SetViewport(0, 0, Surface_GetWidth(view.surfaceId), Surface_GetHeight(view.surfaceId));
            } else {
                Graphics_SetViewport(static_cast<int>(static_cast<float>(view.portX) * scaleX),
                                     static_cast<int>(static_cast<float>(view.portY) * scaleY),
                                     static_cast<int>(static_cast<float>(view.portWidth) * scaleX),
                                     static_cast<int>(static_cast<float>(view.portHeight) * scaleY));
            }
            if (versionTwo) {
                if (CCamera* camera = CameraManager().SetActive(view.cameraId)) {
                    camera->RunBeginScript();
                    camera->Apply();
                }
            } else {
                Graphics_SetViewArea(view.viewX, view.viewY, view.viewWidth, view.viewHeight, view.angle);
            }
            int32_t viewRect[4];
            CurrentViewRect(viewRect);
            Render_DrawView(viewRect);
            if (g_frame.viewSurfacePushed) {
                g_frame.viewSurfacePushed = false;
                Surface_ResetTargetDirect();
            }
            g_frame.portScaleX = scaleX;
            g_frame.portScaleY = scaleY;
            if (versionTwo) {
                if (CCamera* camera = CameraManager().SetActive(view.cameraId)) camera->RunEndScript();
                CameraManager().SetActive(-1);
            }
        }
        VertexBatch_Flush();
    } else {
        const ProfileScope viewProfile(kProfileStage, kProfileDrawViewStage);
        g_frame.viewIndex = 0;
        VertexBatch_Flush();
        Graphics_SetViewport(0, 0, size.width, size.height);
        const auto rw = static_cast<float>(room->width), rh = static_cast<float>(room->height);
        FitDefaultView(versionTwo, rw, rh);
        int32_t viewRect[4];
        CurrentViewRect(viewRect);
        Render_DrawView(viewRect);
    }

    // 11.
    if (surfacePushed) Surface_ResetTargetDirect();

    // 12. Post-draw onto the frame; the owed clear first.
    const bool zTestPost = Draw_GetZTestEnable();
    Draw_SetZTestFlag(false);
    Graphics_SetViewport(0, 0, bw, bh);
    Graphics_SetViewArea(0.0f, 0.0f, static_cast<float>(bw), static_cast<float>(bh), 0.0f);
    const float scaleX = g_frame.portScaleX, scaleY = g_frame.portScaleY;
    g_frame.portScaleX = g_frame.portScaleY = 1.0f;
    if (clearOwed) ClearWithWindowColour();
    Render_PerformDrawEvent(rect, kDrawEvent, kPostDraw);

    // 13. Script code that set a target without resetting it: the stack is emptied so that later frames
    // start clean, then the error is raised and the rest of the frame is not drawn.
    if (Surface_StackDepth() > 0) {
        Surface_ClearStack();
        Draw_SetZTestFlag(zTestPost);
        g_frame.portScaleX = scaleX;
        g_frame.portScaleY = scaleY;
        Error_Runtime("Unbalanced surface stack. You MUST use surface_reset_target() for each set.");
        return;
    }

    // 14-15.
    g_frame.portScaleX = scaleX;
    g_frame.portScaleY = scaleY;
    if (versionTwo) Draw_SetDepth(0.0f);
    if (g_WindowSources.appSurfaceAutoDraw && surfaceOn)
        Render_BlitApplicationSurface(id, 0.0f, 0.0f, static_cast<float>(bw), static_cast<float>(bh),
                                      GR_Display().keepAspect, true);

    // 16. The GUI events in window space.
    const bool zWrite = GPU_GetDepthView();
    Draw_SetZTestFlag(zTestPost);
    Draw_SetZTestEnable(false);
    if (!versionTwo) Draw_SetDepth(0.0f);
    g_GuiSettings.inGui = true;
    Render_SetupGUI();
    int32_t guiRect[4];
    std::copy(g_frame.viewRect, g_frame.viewRect + 4, guiRect);
    Render_PerformDrawEvent(guiRect, kDrawEvent, kDrawGuiBegin);
    Render_PerformDrawEvent(guiRect, kDrawEvent, kDrawGui);
    Render_PerformDrawEvent(guiRect, kDrawEvent, kDrawGuiEnd);
    g_GuiSettings.inGui = false;

    // 17-18.
    DrawCursorSprite(bw, bh);
    Draw_SetZTestEnable(zTestPost);
    g_frame.viewIndex = 0;
    GPU_SetZWriteEnable(zWrite);
}

void Caption_InitLabels() {
    static const char* const kCaptions[] = {"Score: '", "Lives: ", "Health: "};
    static const GameCaption kWhich[] = {GameCaption::Score, GameCaption::Lives, GameCaption::Health};
    for (int i = 0; i < 3; ++i) {
        RefString* record = RefString::Create(kCaptions[i]);
        Game_SetCaption(kWhich[i], record);
        RefString_Release(record);
    }
    const int32_t fontPageSize = Game_Status().fontTexturePageSize;
    Game_Status() = GameStatus{};
    Game_Status().fontTexturePageSize = fontPageSize;
    Render_ResetDrawState();
    Run_SetDrawEnabled(true);
    Run_SetDrawPass(Render_DrawFrame);
}

void Render_ResetDrawState() {
    const int32_t id = Surface_GetApplicationSurface();
    if (id >= 0 && Surface_Exists(id)) Surface_Free(id, true);
    Surface_SetApplicationSurface(kNoApplicationSurface);
    int32_t pendingWidth = 0, pendingHeight = 0;
    Surface_TakePendingApplicationSize(pendingWidth, pendingHeight);
    g_app = AppSurfaceState{};
    g_frame = FrameDrawState{};
    g_AppSurfaceSize = AppSurfaceSize{};
    g_WindowSources.appSurfaceEnabled = true;
    g_WindowSources.appSurfaceAutoDraw = true;
    g_GuiSettings.inGui = false;
}
