// Views around the draw pass: the port scale, the legacy view follow, the GUI space and the cache of
// cameras fitted to rectangles.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/app/draw_pass.h"
#include "engine/app/game_data_file.h"
#include "engine/app/render_views.h"
#include "engine/app/view_mapping.h"
#include "engine/core/code/game_code_link.h"
#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/gui_settings.h"
#include "engine/world/camera.h"
#include "engine/world/frame_loop.h"
#include "engine/world/room.h"
#include "tools/game_data_builder/game_data_image.h"

namespace {

ScriptStackFrame* g_stack = nullptr;
NameIdRef* g_none[] = {nullptr};

GameCodeLink* Fill(GameCodeLink* link) {
    *link = GameCodeLink{nullptr, 0, 1, 1, 0, g_none, g_none, nullptr, &g_stack};
    return link;
}

// A room of width x height with one object's instance at (x, y) and the given views.
void LoadRoom(int32_t width, int32_t height, const std::vector<gamedata::RoomViewDef>& views, int32_t x = 0,
              int32_t y = 0) {
    using namespace gamedata;
    GameDataContents g;
    g.header.roomOrder = {0};
    g.objects = {ObjectDef{}};
    g.objects[0].name = "obj_target";
    RoomDef room;
    room.name = "rm_views";
    room.width = width;
    room.height = height;
    room.enableViews = !views.empty();
    room.views = views;
    room.instances = {{x, y, 0, 0, -1, -1}};
    g.rooms = {room};
    GameCodeLink_SetFillFunction(Fill);
    const std::vector<uint8_t> bytes = WriteGameData(g);
    std::string error;
    ASSERT_TRUE(GameData_Load(bytes.data(), bytes.size(), &error)) << error;
    Run_Start();
}

class RenderViewsTest : public ::testing::Test {
protected:
    void SetUp() override { Caption_InitLabels(); }
    void TearDown() override {
        Run_SetVersionTwoMode(true);
        Game_EndAll();
        GameData_Free();
        GameCodeLink_SetFillFunction(nullptr);
        Render_ResetDrawState();
        Gui_ResetSettings();
        Window_SetViewFrameForTest(nullptr);
    }
};

gamedata::RoomViewDef View(int32_t portX, int32_t portY, int32_t portWidth, int32_t portHeight) {
    gamedata::RoomViewDef v;
    v.portX = portX;
    v.portY = portY;
    v.portWidth = portWidth;
    v.portHeight = portHeight;
    return v;
}

// The application surface's size over the extent of the visible views' ports.
TEST_F(RenderViewsTest, PortScaleIsTheSurfaceOverThePortsExtent) {
    struct Case {
        std::vector<gamedata::RoomViewDef> views;
        int32_t surfaceWidth, surfaceHeight;
        float scaleX, scaleY;
    };
    const Case cases[] = {
        {{View(0, 0, 320, 240), View(320, 0, 320, 240)}, 1280, 480, 2.0f, 2.0f},
        {{View(100, 50, 200, 100)}, 100, 200, 0.5f, 2.0f}, // the extent starts at the lowest port
        {{View(0, 0, 320, 240), View(0, 240, 320, 240)}, 320, 480, 1.0f, 1.0f},
    };
    for (const Case& c : cases) {
        LoadRoom(640, 480, c.views);
        g_AppSurfaceSize.width = c.surfaceWidth;
        g_AppSurfaceSize.height = c.surfaceHeight;
        Render_UpdateViews();
        EXPECT_FLOAT_EQ(Render_FrameState().portScaleX, c.scaleX) << c.surfaceWidth;
        EXPECT_FLOAT_EQ(Render_FrameState().portScaleY, c.scaleY) << c.surfaceHeight;
        for (size_t v = 0; v < c.views.size(); ++v) {
            const ViewMapping& m = Window_GetViewMapping(static_cast<int>(v));
            EXPECT_TRUE(m.inUse);
            EXPECT_EQ(m.portX, static_cast<float>(c.views[v].portX));
            EXPECT_EQ(m.portWidth, static_cast<float>(c.views[v].portWidth));
        }
        EXPECT_FALSE(Window_GetViewMapping(static_cast<int>(c.views.size())).inUse);
        TearDown();
        SetUp();
    }
}

// Ports whose far edges pass the integer range: the window is fitted to the range's end and the
// port scale comes from the edges summed as reals.
TEST_F(RenderViewsTest, PortsAtTheEndOfTheIntegerRange) {
    LoadRoom(640, 480, {View(INT32_MAX - 10, INT32_MAX - 10, 100, 100), View(0, 0, INT32_MAX, INT32_MAX)});
    Room_ResizeWindowToViews();
    g_AppSurfaceSize.width = 640;
    g_AppSurfaceSize.height = 480;
    Render_UpdateViews();
    const float extent = static_cast<float>(INT32_MAX - 10) + 100.0f;
    EXPECT_FLOAT_EQ(Render_FrameState().portScaleX, 640.0f / extent);
    EXPECT_FLOAT_EQ(Render_FrameState().portScaleY, 480.0f / extent);
}

// The legacy follow (outside version-2 mode): centred when 2 x border reaches the view's width, kept
// inside the room (a view wider than the room ends at room width - view width), moved at most the
// speed per step.
TEST_F(RenderViewsTest, LegacyViewsFollowTheirInstance) {
    struct Case {
        const char* name;
        int32_t roomWidth, viewX, viewWidth, border, speed, targetX;
        float wantX;
    };
    const Case cases[] = {
        {"centred", 2000, 0, 320, 200, -1, 1000, 840},
        {"border pushes right", 2000, 0, 320, 32, -1, 400, 112},
        {"border pushes left", 2000, 500, 320, 32, -1, 520, 488},
        {"inside the border stays", 2000, 100, 320, 32, -1, 200, 100},
        {"speed limits the move", 2000, 0, 320, 32, 4, 400, 4},
        {"room end", 1000, 0, 320, 32, -1, 990, 680},
        {"view wider than the room", 200, 0, 320, 32, -1, 100, -120},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        gamedata::RoomViewDef v = View(0, 0, c.viewWidth, 240);
        v.x = c.viewX;
        v.width = c.viewWidth;
        v.borderH = c.border;
        v.hspeed = c.speed;
        v.object = 0;
        LoadRoom(c.roomWidth, 480, {v}, c.targetX, 10);
        Run_SetVersionTwoMode(false);
        Render_UpdateViews();
        EXPECT_FLOAT_EQ(Room_GetCurrent()->views[0].viewX, c.wantX);
        TearDown();
        SetUp();
    }
    // A target whose position names no pixel (NaN, or beyond the integers) counts as the leftmost
    // integer: the view goes to the room's left edge.
    for (const float x : {NAN, 1e20f, -1e20f, 3e9f}) {
        SCOPED_TRACE(x);
        gamedata::RoomViewDef v = View(0, 0, 320, 240);
        v.x = 500;
        v.borderH = 32;
        v.hspeed = -1;
        v.object = 0;
        LoadRoom(2000, 480, {v}, 600, 10);
        Run_SetVersionTwoMode(false);
        auto* target = static_cast<CInstance*>(Object_InstanceAt(0, 0));
        ASSERT_NE(target, nullptr);
        target->x = x;
        Render_UpdateViews();
        EXPECT_FLOAT_EQ(Room_GetCurrent()->views[0].viewX, 0.0f);
        TearDown();
        SetUp();
    }
}

// The GUI space: with maximise off the scales are the application surface's rectangle in the window
// over the GUI size, the offsets half that rectangle; with maximise on, the given scales and offsets
// from the frame's centre. The view rectangle covers the frame in GUI units.
TEST_F(RenderViewsTest, GuiTransformFollowsTheSettings) {
    GR_Display().frameWidth = 1280;
    GR_Display().frameHeight = 720;
    ViewFrame frame;
    frame.clientWidth = frame.backBufferWidth = frame.baseWidth = 1280;
    frame.clientHeight = frame.backBufferHeight = frame.baseHeight = 720;
    Window_SetViewFrameForTest(&frame);
    struct Case {
        const char* name;
        GuiSettings gui;
        float scaleX, scaleY, offsetX, offsetY;
        int32_t rect[4];
    };
    GuiSettings sized;
    sized.guiWidth = 640;
    sized.guiHeight = 360;
    GuiSettings maximised;
    maximised.maximise = true;
    maximised.guiScaleX = 4;
    maximised.guiScaleY = 2;
    GuiSettings offset = maximised;
    offset.guiOffsetX = 40;
    offset.guiOffsetY = kGuiNoOffset;
    const Case cases[] = {
        {"640 x 360 in 1280 x 720", sized, 2, 2, -640, -360, {0, 0, 640, 360}},
        {"maximised", maximised, 4, 2, -640, -360, {0, 0, 320, 360}},
        {"maximised with an x offset", offset, 4, 2, -600, -360, {-10, 0, 310, 360}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_GuiSettings = c.gui;
        const GuiTransform t = Render_ComputeGUITransform();
        EXPECT_FLOAT_EQ(t.scaleX, c.scaleX);
        EXPECT_FLOAT_EQ(t.scaleY, c.scaleY);
        EXPECT_FLOAT_EQ(t.offsetX, c.offsetX);
        EXPECT_FLOAT_EQ(t.offsetY, c.offsetY);
        // The inverse takes a window pixel back: the frame's top-left corner is the rectangle's.
        EXPECT_FLOAT_EQ(t.inverse[12], -(640.0f + c.offsetX) / c.scaleX);
        Render_SetupGUIViewRect();
        const int32_t* r = Render_FrameState().viewRect;
        EXPECT_EQ((std::vector<int32_t>{r[0], r[1], r[2], r[3]}),
                  (std::vector<int32_t>{c.rect[0], c.rect[1], c.rect[2], c.rect[3]}));
    }
    // A zero scale gives edges without end: held to the integer range, an undefined one (0 / 0) at 0.
    GuiSettings flat = maximised;
    flat.guiScaleX = flat.guiScaleY = 0;
    g_GuiSettings = flat;
    Render_SetupGUIViewRect();
    const int32_t* r = Render_FrameState().viewRect;
    EXPECT_EQ((std::vector<int32_t>{r[0], r[1], r[2], r[3]}), (std::vector<int32_t>{0, 0, INT32_MAX, INT32_MAX}));
    GR_Display().frameWidth = GR_Display().frameHeight = 0;
}

// Cameras fitted to rectangles come from the cache when the rectangle matches within the epsilon (the
// slot takes the current frame as its stamp); a seventeenth rectangle replaces the least recently used.
TEST_F(RenderViewsTest, TheViewCameraCacheReusesAndReplacesSlots) {
    ViewCameraCache_Reset();
    CCamera* camera = CameraManager().CreateCamera();
    ASSERT_NE(camera, nullptr);
    for (int i = 0; i < kViewCameraCacheSlots; ++i) {
        ViewCameraCache_SetFrameForTest(10 + i);
        Render_SetupViewCamera(static_cast<float>(i * 10), 0, 320, 240, 0, camera);
        EXPECT_EQ(ViewCameraCache_Stamp(i), 10 + i);
    }
    // Slot 0's rectangle again, off by less than the epsilon: a hit, restamped, copied into the camera.
    camera->SetViewX(999);
    ViewCameraCache_SetFrameForTest(50);
    Render_SetupViewCamera(0.000005f, 0, 320, 240, 0, camera);
    EXPECT_EQ(ViewCameraCache_Stamp(0), 50);
    EXPECT_FLOAT_EQ(camera->GetViewX(), 0.0f);
    // A new rectangle goes where the oldest stamp is: slot 1 (stamp 11).
    ViewCameraCache_SetFrameForTest(60);
    Render_SetupViewCamera(500, 0, 320, 240, 0, camera);
    EXPECT_EQ(ViewCameraCache_Stamp(1), 60);
    EXPECT_FLOAT_EQ(ViewCameraCache_Camera(1).GetViewX(), 500.0f);
    EXPECT_EQ(ViewCameraCache_Stamp(0), 50);
    // A camera's matrices are centred on the rectangle: the inverse view's translation is its centre.
    EXPECT_FLOAT_EQ(camera->invViewMat.m[12], 660.0f);
    EXPECT_FLOAT_EQ(camera->invViewMat.m[13], 120.0f);
    // A 3D camera is built afresh and looks at the rectangle's centre from a distance of its width; the
    // cache is left alone.
    float perspective[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, -1, 0};
    camera->SetProjMat(perspective);
    ASSERT_FALSE(camera->Is2D());
    ViewCameraCache_SetFrameForTest(70);
    Render_SetupViewCamera(0, 0, 320, 240, 0, camera);
    EXPECT_FLOAT_EQ(camera->invViewMat.m[12], 160.0f);
    EXPECT_FLOAT_EQ(camera->invViewMat.m[13], 120.0f);
    EXPECT_FLOAT_EQ(camera->invViewMat.m[14], -320.0f);
    EXPECT_NE(camera->projMat.m[11], 0.0f);
    EXPECT_EQ(ViewCameraCache_Stamp(0), 50);
    ViewCameraCache_SetFrameForTest(-1);
    ViewCameraCache_Reset();
    CameraManager().FreeById(camera->GetID());
}

} // namespace
