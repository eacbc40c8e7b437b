// Surfaces and the surface stack on the recording back end: id allocation, the stack's depth limits
// (its own and the GPU render-target levels under it), what a set and a reset save and put back,
// surfaces freed while they are targets or sit in a lower frame, resizing and the application
// surface's size.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/runtime_error.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/gui_settings.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/render/surfaces.h"
#include "tests/gpu/recording_backend.h"

namespace {

const std::string kStackFull =
    "Surface stack is full - ensure surface_reset_target() is called for each surface_set_target().";
const std::string kGpuStackFull =
    "surface stack is full - ensure surface_reset_target() is called for each surface_set_target().";
const std::string kUnbalanced =
    "Unbalanced surface stack. you are trying to pop a surface that has not been set.";

// The message a call raises, "<no error>" when none.
template <class Fn> std::string ErrorOf(Fn&& fn) {
    try {
        fn();
    } catch (const ScriptRuntimeError& e) {
        return e.what();
    }
    return "<no error>";
}

class SurfacesTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(GR_Init(&backend, 64, 48, 0));
        TexturePageTable_Clear();
        // The stack's own defaults; whatever hooks the program installed come back afterwards.
        savedHooks = Surface_GetViewHooks();
        Surface_SetViewHooks({});
        Surface_ResetAll();
        Gui_ResetSettings();
    }
    void TearDown() override {
        Surface_SetViewHooks({});
        Surface_ResetAll();
        Surface_SetViewHooks(savedHooks);
        while (RenderTarget_Level() > 0)
            RenderTarget_PopLevel();
        VertexBatch_Flush();
        Gui_ResetSettings();
        TexturePages_FreeAll();
        GR_Shutdown();
    }
    GRTexture* TextureOf(int32_t id) { return Texture_GetGRTexture(Surface_GetTexture(id)); }

    RecordingBackend backend;
    SurfaceViewHooks savedHooks;
};

TEST_F(SurfacesTest, IdsCountUpAndAreNotReusedAfterAFree) {
    EXPECT_EQ(Surface_Create(8, 8), 0);
    EXPECT_EQ(Surface_Create(8, 8), 1);
    EXPECT_EQ(Surface_Create(8, 8), 2);
    Surface_Free(1, false);
    EXPECT_FALSE(Surface_Exists(1));
    EXPECT_EQ(Surface_Create(8, 8), 3);
    EXPECT_EQ(Surface_Count(), 3);
    // An explicit id names an existing record only.
    EXPECT_EQ(Surface_Create(8, 8, 1), -1);
    EXPECT_FALSE(Surface_Exists(1));
    EXPECT_EQ(Surface_Create(16, 4, 2), 2);
    EXPECT_EQ(Surface_GetWidth(2), 16);
    EXPECT_EQ(Surface_GetHeight(2), 4);
    // The texture it replaced is gone: three surfaces, three textures.
    int used = 0;
    for (int i = 0; i < TexturePageTable_Count(); ++i)
        used += Texture_Exists(i) ? 1 : 0;
    EXPECT_EQ(used, 3);
    EXPECT_TRUE(Texture_Exists(Surface_GetTexture(2)));
}

// Sizes no texture can be made of leave no surface behind.
TEST_F(SurfacesTest, SizesWithoutATextureGiveNoSurface) {
    const int32_t max = Texture_MaxSize();
    const struct {
        int32_t width, height;
        bool made;
    } table[] = {{1, 1, true},        {max, 1, true}, {1, max, true}, {max + 1, 1, false},
                 {1, max + 1, false}, {0, 5, false},  {-5, 10, false}};
    for (const auto& row : table) {
        const int32_t before = Surface_Count();
        const int32_t id = Surface_Create(row.width, row.height);
        EXPECT_EQ(id >= 0, row.made) << row.width << " x " << row.height;
        EXPECT_EQ(Surface_Count(), before + (row.made ? 1 : 0));
        if (id >= 0) {
            EXPECT_EQ(Surface_GetWidth(id), row.width);
            Surface_Free(id, true);
        }
    }
}

