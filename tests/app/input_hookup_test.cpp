// The window's connection to input: the transfer publishes the mouse position to the window layer, and
// the mouse events take their position through the views into the room.
#include "engine/app/input_hookup.h"

#include <gtest/gtest.h>

#include "engine/app/view_mapping.h"
#include "engine/input/input_state.h"
#include "engine/platform/window_sources.h"
#include "engine/world/input_events.h"

namespace {

// Moves the mouse in window pixels and follows the position through the message transfer into
// g_WindowSources, then through a view into room coordinates. The window sources, view mapping and
// input state are shared by the whole process, so the test resets them before it starts and again
// when it ends.
TEST(InputHookup, MouseEventsTakeTheMousePositionThroughTheViews) {
    g_WindowSources = WindowSources{};
    Window_InitViewMapping();
    ViewFrame frame;
    frame.clientWidth = frame.backBufferWidth = frame.baseWidth = 800;
    frame.clientHeight = frame.backBufferHeight = frame.baseHeight = 600;
    Window_SetViewFrameForTest(&frame);
    // View 0 shows the 400 x 300 room area at (1000, 0) in an 800 x 600 port, so one pixel is half
    // a room unit: (100, 60) becomes (1050, 30).
    Window_SetViewMapping(0, 0, 0, 800, 600, 1000, 0, 400, 300, 0, -1, -1);
    g_WindowSources.roomCurrent = true;
    g_WindowSources.roomWidth = 800;
    g_WindowSources.roomHeight = 600;
    g_WindowSources.roomViewVisible[0] = true;
    IO_ResetState();
    InputEvents_Reset();
    Input_ConnectWindow();

    struct Step {
        int wx, wy;
        int32_t roomX, roomY;
    } steps[] = {{100, 60, 1050, 30}, {400, 300, 1200, 150}};
    int32_t previousX = 0, previousY = 0;
    for (const Step& s : steps) {
        IO_OnMouseMove(s.wx, s.wy);
        IO_CopyMessageState();
        EXPECT_EQ(g_WindowSources.mouseX[0], s.wx);
        EXPECT_EQ(g_WindowSources.mouseY[0], s.wy);
        Run_MouseEvents();
        EXPECT_EQ(InputEvents_MouseRoomX(), s.roomX);
        EXPECT_EQ(InputEvents_MouseRoomY(), s.roomY);
        EXPECT_EQ(InputEvents_PreviousMouseRoomX(), previousX);
        EXPECT_EQ(InputEvents_PreviousMouseRoomY(), previousY);
        // The second step must report 1050, 30 as the previous position.
        previousX = s.roomX;
        previousY = s.roomY;
    }

    InputEvents_SetMouseRoomPosition(nullptr);
    IO_SetShiftPoll(nullptr);
    IO_SetCursorPoll(nullptr);
    InputEvents_Reset();
    IO_ResetState();
    // The frame is a local handed over by address, so it is withdrawn before the test returns.
    Window_SetViewFrameForTest(nullptr);
    Window_InitViewMapping();
    g_WindowSources = WindowSources{};
}

} // namespace
