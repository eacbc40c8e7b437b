/*
 * Checks the conversion between window pixels and room coordinates through numbered view slots,
 * without opening a window. A point passes from the client area through the application surface's
 * rectangle and the slot's port to its view rectangle, or through a camera's matrices in version-2
 * mode. The tests map slots, fill g_WindowSources with the room, visible views, mouse and cameras,
 * and compare the results with values worked out by hand. Slots, sources and the frame pointer are
 * global, so the fixture resets them around each test.
 */
#include "engine/app/view_mapping.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "engine/platform/window_sources.h"

namespace {

// Each test runs on a fixed frame (no window) with fresh sources and unused slots.
class ViewMappingTest : public testing::Test {
  protected:
    // The client area, back buffer and base size start out equal, so one window pixel is one
    // surface pixel until a test changes the frame.
    void SetUp() override {
        g_WindowSources = WindowSources{};
        Window_InitViewMapping();
        m_frame.clientWidth = m_frame.backBufferWidth = m_frame.baseWidth = 800;
        m_frame.clientHeight = m_frame.backBufferHeight = m_frame.baseHeight = 600;
        Window_SetViewFrameForTest(&m_frame);
    }
    // The frame pointer is dropped here because m_frame is a member and dies with the fixture; a
    // pointer left behind would dangle in the next test.
    void TearDown() override {
        Window_SetViewFrameForTest(nullptr);
        Window_InitViewMapping();
        g_WindowSources = WindowSources{};
    }

    // A slot showing the room rectangle (vx, vy, vw, vh) in the port (px, py, pw, ph), drawn to the window.
    static void Map(int n, float px, float py, float pw, float ph, float vx, float vy, float vw, float vh,
                    float angle = 0, int surface = -1, int camera = -1) {
        // The slot number is passed on unchecked, so tests can also hand in numbers outside the
        // table, such as 32 and -1.
        Window_SetViewMapping(n, px, py, pw, ph, vx, vy, vw, vh, angle, surface, camera);
    }

    // Makes a room current but shows no view: a view also needs its roomViewVisible flag before a
    // point can be looked up in it.
    static void ShowRoom(int width, int height) {
        g_WindowSources.roomCurrent = true;
        g_WindowSources.roomWidth = width;
        g_WindowSources.roomHeight = height;
    }

