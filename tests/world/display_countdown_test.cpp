// Each main-loop pass steps the display-reset countdown before the frame: down by one while above 1,
// and a display reset at 1.
#include <gtest/gtest.h>

#include "engine/gpu/display_reset.h"
#include "engine/gpu/textures.h"
#include "engine/platform/main_window.h"
#include "tests/support/frame_driver.h"

namespace {

int g_resets = 0;

TEST(DisplayCountdownTest, EveryPassStepsTheCountdown) {
    DisplayResetHooks hooks;
    hooks.freeSurfaceTextures = [] { ++g_resets; };
    Display_SetResetHooks(hooks);
    Window_State().resetCountdown = 3;
    {
        FrameDriver driver;
        driver.Step();
        EXPECT_EQ(Window_State().resetCountdown, 2);
        driver.Step();
        EXPECT_EQ(Window_State().resetCountdown, 1);
        EXPECT_EQ(g_resets, 0);
        driver.Step();
        EXPECT_EQ(Window_State().resetCountdown, 0);
        EXPECT_EQ(g_resets, 1);
        driver.Step();
        EXPECT_EQ(g_resets, 1);
    }
    Display_SetResetHooks(DisplayResetHooks());
    Textures_FreeDefaults();
    Window_State() = MainWindowState{};
}

} // namespace
