/*
 * Checks the window geometry in two layers. The first tests pass plain numbers to the calculations
 * for centring, fitting, frame height and display overlap and compare the results with fixed
 * values. The WindowGeometryWindowTest and BorderlessWindowTest cases then run the setters on an
 * offscreen window and read back Window_State(), the getters or SDL's own values. A new size is
 * not applied at once: it is stored as the requested size, and a countdown is started.
 */
#include "engine/platform/window_geometry.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "tests/platform/offscreen_window.h"
#include "tests/support/recording_console.h"

namespace {

TEST(WindowGeometryTest, CountdownAfterASizeRequest) {
    // Each pair is the countdown before and after a request. A countdown of 1 is left alone,
    // anything else below 10 is raised to 10, and values from 10 up stay as they are, so 2 becomes
    // 10 but 11 remains 11.
    const int cases[][2] = {{-5, 10}, {0, 10}, {1, 1}, {2, 10}, {9, 10}, {10, 10}, {11, 11}, {50, 50}};
    for (const auto& c : cases) EXPECT_EQ(Window_CountdownAfterSizeRequest(c[0]), c[1]) << c[0];
}

// The framed window centred on the screen; sizes far past any screen (a header's 0x80000000 read as
// a signed size among them) still give a placement, with no arithmetic overflowing on the way.
TEST(WindowGeometryTest, CentreOnScreen) {
    constexpr int kMax = std::numeric_limits<int>::max(), kMin = std::numeric_limits<int>::min();
    // side is the frame's width at the left and right, frame the height it adds in all, and top
    // the part of that above the client area. For the first row the outer size is 640 + 2 * 4 =
    // 648 by 480 + 31 = 511, and the client corner is (1920 - 648) / 2 + 4 = 640 and (1080 - 511)
    // / 2 + 27 = 311, with the halves rounded toward zero.
    struct Case {
        int w, h, screenW, screenH, side, frame, top;
        WindowPlacement expected;
    };
    const Case cases[] = {
        {640, 480, 1920, 1080, 4, 31, 27, {648, 511, 640, 311}},
        {640, 480, 1920, 1080, 0, 0, 0, {640, 480, 640, 300}},
        // Larger than the screen: the window starts left of and above it.
        {2000, 1200, 1920, 1080, 4, 31, 27, {2008, 1231, -40, -48}},
        // No screen size known.
        {640, 480, 0, 0, 4, 31, 27, {648, 511, -320, -228}},
        // The outer size stops at int's largest; the centre is still worked out from the true size.
        {kMax, kMax, 1920, 1080, 4, 31, 27, {kMax, kMax, -1073740863, -1073741272}},
        {kMin, kMin, 1920, 1080, 4, 31, 27, {kMin + 8, kMin + 31, 1073742784, 1073742375}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + "x" + std::to_string(c.h));
        const WindowPlacement p = Window_CentreOnScreen(c.w, c.h, c.screenW, c.screenH, c.side, c.frame, c.top);
        EXPECT_EQ(p.outerWidth, c.expected.outerWidth);
        EXPECT_EQ(p.outerHeight, c.expected.outerHeight);
        EXPECT_EQ(p.clientX, c.expected.clientX);
        EXPECT_EQ(p.clientY, c.expected.clientY);
    }
}

TEST(WindowGeometryTest, FitToScreen) {
    // The height limit is the screen height less frame, here 1080 - 31 = 1049. For 3000 x 2000
    // with the aspect kept, the width step gives 1920 x 1280, and the height step then gives a
    // width of 1920 * 1049 / 1280 = 1573, rounded down.
    struct Case {
        int w, h, screenW, screenH, frame;
        bool keepAspect;
        int expectedW, expectedH;
    };
    const Case cases[] = {
        // Too wide and too tall: the aspect is kept in both steps, or not at all.
        {3000, 2000, 1920, 1080, 31, true, 1573, 1049},
        {3000, 2000, 1920, 1080, 31, false, 1920, 1049},
        // Fits: unchanged.
        {800, 600, 1920, 1080, 31, true, 800, 600},
        // Fits the screen but not beside the frame.
        {1000, 1070, 1920, 1080, 31, true, 980, 1049},
        {1000, 1070, 1920, 1080, 0, true, 1000, 1070},
        // Only too wide.
        {2400, 600, 1920, 1080, 31, true, 1920, 480},
        {2400, 600, 1920, 1080, 31, false, 1920, 600},
    };
    for (const Case& c : cases) {
        const WindowSize size = Window_FitToScreen(c.w, c.h, c.screenW, c.screenH, c.frame, c.keepAspect);
        EXPECT_EQ(size.width, c.expectedW) << c.w << "x" << c.h << " keep " << c.keepAspect;
        EXPECT_EQ(size.height, c.expectedH) << c.w << "x" << c.h << " keep " << c.keepAspect;
    }
}

TEST(WindowGeometryTest, FrameHeightCountsNoCaptionWhenBorderless) {
    g_WindowSources = WindowSources{};
    EXPECT_EQ(Window_FrameHeight(true), 0);
    EXPECT_EQ(Window_FrameHeight(false), g_WindowSources.captionHeight + 2 * g_WindowSources.sizingFrame);
}

TEST(WindowGeometryTest, OuterPositionAndCentre) {
    // The side border is half of windowW - clientW, here 4, and is taken off both coordinates; the
    // caption comes off y as well unless the window is borderless. So 100 becomes 96 across and
    // 100 - 4 - 23 = 73 down.
    struct Case {
        int x, y, windowW, clientW, caption;
        bool borderless;
        int expectedX, expectedY;
    };
    const Case cases[] = {
        {100, 100, 648, 640, 23, false, 96, 73},
        {100, 100, 648, 640, 23, true, 96, 96},
        {100, 100, 640, 640, 23, true, 100, 100},
        {0, 0, 648, 640, 23, false, -4, -27},
    };
    for (const Case& c : cases) {
        const WindowPoint p = Window_OuterPosition(c.x, c.y, c.windowW, c.clientW, c.caption, c.borderless);
        EXPECT_EQ(p.x, c.expectedX) << c.borderless;
        EXPECT_EQ(p.y, c.expectedY) << c.borderless;
    }
    const WindowPoint centre = Window_CentredPosition(648, 511, 1920, 1080);
    EXPECT_EQ(centre.x, 636);
    EXPECT_EQ(centre.y, 284);
    // Larger than the display: the corner goes off the top-left, rounding toward zero.
    const WindowPoint over = Window_CentredPosition(2001, 1201, 1920, 1080);
    EXPECT_EQ(over.x, -40);
    EXPECT_EQ(over.y, -60);
}

TEST(WindowGeometryTest, VisibleRectsOnTwoDisplays) {
    const std::vector<DisplayRect> displays = {{0, 0, 1920, 1080}, {1920, 0, 3840, 1080}};
    // expected holds eight numbers per display: the visible part as left, top, right, bottom, then
    // the display's own bounds in the same order. A display without overlap keeps its place with
    // four zeros.
    struct Case {
        double x1, y1, x2, y2;
        std::vector<double> expected;
    };
    const Case cases[] = {
        {1800, 100, 2000, 200,
         {1800, 100, 1920, 200, 0, 0, 1920, 1080, 1920, 100, 2000, 200, 1920, 0, 3840, 1080}},
        {-100, -100, -10, -10, {0, 0, 0, 0, 0, 0, 1920, 1080, 0, 0, 0, 0, 1920, 0, 3840, 1080}},
        // Touching an edge is no overlap.
        {1000, 1080, 1100, 1200, {0, 0, 0, 0, 0, 0, 1920, 1080, 0, 0, 0, 0, 1920, 0, 3840, 1080}},
        {3000, -50, 5000, 50, {0, 0, 0, 0, 0, 0, 1920, 1080, 3000, 0, 3840, 50, 1920, 0, 3840, 1080}},
    };
    for (const Case& c : cases) {
        std::vector<double> out;
        EXPECT_EQ(Window_VisibleRectsOn(c.x1, c.y1, c.x2, c.y2, displays, out), 2);
        EXPECT_EQ(out, c.expected) << c.x1 << "," << c.y1;
    }
    std::vector<double> out = {1, 2, 3};
    EXPECT_EQ(Window_VisibleRectsOn(0, 0, 1, 1, {}, out), 0);
    EXPECT_TRUE(out.empty());
}

TEST(WindowGeometryTest, WithoutAWindowClientSizeIsZeroAndLogged) {
    g_WindowSources = WindowSources{};
    RecordingConsole log;
    g_WindowSources.debugLog = &log;
    EXPECT_EQ(Window_GetClientWidth(), 0);
    EXPECT_EQ(Window_GetClientHeight(), 0);
    // Two failed calls leave a single line in the log.
    EXPECT_EQ(log.pieces, (std::vector<std::string>{"GetClientRect failed (0)\n"}));
    std::vector<double> rects;
    EXPECT_EQ(Window_GetVisibleRects(0, 0, 10, 10, rects), 0);
    EXPECT_TRUE(rects.empty());
    // The sources still point at the local log, so they are reset before it goes out of scope.
    g_WindowSources = WindowSources{};
}

using WindowGeometryWindowTest = OffscreenWindowTest;

TEST_F(WindowGeometryWindowTest, SetSizeStartsAResetOnlyForANewClientSize) {
    MainWindowState& state = Window_State();
    // A request with a zero width changes nothing: the requested width stays at 640 and no
    // countdown starts.
    Window_SetSize(0, 100);
    EXPECT_EQ(state.requestedWidth, 640);
    EXPECT_EQ(state.resetCountdown, 0);

    Window_SetSize(640, 480);
    EXPECT_EQ(state.resetCountdown, 0);

    Window_SetSize(800, 600);
    EXPECT_EQ(state.requestedWidth, 800);
    EXPECT_EQ(state.requestedHeight, 600);
    EXPECT_EQ(state.resetCountdown, 10);

    // A new size leaves a countdown of 1 as it is, the same rule as in CountdownAfterASizeRequest.
    state.resetCountdown = 1;
    Window_SetSize(810, 600);
    EXPECT_EQ(state.resetCountdown, 1);

    state.resetCountdown = 0;
    state.fullscreen = true;
    Window_SetSize(1024, 768);
    EXPECT_EQ(state.requestedWidth, 1024);
    EXPECT_EQ(state.resetCountdown, 0);
}

TEST_F(WindowGeometryWindowTest, FullScreenRemembersTheWindowedSize) {
    MainWindowState& state = Window_State();
    Window_SetFullscreen(true);
    EXPECT_TRUE(Window_GetFullscreen());
    EXPECT_EQ(state.restoreWidth, 640);
    EXPECT_EQ(state.restoreHeight, 480);
    EXPECT_EQ(state.resetCountdown, 10);

    // 3 is a marker: a second request for the same mode would raise it to 10 if it started a
    // reset.
    state.resetCountdown = 3;
    Window_SetFullscreen(true);
    EXPECT_EQ(state.resetCountdown, 3);

    // In full screen the window does not move.
    const int x = Window_GetX();
    Window_SetPosition(x + 50, 10);
    Window_Center();
    EXPECT_EQ(Window_GetX(), x);

    Window_SetFullscreen(false);
    EXPECT_FALSE(Window_GetFullscreen());
    EXPECT_EQ(state.resetCountdown, 10);
}

TEST_F(WindowGeometryWindowTest, PositionCentreAndRectangle) {
    Window_SetPosition(100, 120);
    EXPECT_EQ(Window_GetX(), 100);
    EXPECT_EQ(Window_GetY(), 120);

    // Centred on the 1920 x 1080 display with the frame around the 640 x 480 client area.
    Window_Center();
    const int frame = Window_FrameHeight(false);
    const int side = g_WindowSources.sizingFrame;
    EXPECT_EQ(Window_GetX(), (1920 - (640 + 2 * side)) / 2 + side);
    // frame counts the caption and both horizontal borders, so taking one side off leaves the
    // caption and the top border, which is the distance from the outer corner down to the client
    // area.
    EXPECT_EQ(Window_GetY(), (1080 - (480 + frame)) / 2 + frame - side);

    Window_State().windowChanged = false;
    Window_SetRectangle(30, 40, 320, 240);
    EXPECT_EQ(Window_GetX(), 30);
    EXPECT_EQ(Window_GetY(), 40);
    EXPECT_EQ(Window_State().requestedWidth, 320);
    EXPECT_TRUE(Window_State().windowChanged);
    // The new size is just a request at this point, so the window still has its 640 x 480 client
    // area.
    EXPECT_EQ(Window_GetWidth(), 640);
    EXPECT_EQ(Window_GetClientWidth(), 640);
    EXPECT_EQ(Window_GetClientHeight(), 480);
}

TEST_F(WindowGeometryWindowTest, SizeLimitsReachTheWindow) {
    Window_SetMinWidth(200);
    Window_SetMinHeight(150);
    Window_SetMaxWidth(1000);
    // A maximum of 0 means no limit: the state keeps the 0, while the window gets a very large
    // height instead.
    Window_SetMaxHeight(0);
    int w = 0, h = 0;
    SDL_GetWindowMinimumSize(Window_Handle(), &w, &h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 150);
    SDL_GetWindowMaximumSize(Window_Handle(), &w, &h);
    EXPECT_EQ(w, 1000);
    EXPECT_GT(h, 10000);
    EXPECT_EQ(Window_State().maxHeight, 0);
}

TEST_F(WindowGeometryWindowTest, VisibleRectsListTheDisplays) {
    std::vector<double> rects;
    const int count = Window_GetVisibleRects(0, 0, 10, 10, rects);
    EXPECT_GE(count, 1);
    EXPECT_EQ(rects.size(), static_cast<size_t>(count) * 8);
}

class BorderlessWindowTest : public OffscreenWindowTest {
  protected:
    void SetUp() override {
        // The flags must be in place before the base SetUp, which makes the window from them.
        m_infoFlags = kWindowFlagBorderless;
        OffscreenWindowTest::SetUp();
    }
};

TEST_F(BorderlessWindowTest, NoCaptionAndNoCursor) {
    EXPECT_EQ(Window_State().style, WindowStyle::Borderless);
    EXPECT_EQ(Window_State().cursorConstant, -1);
    // With no frame the outer height equals the client height, and centring adds no border or
    // caption offset.
    EXPECT_EQ(Window_State().windowHeight, 480);
    Window_Center();
    EXPECT_EQ(Window_GetX(), (1920 - 640) / 2);
    EXPECT_EQ(Window_GetY(), (1080 - 480) / 2);
}

} // namespace