// Each nested set either shares the GPU level of the one before (the same surface) or pushes a new
// one: the stack refuses its 18th frame, the GPU its 9th level.
TEST_F(SurfacesTest, NestedSetsStopAtTheStackOrTheGpuLevels) {
    const struct {
        const char* name;
        bool alternate;
        int succeeding;
        const std::string* error;
    } table[] = {{"same surface", false, 17, &kStackFull}, {"alternating surfaces", true, 8, &kGpuStackFull}};
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        const int32_t a = Surface_Create(4, 4), b = Surface_Create(4, 4);
        for (int i = 0; i < row.succeeding; ++i) {
            ASSERT_TRUE(Surface_SetTarget(0, row.alternate && i % 2 ? b : a)) << i;
            EXPECT_EQ(Surface_StackDepth(), i + 1);
        }
        EXPECT_EQ(RenderTarget_Level(), row.alternate ? row.succeeding : 1);
        EXPECT_EQ(ErrorOf([&] { Surface_SetTarget(0, row.alternate && row.succeeding % 2 ? b : a); }),
                  *row.error);
        Surface_ClearStack();
        EXPECT_EQ(Surface_StackDepth(), 0);
        EXPECT_EQ(RenderTarget_Level(), 0);
        EXPECT_EQ(Surface_GetTarget(), -1);
        Surface_ResetAll();
    }
}

TEST_F(SurfacesTest, SettingTheCurrentTargetAgainMovesNoGpuLevel) {
    const int32_t a = Surface_Create(10, 10);
    ASSERT_TRUE(Surface_SetTarget(0, a));
    EXPECT_EQ(RenderTarget_Level(), 1);
    EXPECT_EQ(RenderTarget_Colour(0), TextureOf(a));
    const size_t targetChanges = std::count(backend.calls.begin(), backend.calls.end(), "SetRenderTargets");
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(Surface_SetTarget(0, a));
        EXPECT_EQ(Surface_StackDepth(), 2);
        ASSERT_TRUE(Surface_ResetTargetDirect());
        EXPECT_EQ(Surface_StackDepth(), 1);
        EXPECT_EQ(RenderTarget_Level(), 1);
    }
    EXPECT_EQ(std::count(backend.calls.begin(), backend.calls.end(), "SetRenderTargets"), targetChanges);
    ASSERT_TRUE(Surface_ResetTargetDirect());
    EXPECT_EQ(RenderTarget_Level(), 0);
    EXPECT_EQ(Surface_GetTarget(), -1);
}

TEST_F(SurfacesTest, MisuseOfTheStackRaises) {
    const int32_t a = Surface_Create(4, 4);
    EXPECT_EQ(ErrorOf([] { Surface_ResetTargetDirect(); }), kUnbalanced);
    EXPECT_EQ(ErrorOf([] { Surface_SetTarget(0, 99); }),
              "Trying to set a surface target that does not exist.");
    EXPECT_EQ(ErrorOf([] { Surface_SetTarget(2, 99); }),
              "Trying to set a surface target that does not exist.");
    EXPECT_EQ(Surface_StackDepth(), 0);
    // A slot above 3 is refused quietly.
    EXPECT_FALSE(Surface_SetTarget(4, a));
    EXPECT_EQ(Surface_GetTargetExt(4), -1);
    EXPECT_EQ(Surface_GetTargetExt(-1), -1);
    // A surface whose texture was released cannot be a target.
    ASSERT_TRUE(Surface_ReleaseTexture(a));
    EXPECT_FALSE(Surface_SetTarget(0, a));
    EXPECT_EQ(Surface_StackDepth(), 0);
}

