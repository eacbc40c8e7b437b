// The display mode: choosing a mode for a request (fields not given keep the current value), and the
// queries on SDL's offscreen driver and without video.
#include <gtest/gtest.h>

#include <SDL.h>

#include <vector>

#include "engine/platform/display_mode.h"
#include "tests/platform/offscreen_window.h"

namespace {

// Each mode is {width, height, frequency, bits}, and a request field of 0 or less takes its value
// from the current mode before the list is searched. So {0, 0, 0, 16} is looked up as 1920 x 1080,
// 60 Hz, 16 bits and gives index 2.
TEST(DisplayModeSelectTest, OnlyTheGivenFieldsChange) {
    const std::vector<DisplayModeInfo> modes = {
        {1920, 1080, 60, 32}, {1920, 1080, 144, 32}, {1920, 1080, 60, 16},
        {1280, 720, 60, 32},  {1280, 720, 60, 16},   {800, 600, 75, 32},
    };
    const DisplayModeInfo current = {1920, 1080, 60, 32};
    struct Case {
        int width, height, frequency, bits;
        // -1 means that no entry matches all four resolved fields; the nearest mode is not taken
        // instead.
        int index;
    } const cases[] = {
        {0, 0, 0, 0, 0},        // the current mode
        {0, 0, 0, 16, 2},       // only the colour depth
        {0, 0, 144, 0, 1},      // only the refresh rate
        {1280, 720, 0, 0, 3},   // only the size
        {1280, 720, 0, 16, 4},
        {800, 600, 0, 0, -1},   // 800 x 600 exists only at 75 Hz
        {800, 600, 75, 0, 5},
        {-1, -5, -60, -32, 0},  // nothing above 0: nothing changes
        {0, 0, 0, 24, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DisplayMode_Select(modes, current, c.width, c.height, c.frequency, c.bits), c.index)
            << c.width << "x" << c.height << " " << c.frequency << "Hz " << c.bits;
}

TEST(DisplayModeHeadlessTest, WithoutVideoNothingCanBeReadOrSet) {
    // SDL's video state belongs to the whole process, so these expectations hold only while no
    // other test has video running.
    if (SDL_WasInit(SDL_INIT_VIDEO)) GTEST_SKIP() << "video is running in this process";
    EXPECT_EQ(Display_GetColourDepth(), -1);
    EXPECT_EQ(Display_GetFrequency(), -1);
    EXPECT_FALSE(Display_TestMode(0, 0, 0, 32));
    EXPECT_FALSE(Display_SetMode(0, 0, 0, 32));
    int right = 0, bottom = 0;
    EXPECT_FALSE(Display_ReadDesktopEdges(&right, &bottom));
    // The mouse queries fall back to 0, not to the -1 of the mode queries above.
    EXPECT_EQ(Display_GetMouseX(), 0);
    EXPECT_EQ(Display_GetMouseY(), 0);
}

class DisplayModeOffscreenTest : public OffscreenWindowTest {};

TEST_F(DisplayModeOffscreenTest, TheCurrentModeCanBeTestedAndSet) {
    SDL_DisplayMode current;
    ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &current), 0) << SDL_GetError();
    // Depth is counted from the bytes a pixel takes, not its used bits: a format with 24 colour
    // bits stored in 4 bytes gives 4 * 8 = 32.
    EXPECT_EQ(Display_GetColourDepth(), static_cast<int>(SDL_BYTESPERPIXEL(current.format)) * 8);
    // SDL reports a refresh rate of 0 when it is unspecified, which must come back as -1.
    EXPECT_EQ(Display_GetFrequency(), current.refresh_rate > 0 ? current.refresh_rate : -1);
    EXPECT_TRUE(Display_TestMode(0, 0, 0, 0));
    EXPECT_TRUE(Display_TestMode(current.w, current.h, 0, 0));
    EXPECT_TRUE(Display_SetMode(current.w, current.h, 0, 0));
    // Only the width is given, so the height stays current, and no mode is one pixel wider.
    EXPECT_FALSE(Display_TestMode(current.w + 1, 0, 0, 0));
    EXPECT_FALSE(Display_SetMode(0, 0, 0, 7));
    int right = 0, bottom = 0;
    ASSERT_TRUE(Display_ReadDesktopEdges(&right, &bottom));
    SDL_Rect bounds;
    SDL_GetDisplayBounds(0, &bounds);
    // The edges are position plus size, so a display that does not start at 0 still gives desktop
    // coordinates.
    EXPECT_EQ(right, bounds.x + bounds.w);
    EXPECT_EQ(bottom, bounds.y + bounds.h);
}

} // namespace
