// Graphics start-up and shutdown on the recording back end: the desktop colour depths start-up takes,
// the frame texture's size in full screen, and the GPU buffers of frozen script vertex buffers dropped
// with the device.
#include <gtest/gtest.h>

#include <SDL.h>

#include <string>

#include "engine/gpu/gpu_device.h"
#include "engine/gpu/textures.h"
#include "engine/gpu/vertex_batch.h"
#include "engine/gpu/vertex_buffers.h"
#include "engine/gpu/vertex_formats.h"
#include "tests/gpu/gl_test_window.h"
#include "tests/gpu/recording_backend.h"

namespace {

// Starts and stops the graphics layer through GR_Init and GR_Shutdown, with a RecordingBackend
// standing where the GL one would, and looks at what the layer reports afterwards. The fixture
// installs Depth as the colour depth query, so a test picks its desktop by writing g_depth before
// it calls GR_Init. The backends are locals of the tests, so the layer is shut down before each
// goes out of scope.
int g_depth = 32;
int Depth() {
    return g_depth;
}

class GpuDeviceTest : public ::testing::Test {
  protected:
    // The first test leaves g_depth at 8, a depth that start-up refuses, so the global goes back
    // to 32 before every test.
    void SetUp() override {
        g_depth = 32;
        GR_SetColourDepthQuery(Depth);
    }
    void TearDown() override {
        // Runs even when a test has already shut the layer down, so GR_Shutdown has to accept a
        // second call in a row.
        GR_Shutdown();
        GR_SetColourDepthQuery(nullptr);
    }
};

TEST_F(GpuDeviceTest, StartUpNeedsA16Or32BitDesktop) {
    const struct {
        int depth;
        bool starts;
    } rows[] = {{32, true}, {16, true}, {24, false}, {8, false}, {-1, true} /* the display does not say */};
    for (const auto& r : rows) {
        g_depth = r.depth;
        RecordingBackend backend;
        testing::internal::CaptureStderr();
        EXPECT_EQ(GR_Init(&backend, 64, 48, 0), r.starts) << r.depth;
        const std::string said = testing::internal::GetCapturedStderr();
        // Both sides are booleans: the message must be there exactly when the start is refused.
        // For depth 24 the text is found and `!r.starts` is true; for -1 it is absent and both are
        // false.
        EXPECT_EQ(
            said.find("This program requires 16-bit (High Color) or 32-bit (Full Color) mode. Please change "
                      "this in your display properties and run again.") != std::string::npos,
            !r.starts)
            << r.depth << ": " << said;
        EXPECT_EQ(backend.devicesMade, r.starts ? 1 : 0) << r.depth;
        GR_Shutdown();
    }
    // Without a window there is no desktop to ask.
    g_depth = 8;
    // Depth 8 was refused in the table above with a backend; with a null one the same depth must
    // not stop the start.
    EXPECT_TRUE(GR_Init(nullptr, 64, 48, 0));
}

TEST_F(GpuDeviceTest, FullScreenFrameTextureIsThePrimaryScreen) {
    if (std::string why = gltest::StartVideo(); !why.empty()) GTEST_SKIP() << why;
    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0) << SDL_GetError();
    // On a desktop 64 wide the two passes below would expect the same width and could not be told
    // apart.
    ASSERT_NE(desktop.w, 64);
    for (const bool fullscreen : {false, true}) {
        RecordingBackend backend;
        ASSERT_TRUE(GR_Init(&backend, 64, 48, fullscreen ? kGpuFlagFullscreen : 0));
        const int width = fullscreen ? desktop.w : 64, height = fullscreen ? desktop.h : 48;
        EXPECT_EQ(GR_Display().frameWidth, width) << fullscreen;
        EXPECT_EQ(GR_Display().frameHeight, height) << fullscreen;
        ASSERT_NE(Texture_Frame(), nullptr);
        EXPECT_EQ(Texture_Frame()->width, width) << fullscreen;
        EXPECT_EQ(Texture_Frame()->height, height) << fullscreen;
        GR_Shutdown();
    }
}

TEST_F(GpuDeviceTest, ShutdownDropsTheGpuBuffersOfFrozenVertexBuffers) {
    RecordingBackend backend;
    ASSERT_TRUE(GR_Init(&backend, 64, 48, 0));
    ASSERT_EQ(VertexFormat_Begin(), VertexFormatResult::Ok);
    ASSERT_EQ(VertexFormat_Add(kVertexFloat2, kUsagePosition), VertexFormatResult::Ok);
    int32_t format = 0;
    ASSERT_EQ(VertexFormat_End(&format), VertexFormatResult::Ok);
    const int32_t index = VertexBuffer_Create(kVertexBufferMinBytes);
    ASSERT_GE(index, 0);
    VertexBuffer* b = VertexBuffer_Get(index);
    ASSERT_EQ(VertexBuffer_Begin(index, format), VertexBufferResult::Ok);
    const float position[2] = {1, 2};
    for (int i = 0; i < 3; ++i)
        VertexBuffer_AppendElement(index, position, sizeof position);
    ASSERT_EQ(VertexBuffer_End(index), VertexBufferResult::Ok);
    ASSERT_TRUE(VertexBuffer_Freeze(b));
    ASSERT_NE(b->gpuBuffer, nullptr);
    ASSERT_NE(b->gpuBuffer->buffer, 0u);

    GR_Shutdown();
    // `b` is read after the shutdown: the script's vertex buffer and its gpuBuffer record outlive
    // the device, and just the handle in it is zeroed. That is why the test frees buffers and
    // formats itself afterwards.
    EXPECT_EQ(b->gpuBuffer->buffer, 0u) << "a handle of the device that is gone";
    EXPECT_TRUE(b->frozen);
    VertexBuffer_FreeAll();
    VertexFormat_FreeAll();
}

} // namespace