TEST_F(SurfacesTest, ExtraSlotsTakeTheSurfaceWithoutAFrame) {
    const int32_t a = Surface_Create(4, 4), b = Surface_Create(4, 4);
    ASSERT_TRUE(Surface_SetTarget(1, a));
    EXPECT_EQ(Surface_StackDepth(), 0);
    EXPECT_EQ(Surface_GetTargetExt(1), a);
    EXPECT_EQ(RenderTarget_Colour(1), TextureOf(a));
    EXPECT_TRUE(Surface_IsInUse(a));
    EXPECT_TRUE(Surface_SetTarget(1, a));

    // Changed inside a frame that shares its level with the one below: the reset puts slot 1 back
    // and leaves the level where it was.
    ASSERT_TRUE(Surface_SetTarget(0, b));
    ASSERT_TRUE(Surface_SetTarget(0, b));
    ASSERT_TRUE(Surface_SetTarget(1, b));
    ASSERT_TRUE(Surface_ResetTargetDirect());
    EXPECT_EQ(RenderTarget_Level(), 1);
    EXPECT_EQ(RenderTarget_Colour(0), TextureOf(b));
    EXPECT_EQ(RenderTarget_Colour(1), TextureOf(a));
    EXPECT_EQ(Surface_GetTargetExt(1), a);
    ASSERT_TRUE(Surface_ResetTargetDirect());
    EXPECT_EQ(RenderTarget_Level(), 0);
    EXPECT_EQ(Surface_GetTarget(), -1);
}

// Without hooks a set fits the viewport and the legacy view area to the surface and a reset puts the
// saved ones back.
TEST_F(SurfacesTest, SetAndResetSaveAndRestoreViewportAndViewArea) {
    const int32_t a = Surface_Create(100, 50);
    Graphics_SetViewport(1, 2, 30, 40);
    Graphics_SetViewArea(5.0f, 6.0f, 64.0f, 48.0f, 10.0f);
    ASSERT_TRUE(Surface_SetTarget(0, a));
    const ScreenViewport& v = Graphics_GetViewport();
    EXPECT_EQ((std::vector<int>{v.x, v.y, v.width, v.height}), (std::vector<int>{0, 0, 100, 50}));
    const ViewArea& area = Graphics_GetViewArea();
    EXPECT_EQ((std::vector<float>{area.x, area.y, area.width, area.height, area.angle}),
              (std::vector<float>{0, 0, 100, 50, 0}));
    const SurfaceStackFrame& frame = Surface_StackFrame(0);
    EXPECT_EQ((std::vector<int>(frame.viewport, frame.viewport + 4)), (std::vector<int>{1, 2, 30, 40}));
    EXPECT_FALSE(frame.hasCamera);
    ASSERT_TRUE(Surface_ResetTargetDirect());
    EXPECT_EQ((std::vector<int>{v.x, v.y, v.width, v.height}), (std::vector<int>{1, 2, 30, 40}));
    EXPECT_EQ((std::vector<float>{area.x, area.y, area.width, area.height, area.angle}),
              (std::vector<float>{5, 6, 64, 48, 10}));
}

// What the hooks see: the saved frame, the surface's size, the frame back on reset, the cull bypass
// and, in the GUI phase, the GUI set-up instead of the view when the stack empties.
struct HookLog {
    std::vector<std::string> calls;
    uint8_t bypass = 0;
};
HookLog g_log;

SurfaceViewHooks RecordingHooks() {
    SurfaceViewHooks hooks;
    hooks.saveView = [](SurfaceStackFrame& frame) {
        g_log.calls.push_back("save");
        frame.hasCamera = true;
        frame.view[0] = 7.0f;
        frame.viewMatrix[0] = 3.0f;
    };
    hooks.setupSurfaceView = [](int32_t w, int32_t h) {
        g_log.calls.push_back("surface " + std::to_string(w) + "x" + std::to_string(h));
    };
    hooks.restoreView = [](const SurfaceStackFrame& frame) {
        g_log.calls.push_back("restore " + std::to_string(static_cast<int>(frame.view[0])) + " " +
                              std::to_string(static_cast<int>(frame.viewMatrix[0])));
    };
    hooks.setupGui = [] { g_log.calls.push_back("gui"); };
    hooks.getCullBypass = [] { return g_log.bypass; };
    hooks.setCullBypass = [](uint8_t value) { g_log.bypass = value; };
    return hooks;
}

