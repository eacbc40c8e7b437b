// The main window's icon: the program's own orb at both sizes, given to the window when it is made;
// an icon that cannot be made is logged on the error console, in the start-up log's order, and the
// window takes the other one or keeps none.
#include "engine/platform/window_icon.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/offscreen_window.h"
#include "tests/support/recording_console.h"

namespace {

uint32_t Alpha(uint32_t pixel) {
    return pixel >> 24;
}

TEST(WindowIconImage, AnOpaqueOrbOnAClearGroundAtEachSize) {
    for (const int size : {kWindowIconSize, kWindowSmallIconSize}) {
        SCOPED_TRACE(size);
        const std::vector<uint32_t> pixels = WindowIcon_Pixels(size);
        ASSERT_EQ(pixels.size(), static_cast<size_t>(size * size));
        auto at = [&](int x, int y) { return pixels[static_cast<size_t>(y * size + x)]; };
        // The corners are clear, the middle and the points half way to each edge are opaque.
        for (const auto& [x, y] : {std::pair{0, 0}, {size - 1, 0}, {0, size - 1}, {size - 1, size - 1}})
            EXPECT_EQ(Alpha(at(x, y)), 0u) << x << "," << y;
        for (const auto& [x, y] : {std::pair{size / 2, size / 2}, {size / 4, size / 2}, {size / 2, size / 4},
                                   {3 * size / 4, size / 2}, {size / 2, 3 * size / 4}})
            EXPECT_EQ(Alpha(at(x, y)), 255u) << x << "," << y;
        // Lit from the upper left: that side of the face is brighter than the lower right.
        auto brightness = [](uint32_t p) { return ((p >> 16) & 255) + ((p >> 8) & 255) + (p & 255); };
        EXPECT_GT(brightness(at(size * 3 / 8, size * 3 / 8)), brightness(at(size * 5 / 8, size * 5 / 8)));
        // Edges are smoothed: some pixels are partly covered.
        int partial = 0;
        for (const uint32_t p : pixels) partial += Alpha(p) > 0 && Alpha(p) < 255;
        EXPECT_GT(partial, 0);
    }
    EXPECT_TRUE(WindowIcon_Pixels(0).empty());
    EXPECT_TRUE(WindowIcon_Pixels(257).empty());
}

// A maker that cannot make the sizes listed in s_failing.
std::vector<int> s_failing;
SDL_Surface* FailingMaker(int size) {
    for (const int failing : s_failing)
        if (failing == size) return nullptr;
    return WindowIcon_MakeSurface(size);
}

class WindowIconTest : public OffscreenWindowTest {
protected:
    void TearDown() override {
        WindowIcon_SetMaker(nullptr);
        OffscreenWindowTest::TearDown();
    }
};

TEST_F(WindowIconTest, TheWindowGetsTheBigIconAndLetsBothGoWithIt) {
    EXPECT_TRUE(WindowIcon_HasBig());
    EXPECT_TRUE(WindowIcon_HasSmall());
    EXPECT_EQ(Window_State().iconSize, kWindowIconSize);
    SDL_Surface* surface = WindowIcon_MakeSurface(kWindowSmallIconSize);
    ASSERT_NE(surface, nullptr);
    EXPECT_EQ(surface->w, kWindowSmallIconSize);
    EXPECT_EQ(static_cast<const uint32_t*>(surface->pixels)[0], WindowIcon_Pixels(kWindowSmallIconSize)[0]);
    SDL_FreeSurface(surface);
    Window_Destroy();
    EXPECT_FALSE(WindowIcon_HasBig());
    EXPECT_FALSE(WindowIcon_HasSmall());
    EXPECT_EQ(Window_State().iconSize, 0);
}

// Icons that cannot be made: their lines between the window's size step and its class step, and the
// window made all the same with what there is.
TEST_F(WindowIconTest, AnIconThatCannotBeMadeIsLoggedAndTheWindowTakesTheOther) {
    struct Row {
        std::vector<int> failing;
        std::vector<std::string> iconLines;
        int iconSize;
    };
    const Row rows[] = {
        {{}, {}, kWindowIconSize},
        {{kWindowIconSize}, {"Unable to load icon\n"}, kWindowSmallIconSize},
        {{kWindowSmallIconSize}, {"Unable to load small icon\n"}, kWindowIconSize},
        {{kWindowIconSize, kWindowSmallIconSize}, {"Unable to load icon\n", "Unable to load small icon\n"}, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.iconSize);
        Window_Destroy();
        RecordingConsole log;
        g_WindowSources.releaseLog = &log;
        g_WindowSources.errorLog = &log;
        s_failing = row.failing;
        WindowIcon_SetMaker(FailingMaker);
        Window_Create(640, 480);
        g_WindowSources.releaseLog = g_WindowSources.errorLog = nullptr;
        ASSERT_TRUE(Window_Exists());
        std::vector<std::string> expected = {"AdjustWindowRectEx\n"};
        expected.insert(expected.end(), row.iconLines.begin(), row.iconLines.end());
        expected.push_back("RegisterClassEx\n");
        expected.push_back("CreateWindowEx\n");
        EXPECT_EQ(log.pieces, expected);
        EXPECT_EQ(Window_State().iconSize, row.iconSize);
        EXPECT_EQ(WindowIcon_HasBig(), row.iconSize == kWindowIconSize);
    }
}

} // namespace
