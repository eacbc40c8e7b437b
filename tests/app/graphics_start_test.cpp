// Graphics start-up takes its display options from the game data header's info flags.
#include <gtest/gtest.h>

#include "engine/app/game_file_header.h"
#include "engine/app/graphics_start.h"
#include "engine/gpu/gpu_device.h"

namespace {

TEST(GraphicsStart, DisplayOptionsFollowTheHeaderInfoFlags) {
    struct Case {
        uint32_t info;
        bool vsync, interpolate, keepAspect;
    };
    const Case cases[] = {
        {0, false, false, false},
        {kGameInfoVSync, true, false, false},
        {kGameInfoDeviceFlag, false, true, false},
        {kGameInfoKeepAspect, false, false, true},
        {kGameInfoVSync | kGameInfoDeviceFlag | kGameInfoKeepAspect | kGameInfoBorderless, true, true, true},
    };
    for (const Case& c : cases) {
        GameHeader_SetInfoFlags(c.info);
        ASSERT_TRUE(Graphics_Start()); // no window in tests: the layer starts without a device
        const DisplayState& d = GR_Display();
        EXPECT_EQ(d.vsync, c.vsync) << c.info;
        EXPECT_EQ(d.interpolate, c.interpolate) << c.info;
        EXPECT_EQ(d.keepAspect, c.keepAspect) << c.info;
        EXPECT_EQ(d.flags & kGpuFlagFullscreen, 0u) << c.info;
        Graphics_Shutdown();
    }
    GameHeader_Reset();
}

} // namespace
