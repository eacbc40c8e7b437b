// The display reset on a window of SDL's offscreen driver with the recording back end: the countdown,
// a requested window size reaching the back buffer, frame texture and screen size, and the ways in
// and out of full screen.
#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/gpu/adapter_info.h"
#include "engine/gpu/display_reset.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/texture_pages.h"
#include "engine/gpu/textures.h"
#include "engine/platform/main_window.h"
#include "engine/platform/window_geometry.h"
#include "engine/platform/window_sources.h"
#include "tests/gpu/recording_backend.h"
#include "tests/platform/offscreen_window.h"

namespace {

int g_surfaceFrees = 0;
bool g_versionTwo = false;

class DisplayResetTest : public OffscreenWindowTest {
  protected:
    void SetUp() override {
        OffscreenWindowTest::SetUp();
        if (IsSkipped()) return;
        g_surfaceFrees = 0;
        g_versionTwo = false;
        DisplayResetHooks hooks;
        hooks.freeSurfaceTextures = [] { ++g_surfaceFrees; };
        hooks.versionTwoMode = [] { return g_versionTwo; };
        Display_SetResetHooks(hooks);
        backend.width = 640;
        backend.height = 480;
        Graphics_ResetScreenGeometry();
        GR_Init(&backend, 640, 480, 0);
        Window_State().requestedWidth = Window_State().requestedHeight = 0;
    }
    void TearDown() override {
        Display_SetResetHooks(DisplayResetHooks());
        TexturePages_FreeAll();
        GR_Shutdown();
        Graphics_ResetScreenGeometry();
        OffscreenWindowTest::TearDown();
    }
    static void ExpectSizes(int width, int height, const char* what) {
        const DisplayState& d = GR_Display();
        EXPECT_EQ(d.backBufferWidth, width) << what;
        EXPECT_EQ(d.backBufferHeight, height) << what;
        EXPECT_EQ(Graphics_GetScreenWidth(), width) << what;
        EXPECT_EQ(Graphics_GetScreenHeight(), height) << what;
        // What the window and the services read of the back buffer follows it.
        EXPECT_EQ(g_WindowSources.backBufferWidth, width) << what;
        EXPECT_EQ(g_WindowSources.backBufferHeight, height) << what;
        EXPECT_EQ(Gpu_BackBufferWidth(), width) << what;
        ASSERT_NE(Texture_Frame(), nullptr) << what;
        EXPECT_EQ(Texture_Frame()->width, d.frameWidth) << what;
        EXPECT_EQ(Texture_Frame()->height, d.frameHeight) << what;
    }
    RecordingBackend backend;
};

TEST_F(DisplayResetTest, TheCountdownStepsTheWindowThenResets) {
    Window_SetSize(800, 600);
    ASSERT_EQ(Window_State().resetCountdown, 10);
    for (int step = 9; step >= 1; --step) {
        Display_TickResetCountdown();
        ProcessMessages();
        EXPECT_EQ(Window_State().resetCountdown, step);
    }
    // The steps gave the window its size and the screen followed (up to the frame texture).
    EXPECT_EQ(Window_GetClientWidth(), 800);
    EXPECT_EQ(Graphics_GetScreenWidth(), 640);
    EXPECT_EQ(g_surfaceFrees, 0);
    Display_TickResetCountdown();
    EXPECT_EQ(Window_State().resetCountdown, 0);
    EXPECT_EQ(g_surfaceFrees, 1);
    ExpectSizes(800, 600, "after the reset");
    EXPECT_EQ(GR_Display().frameWidth, 800);
    EXPECT_EQ(Window_GetWidth(), 800);
    EXPECT_EQ(Window_State().requestedWidth, 0) << "the request is used up";
    Display_TickResetCountdown();
    EXPECT_EQ(g_surfaceFrees, 1) << "idle";
    // The size events the reset itself caused start no new reset.
    ProcessMessages();
    EXPECT_EQ(Window_State().resetCountdown, 0);
}

TEST_F(DisplayResetTest, ResetWithoutARequestKeepsTheSizes) {
    // Whole or within the viewport an earlier test left: the reset clears twice.
    auto count = [&] { return backend.Count("Clear") + backend.Count("ClearRect"); };
    const int clears = count();
    EXPECT_TRUE(Display_Reset());
    ExpectSizes(640, 480, "no request");
    EXPECT_EQ(Window_GetClientWidth(), 640);
    EXPECT_GE(count(), clears + 2);
}

TEST_F(DisplayResetTest, AUserResizedWindowKeepsItsNewSize) {
    SDL_SetWindowSize(Window_Handle(), 500, 400);
    Display_Reset();
    ExpectSizes(500, 400, "resized by hand");
    EXPECT_EQ(Window_GetClientWidth(), 500);
}

TEST_F(DisplayResetTest, InAndOutOfFullScreen) {
    int screenWidth = 0, screenHeight = 0;
    SDL_DisplayMode mode;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &mode), 0);
    screenWidth = mode.w, screenHeight = mode.h;
    Window_SetFullscreen(true);
    EXPECT_EQ(Window_State().restoreWidth, 640);
    Display_Reset();
    ExpectSizes(screenWidth, screenHeight, "full screen");
    EXPECT_NE(SDL_GetWindowFlags(Window_Handle()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    // Leaving full screen restores the windowed size; the window's own report of it starts no new reset.
    Window_SetFullscreen(false);
    Window_State().resetCountdown = 0;
    Display_Reset();
    ProcessMessages();
    EXPECT_EQ(Window_State().resetCountdown, 0);
    ExpectSizes(640, 480, "windowed again");
    EXPECT_EQ(SDL_GetWindowFlags(Window_Handle()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    EXPECT_EQ(Window_State().restoreWidth, 0);
}

} // namespace
