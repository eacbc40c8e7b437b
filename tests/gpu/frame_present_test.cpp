// The frame's scene and presentation against the recording back end, alone and driven by the frame
// loop: what is asked of the vertex batch and the back end, and what is put back after the blit.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/gpu/frame_pacer.h"
#include "engine/gpu/frame_present.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/matrix_slots.h"
#include "engine/gpu/render_state.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_formats.h"
#include "engine/gpu/viewport.h"
#include "engine/platform/main_window.h"
#include "engine/world/frame_loop.h"
#include "tests/gpu/recording_backend.h"
#include "tests/support/frame_driver.h"
#include "tests/support/recording_console.h"

namespace {

// What the presentation asked of the vertex batch, in order.
struct BatchLog {
    std::vector<std::string> calls;
    int primitiveType = 0, formatId = 0, count = 0;
    GRTexture* texture = nullptr;
    FrameBlitVertex vertices[4] = {};
    bool backBufferAtFlush = false;
};
BatchLog g_log;

const FrameBatchHooks kHooks = {
    [](int type, GRTexture* texture, int format, int count) -> void* {
        g_log.calls.push_back("alloc");
        g_log.primitiveType = type, g_log.texture = texture, g_log.formatId = format, g_log.count = count;
        return g_log.vertices;
    },
    [] {
        g_log.calls.push_back("flush");
        if (g_log.count) g_log.backBufferAtFlush = RenderTarget_Colour(0) == nullptr;
    },
    [] { g_log.calls.push_back("endFrame"); },
};

class FramePresentTest : public ::testing::Test {
  protected:
    void SetUp() override {
        g_log = BatchLog{};
        FramePacer_Reset();
        GR_Init(&backend, 64, 48, kGpuFlagVSync);
        Graphics_SetFrameBatchHooks(kHooks);
    }
    void TearDown() override {
        Graphics_SetFrameBatchHooks(FrameBatchHooks{});
        Window_State().resetCountdown = 0;
        while (RenderTarget_Level() > 0) RenderTarget_PopLevel();
        RenderTarget_Set(0, nullptr);
        GR_SetViewportScissor(0, 0, 64, 48);
        GR_Shutdown();
        FramePacer_Reset();
    }
    RecordingBackend backend;
};

TEST_F(FramePresentTest, NothingWithoutADevice) {
    GR_Shutdown();
    EXPECT_FALSE(Graphics_StartFrame());
    EXPECT_FALSE(Graphics_EndFrame(true));
    EXPECT_EQ(FramePacer_State().sceneOpen, 0);
    EXPECT_TRUE(g_log.calls.empty());
}

TEST_F(FramePresentTest, SceneDrawsIntoTheFrameTextureOnce) {
    ASSERT_TRUE(Graphics_StartFrame());
    EXPECT_EQ(RenderTarget_Colour(0), Texture_Frame());
    EXPECT_EQ(backend.stages[0], Texture_White()->gpu) << "stages hold the white texture";
    // A second start while the scene is open changes nothing.
    backend.calls.clear();
    EXPECT_TRUE(Graphics_StartFrame());
    EXPECT_TRUE(backend.calls.empty());
    EXPECT_EQ(FramePacer_State().sceneOpen, 1);
}

TEST_F(FramePresentTest, PresentedFrameIsOneUprightQuadOfTheFrameTexture) {
    Graphics_StartFrame();
    backend.calls.clear();
    ASSERT_TRUE(Graphics_EndFrame(true));
    EXPECT_EQ(g_log.calls, (std::vector<std::string>{"flush", "endFrame", "alloc", "flush"}));
    EXPECT_EQ(g_log.primitiveType, 5);
    EXPECT_EQ(g_log.formatId, kVertexFormatTextured);
    EXPECT_EQ(g_log.count, 4);
    EXPECT_EQ(g_log.texture, Texture_Frame());
    EXPECT_TRUE(g_log.backBufferAtFlush);
    // Clip space has y up; texture rows run top first: the top of the window shows row 0.
    const FrameBlitVertex expected[4] = {{0, 1, 0xFFFFFFFF, -1, -1, 0},
                                         {0, 0, 0xFFFFFFFF, -1, 1, 0},
                                         {1, 1, 0xFFFFFFFF, 1, -1, 0},
                                         {1, 0, 0xFFFFFFFF, 1, 1, 0}};
    EXPECT_EQ(std::memcmp(g_log.vertices, expected, sizeof expected), 0);
    EXPECT_EQ(backend.presents, std::vector<int>{0}) << "not paced by the vertical blank: at once";
    EXPECT_EQ(FramePacer_State().sceneOpen, 0);
    EXPECT_TRUE(FramePacer_State().windowShown);
}

TEST_F(FramePresentTest, WindowIsShownByTheFirstPresentationOfEachLaunch) {
    Graphics_StartFrame();
    EXPECT_TRUE(GR_ShowWindowOnce());
    EXPECT_FALSE(GR_ShowWindowOnce());
    GR_Shutdown();
    EXPECT_FALSE(FramePacer_State().windowShown);
    EXPECT_EQ(FramePacer_State().sceneOpen, 0) << "the next launch opens its first scene afresh";
}

TEST_F(FramePresentTest, BlitPutsEverythingBack) {
    float world[16], view[16], projection[16];
    for (int i = 0; i < 16; ++i) world[i] = 1.0f + i, view[i] = 20.0f + i, projection[i] = 40.0f + i;
    Matrix_Set(kMatrixWorld, world);
    Matrix_Set(kMatrixView, view);
    Matrix_Set(kMatrixProjection, projection);
    StateManager_SetRenderState(12, 1);
    StateManager_SetRenderState(24, 3);
    StateManager_SetRenderState(5, 1);
    StateManager_SetRenderState(8, 2);
    StateManager_SetRenderState(1, 1);
    Graphics_StartFrame();
    GR_SetViewportScissor(4, 4, 8, 8);
    const int level = RenderTarget_Level();
    GR_BlitScreenTexture();
    float m[16];
    Matrix_Get(kMatrixWorld, m);
    EXPECT_EQ(std::memcmp(m, world, sizeof m), 0);
    Matrix_Get(kMatrixView, m);
    EXPECT_EQ(std::memcmp(m, view, sizeof m), 0);
    Matrix_Get(kMatrixProjection, m);
    EXPECT_EQ(std::memcmp(m, projection, sizeof m), 0);
    const RenderStateBlock& b = StateManager_Block();
    EXPECT_TRUE(b.blend);
    EXPECT_EQ(b.colourWriteMask, 3);
    EXPECT_TRUE(b.alphaTest);
    EXPECT_EQ(b.cull, 2);
    EXPECT_TRUE(b.depthTest);
    EXPECT_EQ(RenderTarget_Level(), level);
    EXPECT_EQ(RenderTarget_Colour(0), Texture_Frame());
    EXPECT_EQ(GR_Viewport(), (GpuViewport{0, 0, 64, 48, true})) << "the back buffer's";
}

TEST_F(FramePresentTest, FrameNotShownOnlyPaces) {
    Graphics_StartFrame();
    ASSERT_TRUE(Graphics_EndFrame(false));
    EXPECT_EQ(g_log.calls, (std::vector<std::string>{"flush", "endFrame"}));
    EXPECT_TRUE(backend.presents.empty());
    EXPECT_FALSE(FramePacer_State().windowShown);
    EXPECT_EQ(FramePacer_State().presentTime, 0);
}

TEST_F(FramePresentTest, DisplayResetDueSuppressesPresentationAndPacing) {
    CapturingConsole console;
    FramePacer_SetFrame(60, 1);
    Window_State().resetCountdown = 1;
    Graphics_StartFrame();
    Graphics_EndFrame(true);
    EXPECT_TRUE(backend.presents.empty());
    EXPECT_FALSE(FramePacer_SleepPacing());
    EXPECT_TRUE(console.pieces.empty());
    // Without it, the paced frame finds no vertical blank to wait on and falls back to sleeping.
    Window_State().resetCountdown = 0;
    Graphics_StartFrame();
    Graphics_EndFrame(true);
    EXPECT_EQ(backend.presents, std::vector<int>{1});
    EXPECT_TRUE(FramePacer_SleepPacing());
    EXPECT_EQ(console.pieces.size(), 1u);
}

TEST_F(FramePresentTest, FrameLoopPresentsEveryFrameAtGameSpeed) {
    CapturingConsole console;
    FrameDriver driver;
    const int64_t start = FrameDriver::Now();
    Run_EnterMainLoop();
    // Entering the loop is announced on the debug console (so the log file and the debugger have it).
    const std::string stars = "**********************************.\n";
    EXPECT_EQ(console.pieces, (std::vector<std::string>{stars, "Entering main loop.\n", stars}));
    console.pieces.clear();
    driver.Step(1);
    // The first frame is paced by presentation (60 Hz at 60 frames a second); no vertical blank can be
    // waited on, so from then on the loop sleeps each frame out itself.
    EXPECT_TRUE(FramePacer_SleepPacing());
    EXPECT_EQ(FramePacer_State().frameRate, 60);
    EXPECT_EQ(FramePacer_State().vsyncInterval, 1);
    driver.Step(60);
    EXPECT_EQ(FrameDriver::Now() - start, 60 * 16666) << "61 frames, one every 16666 microseconds";
    EXPECT_EQ(backend.presents, std::vector<int>(61, 1)) << "synchronised: vsync is on";
    EXPECT_EQ(console.pieces.size(), 1u) << "the fallback is logged once";
}

} // namespace