TEST_F(SurfacesTest, HooksCarryTheCameraSideOfSetAndReset) {
    const struct {
        const char* name;
        bool gui;
        std::vector<std::string> calls;
    } table[] = {
        {"room", false, {"save", "surface 12x6", "save", "restore 7 3"}},
        {"GUI", true, {"save", "surface 12x6", "save", "gui"}},
    };
    for (const auto& row : table) {
        SCOPED_TRACE(row.name);
        g_log = {};
        g_log.bypass = 1;
        Surface_SetViewHooks(RecordingHooks());
        g_GuiSettings.inGui = row.gui;
        const int32_t a = Surface_Create(12, 6);
        ASSERT_TRUE(Surface_SetTarget(0, a));
        g_log.bypass = 0;
        ASSERT_TRUE(Surface_SetTarget(0, a));     // the same target: saved, nothing fitted
        ASSERT_TRUE(Surface_ResetTargetDirect()); // nothing changed: nothing restored
        ASSERT_TRUE(Surface_ResetTargetDirect());
        EXPECT_EQ(g_log.calls, row.calls);
        EXPECT_EQ(g_log.bypass, 1);
        Surface_ResetAll();
        g_GuiSettings.inGui = false;
    }
}

TEST_F(SurfacesTest, FreeingAllTexturesPopsOnceForTheTarget) {
    const int32_t a = Surface_Create(4, 4);
    Surface_Create(4, 4);
    Surface_SetApplicationSurface(a);
    ASSERT_TRUE(Surface_SetTarget(0, a));
    Surface_FreeAllTextures();
    EXPECT_EQ(Surface_StackDepth(), 0);
    EXPECT_EQ(RenderTarget_Level(), 0);
    EXPECT_EQ(Surface_Count(), 0);
    EXPECT_EQ(Surface_GetTarget(), -1);
    EXPECT_EQ(Surface_GetApplicationSurface(), kNoApplicationSurface);
    for (int i = 0; i < TexturePageTable_Count(); ++i)
        EXPECT_FALSE(Texture_Exists(i)) << i;
}

// Device loss frees every surface with its record, in the middle of drawing into one too.
TEST_F(SurfacesTest, ADeviceLossTakesEverySurface) {
    const int32_t a = Surface_Create(4, 4), b = Surface_Create(8, 8);
    Surface_SetApplicationSurface(b);
    ASSERT_TRUE(Surface_SetTarget(0, a));
    const int32_t recreations = GR_Display().recreations;
    GR_RecreateDevice();
    ASSERT_EQ(GR_Display().recreations, recreations + 1);
    EXPECT_EQ(Surface_Count(), 0);
    EXPECT_FALSE(Surface_Exists(a));
    EXPECT_EQ(Surface_StackDepth(), 0);
    EXPECT_EQ(RenderTarget_Level(), 0);
    EXPECT_EQ(Surface_GetApplicationSurface(), kNoApplicationSurface);
    // New surfaces do not take the old ids.
    EXPECT_EQ(Surface_Create(4, 4), 2);
}

// A surface freed while it sits in a lower frame is not bound again when the stack pops back to it.
TEST_F(SurfacesTest, ASurfaceFreedInALowerFrameIsNotRebound) {
    const int32_t a = Surface_Create(4, 4), b = Surface_Create(4, 4);
    ASSERT_TRUE(Surface_SetTarget(0, a));
    ASSERT_TRUE(Surface_SetTarget(0, b));
    const int32_t textureA = Surface_GetTexture(a);
    EXPECT_TRUE(Surface_IsInUse(a));
    Surface_Free(a, true);
    EXPECT_FALSE(Surface_Exists(a));
    EXPECT_FALSE(Texture_Exists(textureA));
    EXPECT_EQ(Surface_StackDepth(), 2);
    ASSERT_TRUE(Surface_ResetTargetDirect());
    EXPECT_EQ(Surface_GetTarget(), -1);
    EXPECT_EQ(RenderTarget_Colour(0), nullptr);
    EXPECT_EQ(RenderTarget_Level(), 1);
    ASSERT_TRUE(Surface_ResetTargetDirect());
    EXPECT_EQ(RenderTarget_Level(), 0);
    EXPECT_EQ(Surface_StackDepth(), 0);
}