    // The mapping code reads this object through the pointer given in SetUp, so a test can change
    // a field midway and the next call sees it.
    ViewFrame m_frame;
};

TEST_F(ViewMappingTest, AppSurfaceRectLetterboxes) {
    struct Case {
        int bbW, bbH, baseW, baseH;
        bool keepAspect, autoDraw;
        SurfaceRect expected;
    };
    // In the first case the height limits the scale: 900 / 600 = 1.5, so the picture is 1200 wide
    // and (1600 - 1200) / 2 = 200 is left on either side, giving 200 to 1400. In the second the
    // width limits it: 600 rows in 1000 leave bars of 200 above and below. Without keepAspect, or
    // without autoDraw, there are no bars.
    const Case cases[] = {
        {1600, 900, 800, 600, true, true, {200, 0, 1400, 900}},
        {800, 1000, 800, 600, true, true, {0, 200, 800, 800}},
        {800, 600, 800, 600, true, true, {0, 0, 800, 600}},
        {1600, 900, 800, 600, false, true, {0, 0, 1600, 900}},
        {1600, 900, 800, 600, true, false, {0, 0, 1600, 900}},
        // No base size: the whole back buffer.
        {1600, 900, 0, 0, true, true, {0, 0, 1600, 900}},
    };
    for (const Case& c : cases) {
        m_frame.backBufferWidth = c.bbW;
        m_frame.backBufferHeight = c.bbH;
        m_frame.baseWidth = c.baseW;
        m_frame.baseHeight = c.baseH;
        m_frame.keepAspect = c.keepAspect;
        m_frame.autoDraw = c.autoDraw;
        const SurfaceRect r = Window_GetAppSurfaceRect();
        EXPECT_EQ(r.x1, c.expected.x1) << c.bbW << "x" << c.bbH;
        EXPECT_EQ(r.y1, c.expected.y1) << c.bbW << "x" << c.bbH;
        EXPECT_EQ(r.x2, c.expected.x2) << c.bbW << "x" << c.bbH;
        EXPECT_EQ(r.y2, c.expected.y2) << c.bbW << "x" << c.bbH;
    }
}

TEST_F(ViewMappingTest, ToRoomThroughOneView) {
    struct Case {
        const char* name;
        float px, py, pw, ph, vx, vy, vw, vh, angle;
        int wx, wy;
        int rx, ry;
    };
    // The room point is the offset in the port, scaled by view size over port size, plus the
    // view's corner. Zoomed in, 5 * 400 / 800 = 2.5 and 3 * 300 / 600 = 1.5 both give 2. A turn
    // goes round the view's centre: at 90 degrees (100, 50) lies 50 right of (50, 50) and ends 50
    // below it, at (50, 100). A point outside the port is converted all the same and may come out
    // negative.
    const Case cases[] = {
        {"identity", 0, 0, 800, 600, 0, 0, 800, 600, 0, 123, 456, 123, 456},
        {"scrolled view", 0, 0, 800, 600, 1000, 2000, 800, 600, 0, 10, 20, 1010, 2020},
        {"port offset", 100, 50, 400, 300, 0, 0, 400, 300, 0, 150, 60, 50, 10},
        {"zoomed out", 0, 0, 800, 600, 0, 0, 1600, 1200, 0, 300, 200, 600, 400},
        {"zoomed in, halves round to even", 0, 0, 800, 600, 0, 0, 400, 300, 0, 5, 3, 2, 2},
        {"outside the port", 100, 100, 200, 200, 0, 0, 200, 200, 0, 50, 50, -50, -50},
        {"quarter turn", 0, 0, 100, 100, 0, 0, 100, 100, 90, 100, 50, 50, 100},
        {"half turn", 0, 0, 100, 100, 0, 0, 100, 100, 180, 10, 20, 90, 80},
        {"tiny angle counts as none", 0, 0, 100, 100, 0, 0, 100, 100, 0.00005f, 10, 20, 10, 20},
    };
    for (const Case& c : cases) {
        Map(3, c.px, c.py, c.pw, c.ph, c.vx, c.vy, c.vw, c.vh, c.angle);
        // Preset to a value no case expects, so a conversion that leaves its outputs alone fails
        // the comparison.
        int rx = -999, ry = -999;
        Window_ToRoom(3, c.wx, c.wy, rx, ry);
        EXPECT_EQ(rx, c.rx) << c.name;
        EXPECT_EQ(ry, c.ry) << c.name;
    }
}

TEST_F(ViewMappingTest, ToRoomLeavesTheOutputsWhenItCannotConvert) {
    Map(0, 0, 0, 0, 600, 0, 0, 800, 600);   // no port width
    Map(1, 0, 0, 800, 600, 0, 0, 800, 600); // cleared below
    Window_ClearViewMapping(1);
    Map(2, 0, 0, 800, 600, 0, 0, 800, 600);
    // In turn: no port width, cleared, not mapped in this test, and one past either end of the
    // table. Slot 2 is left out because it is good and is needed for the client-size check below.
    const int slots[] = {0, 1, 5, 32, -1};
    for (int n : slots) {
        int rx = 7, ry = 8;
        Window_ToRoom(n, 100, 100, rx, ry);
        EXPECT_EQ(rx, 7) << n;
        EXPECT_EQ(ry, 8) << n;
    }
    // A zero-size client area converts nothing (and divides by nothing).
    m_frame.clientWidth = 0;
    // Slot 2 is a working mapping, so the zero client width alone must stop this conversion.
    int rx = 7, ry = 8;
    Window_ToRoom(2, 100, 100, rx, ry);
    EXPECT_EQ(rx, 7);
    EXPECT_EQ(ry, 8);
}

TEST_F(ViewMappingTest, MouseInTheLetterboxBarGivesANegativeRoomX) {
    m_frame.clientWidth = m_frame.backBufferWidth = 1600;
    m_frame.clientHeight = m_frame.backBufferHeight = 900;
    m_frame.keepAspect = true;
    Map(0, 0, 0, 800, 600, 0, 0, 800, 600);
    int rx = 0, ry = 0;
    // The surface spans x 200 to 1400 at a scale of 1.5, so x is (100 - 200) / 1.5 = -66.67. The
    // expected -66 shows that the fraction is dropped here and not rounded to -67. For y, 450 /
    // 1.5 = 300.
    Window_ToRoom(0, 100, 450, rx, ry);
    EXPECT_EQ(rx, -66);
    EXPECT_EQ(ry, 300);
    // The surface's left edge is the room's left edge; a doubled application surface halves it.
    Window_ToRoom(0, 200, 0, rx, ry);
    EXPECT_EQ(rx, 0);
    m_frame.scaleX = 2;
    // The right edge of the surface is 1200 / 1.5 = 800 across, and the scale of 2 halves that to
    // 400.
    Window_ToRoom(0, 1400, 0, rx, ry);
    EXPECT_EQ(rx, 400);
}

TEST_F(ViewMappingTest, FromRoomAndBackGivesThePoint) {
    struct View {
        float px, py, pw, ph, vx, vy, vw, vh, angle;
    };
    // The views are plain, zoomed in, zoomed out with an offset port, and turned by 30 degrees.
    // Some points fall outside a view: room (0, 0) in the second one maps to window (-200, -400)
    // and must still come back.
    const View views[] = {
        {0, 0, 800, 600, 0, 0, 800, 600, 0},
        {0, 0, 800, 600, 100, 200, 400, 300, 0},
        {200, 100, 400, 300, 50, 50, 800, 600, 0},
        {0, 0, 800, 600, 0, 0, 800, 600, 30},
    };
    const int points[][2] = {{0, 0}, {37, 91}, {400, 300}, {799, 599}, {250, 130}};
    for (const View& v : views) {
        Map(4, v.px, v.py, v.pw, v.ph, v.vx, v.vy, v.vw, v.vh, v.angle);
        for (const auto& p : points) {
            int wx = 0, wy = 0, rx = 0, ry = 0;
            Window_FromRoom(4, p[0], p[1], wx, wy);
            Window_ToRoom(4, wx, wy, rx, ry);
            // When the view is larger than its port, one window pixel covers two room units, so
            // rounding to a whole pixel can lose more on the way back.
            const int tolerance = v.vw > v.pw ? 2 : 1;
            EXPECT_LE(std::abs(rx - p[0]), tolerance) << v.vx << "," << v.angle << ": " << p[0];
            EXPECT_LE(std::abs(ry - p[1]), tolerance) << v.vy << "," << v.angle << ": " << p[1];
        }
    }
    // The quarter turn back: (50, 100) in the room is (100, 50) in the window.
    Map(5, 0, 0, 100, 100, 0, 0, 100, 100, 90);
    int wx = 0, wy = 0;
    Window_FromRoom(5, 50, 100, wx, wy);
    EXPECT_EQ(wx, 100);
    EXPECT_EQ(wy, 50);
    // An unused slot or one without a view size only rounds.
    Map(6, 0, 0, 100, 100, 0, 0, 0, 100);
    // The view width of 0 would mean dividing by zero, so the scaling is left out. Halves go to
    // the even neighbour: 2.5 gives 2 and 3.5 gives 4.
    Window_FromRoom(6, 2.5, 3.5, wx, wy);
    EXPECT_EQ(wx, 2);
    EXPECT_EQ(wy, 4);
    Window_FromRoom(31, 7.2, 8.7, wx, wy);
    EXPECT_EQ(wx, 7);
    EXPECT_EQ(wy, 9);
}

TEST_F(ViewMappingTest, VersionTwoUsesTheCamera) {
    // Static so that the lambda below can use it without a capture. It therefore outlives the
    // test, and all its factors are cleared before the needed ones are set.
    static WindowCamera camera;
    for (float& f : camera.viewProjection) f = 0;
    for (float& f : camera.inverseViewProjection) f = 0;
    // The camera shows the room rectangle (0, 0, 1024, 512) (factors that floats hold exactly).
    camera.inverseViewProjection[0] = 512;
    // Elements 0 and 5 scale x and y, and 12 and 13 shift them: clip x from -1 to 1 becomes 512 *
    // x + 512, which is 0 to 1024. The forward matrix set below undoes this, and its element 15
    // keeps w at 1.
    camera.inverseViewProjection[12] = 512;
    camera.inverseViewProjection[5] = 256;
    camera.inverseViewProjection[13] = 256;
    camera.viewProjection[0] = 1.0f / 512;
    camera.viewProjection[12] = -1;
    camera.viewProjection[5] = 1.0f / 256;
    camera.viewProjection[13] = -1;
    camera.viewProjection[15] = 1;
    g_WindowSources.findCamera = [](int id) -> const WindowCamera* { return id == 9 ? &camera : nullptr; };
    m_frame.version2 = true;

    // The slot's own view rectangle is 800 by 600 on purpose. It would give x 200, while the
    // camera gives 200 / 800 * 2 - 1 = -0.5 and then 512 * -0.5 + 512 = 256, so the result shows
    // which of the two was used.
    Map(0, 0, 0, 800, 600, 0, 0, 800, 600, 0, -1, 9);
    int rx = 0, ry = 0;
    Window_ToRoom(0, 200, 150, rx, ry);
    EXPECT_EQ(rx, 256);
    EXPECT_EQ(ry, 128);
    int wx = 0, wy = 0;
    Window_FromRoom(0, 256, 128, wx, wy);
    EXPECT_EQ(wx, 200);
    EXPECT_EQ(wy, 150);

    // Without its camera the port-relative point is the answer, and FromRoom only rounds.
    Map(1, 100, 100, 400, 300, 0, 0, 800, 600, 0, -1, 3);
    // The finder knows no camera 3. The port corner is taken off, 200 - 100 = 100, but the view
    // scale of 2 is not applied.
    Window_ToRoom(1, 200, 150, rx, ry);
    EXPECT_EQ(rx, 100);
    EXPECT_EQ(ry, 50);
    Window_FromRoom(1, 10.4, 20.6, wx, wy);
    EXPECT_EQ(wx, 10);
    EXPECT_EQ(wy, 21);

    // Containment is tested on the port in version-2 mode.
    ShowRoom(800, 600);
    // Slot 1's port covers x 100 to 500 and y 100 to 400 inside slot 0's. The point (150, 150) is
    // in both and goes to the higher slot; (50, 50) is in slot 0's alone.
    g_WindowSources.roomViewVisible[0] = g_WindowSources.roomViewVisible[1] = true;
    EXPECT_EQ(Window_ViewAtPoint(150, 150), 1);
    EXPECT_EQ(Window_ViewAtPoint(50, 50), 0);
}

TEST_F(ViewMappingTest, OverlappingViewsUseTheHighestThatContainsThePoint) {
    ShowRoom(2000, 2000);
    g_WindowSources.roomViewVisible[0] = g_WindowSources.roomViewVisible[1] = true;
    Map(0, 0, 0, 800, 600, 0, 0, 800, 600);
    // This port covers the top left corner of view 0's port but shows a distant part of the room,
    // so the room point tells which view converted it: (100, 100) becomes (1100, 1100) through
    // view 1 and stays (100, 100) through view 0.
    Map(1, 0, 0, 400, 300, 1000, 1000, 400, 300);

    struct Case {
        int wx, wy;
        int view;
        int rx, ry;
    };
    const Case cases[] = {
        {100, 100, 1, 1100, 1100},
        {600, 500, 0, 600, 500},
    };
    for (const Case& c : cases) {
        int rx = 0, ry = 0;
        Window_ToRoomViaViews(c.wx, c.wy, rx, ry);
        EXPECT_EQ(rx, c.rx) << c.wx;
        EXPECT_EQ(ry, c.ry) << c.wx;
        EXPECT_EQ(Window_ViewAtPoint(c.wx, c.wy), c.view) << c.wx;
    }

    // A hidden view, or one drawing to a surface, is not eligible.
    g_WindowSources.roomViewVisible[1] = false;
    EXPECT_EQ(Window_ViewAtPoint(100, 100), 0);
    g_WindowSources.roomViewVisible[1] = true;
    Map(1, 0, 0, 400, 300, 1000, 1000, 400, 300, 0, 5);
    EXPECT_EQ(Window_ViewAtPoint(100, 100), 0);
}

TEST_F(ViewMappingTest, PointOutsideEveryViewKeepsTheLowestConversion) {
    ShowRoom(2000, 2000);
    g_WindowSources.roomViewVisible[2] = g_WindowSources.roomViewVisible[5] = true;
    Map(2, 0, 0, 100, 100, 0, 0, 100, 100);
    // For the point below, this view would give 700 - 200 + 500 = 1000 for x. The expected 700
    // comes from view 2, the lowest eligible one, even though the lookup reports -1.
    Map(5, 200, 200, 100, 100, 500, 500, 100, 100);
    int rx = 0, ry = 0;
    Window_ToRoomViaViews(700, 500, rx, ry);
    EXPECT_EQ(rx, 700);
    EXPECT_EQ(ry, 500);
    EXPECT_EQ(Window_ViewAtPoint(700, 500), -1);
}

TEST_F(ViewMappingTest, WithoutRoomOrViewsTheClientScalesToTheRoom) {
    int rx = 0, ry = 0;
    // No room: window pixels from the surface corner.
    Window_ToRoomViaViews(123, 45, rx, ry);
    EXPECT_EQ(rx, 123);
    EXPECT_EQ(ry, 45);
    EXPECT_EQ(Window_ViewAtPoint(123, 45), -1);

    // A room without eligible views: scaled by room size over client size.
    ShowRoom(1600, 300);
    // The slot is mapped but its visible flag is not set, so it does not count. The point is
    // scaled on its own in x and y: 100 * 1600 / 800 = 200 and 100 * 300 / 600 = 50.
    Map(0, 0, 0, 800, 600, 0, 0, 800, 600);
    Window_ToRoomViaViews(100, 100, rx, ry);
    EXPECT_EQ(rx, 200);
    EXPECT_EQ(ry, 50);

    // A view above 7 is never eligible.
    g_WindowSources.roomViewVisible[0] = false;
    Map(9, 0, 0, 800, 600, 0, 0, 10, 10);
    EXPECT_EQ(Window_ViewAtPoint(100, 100), -1);
}

TEST_F(ViewMappingTest, SlotCountAndStartUp) {
    Map(3, 0, 0, 1, 1, 0, 0, 1, 1);
    Map(3, 0, 0, 2, 2, 0, 0, 2, 2);
    Map(31, 0, 0, 1, 1, 0, 0, 1, 1);
    Map(32, 0, 0, 1, 1, 0, 0, 1, 1);
    Map(-1, 0, 0, 1, 1, 0, 0, 1, 1);
    // Slot 3 counts once although it was mapped twice, 31 is the last slot there is, and 32 and -1
    // are ignored.
    EXPECT_EQ(Window_ViewMappingCount(), 2);
    Window_ClearViewMapping(3);
    // Clearing a slot that is already free, or one out of range, must not lower the count again.
    Window_ClearViewMapping(3);
    Window_ClearViewMapping(40);
    EXPECT_EQ(Window_ViewMappingCount(), 1);
    EXPECT_FALSE(Window_GetViewMapping(3).inUse);
    // Clearing drops the in-use mark but leaves the old rectangle readable, so callers have to
    // look at inUse first.
    EXPECT_EQ(Window_GetViewMapping(3).portWidth, 2);

    // Both switches are turned off beforehand to show that initialising the mapping also turns
    // them back on.
    g_WindowSources.appSurfaceAutoDraw = false;
    g_WindowSources.appSurfaceEnabled = false;
    Window_InitViewMapping();
    EXPECT_EQ(Window_ViewMappingCount(), 0);
    EXPECT_FALSE(Window_GetViewMapping(31).inUse);
    EXPECT_TRUE(g_WindowSources.appSurfaceAutoDraw);
    EXPECT_TRUE(g_WindowSources.appSurfaceEnabled);
}

TEST_F(ViewMappingTest, MousePositions) {
    g_WindowSources.mouseX[0] = 100;
    g_WindowSources.mouseY[0] = 60;
    g_WindowSources.mouseX[9] = 30;
    g_WindowSources.mouseY[9] = 40;
    // The view is half the port's size and starts at x 1000, so the mouse at (100, 60) is at 1000
    // + 100 / 2 = 1050 and 60 / 2 = 30 in the room.
    Map(0, 0, 0, 800, 600, 1000, 0, 400, 300);
    EXPECT_EQ(Window_GetMouseX(), 100);
    EXPECT_EQ(Window_GetMouseY(), 60);
    EXPECT_EQ(Window_ViewMouseX(0), 1050);
    EXPECT_EQ(Window_ViewMouseY(0), 30);
    // An unused slot gives the window position back.
    EXPECT_EQ(Window_ViewMouseX(1), 100);

    // Devices: raw without a room, through the views with one, (0, 0) beyond the tenth.
    EXPECT_EQ(Window_DeviceMouseX(9), 30);
    EXPECT_EQ(Window_DeviceMouseY(9), 40);
    EXPECT_EQ(Window_DeviceMouseX(10), 0);
    EXPECT_EQ(Window_DeviceMouseY(-1), 0);
    ShowRoom(800, 600);
    // The device calls convert through visible views, so the flag is needed here, while
    // Window_ViewMouseX above takes its slot directly and worked without it.
    g_WindowSources.roomViewVisible[0] = true;
    EXPECT_EQ(Window_DeviceMouseX(0), 1050);
    EXPECT_EQ(Window_DeviceMouseY(0), 30);
}

} // namespace