TEST_F(SurfacesTest, FreeingTheCurrentTargetPopsItsFrame) {
    const int32_t a = Surface_Create(4, 4);
    ASSERT_TRUE(Surface_SetTarget(0, a));
    Surface_Free(a, false);
    EXPECT_EQ(Surface_StackDepth(), 0);
    EXPECT_EQ(RenderTarget_Level(), 0);
    EXPECT_EQ(Surface_GetTarget(), -1);
}

TEST_F(SurfacesTest, ResizeKeepsTheIdAndRefusesASurfaceInUse) {
    const int32_t a = Surface_Create(4, 4);
    ASSERT_TRUE(Surface_Resize(a, 20, 10));
    EXPECT_EQ(Surface_GetWidth(a), 20);
    EXPECT_EQ(Surface_GetHeight(a), 10);
    EXPECT_EQ(TextureOf(a)->width, 20);
    ASSERT_TRUE(Surface_SetTarget(0, a));
    EXPECT_EQ(
        ErrorOf([&] { Surface_Resize(a, 8, 8); }),
        "Surface in use via surface_set_target(). It can not be resized until it has been removed from the "
        "surface stack.");
    EXPECT_EQ(Surface_GetWidth(a), 20);
    ASSERT_TRUE(Surface_ResetTargetDirect());
    // A failed re-creation removes the surface.
    EXPECT_FALSE(Surface_Resize(a, Texture_MaxSize() + 1, 8));
    EXPECT_FALSE(Surface_Exists(a));
}

TEST_F(SurfacesTest, TheApplicationSurfaceSizeFollowsItsRecord) {
    const int32_t app = Surface_Create(128, 128);
    Surface_SetApplicationSurface(app);
    ASSERT_TRUE(Surface_Resize(app, 64, 32));
    EXPECT_EQ(g_AppSurfaceSize.width, 64);
    EXPECT_EQ(g_AppSurfaceSize.height, 32);
    EXPECT_EQ(Surface_GetWidth(app), 64);
    ASSERT_TRUE(Surface_ReleaseTexture(app));
    EXPECT_EQ(Surface_GetWidth(app), 1);
    EXPECT_EQ(Surface_GetHeight(app), 1);
    // Not freed unless forced.
    Surface_Free(app, false);
    EXPECT_TRUE(Surface_Exists(app));
    Surface_Free(app, true);
    EXPECT_FALSE(Surface_Exists(app));
    int32_t w = 0, h = 0;
    EXPECT_FALSE(Surface_TakePendingApplicationSize(w, h));
    Surface_SetPendingApplicationSize(320, 200);
    ASSERT_TRUE(Surface_TakePendingApplicationSize(w, h));
    EXPECT_EQ(w, 320);
    EXPECT_EQ(h, 200);
    EXPECT_FALSE(Surface_TakePendingApplicationSize(w, h));
}

TEST_F(SurfacesTest, WithoutADeviceAChangeOfTargetIsRefused) {
    const int32_t a = Surface_Create(4, 4);
    backend.device = false;
    EXPECT_FALSE(Surface_SetTarget(0, a));
    EXPECT_EQ(Surface_StackDepth(), 0);
    EXPECT_EQ(Surface_GrabPixels(a, 0, 0, 1, 1), nullptr);
    backend.device = true;
}

TEST_F(SurfacesTest, DepthBuffersFollowTheSwitch) {
    Surface_SetDepthDisabled(true);
    EXPECT_TRUE(Surface_GetDepthDisabled());
    EXPECT_FALSE(TextureOf(Surface_Create(4, 4))->depthWanted);
    Surface_SetDepthDisabled(false);
    EXPECT_TRUE(TextureOf(Surface_Create(4, 4))->depthWanted);
}

} // namespace
