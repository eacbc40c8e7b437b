// Touch devices 1..9 through the message side: the transfer moves their button 1 and position into the
// frame state, which the mouse queries, the device positions and the window's sources read.
#include <gtest/gtest.h>

#include "engine/input/input_state.h"
#include "engine/platform/window_sources.h"

namespace {

class TouchDevicesTest : public ::testing::Test {
protected:
    void SetUp() override {
        IO_ResetState();
        IO_CopyMessageState(); // the first transfer only seeds the message side
    }
    void TearDown() override { IO_ResetState(); }

    // The frame's new edges, as the per-frame update clears them before each transfer.
    static void Transfer() {
        InputFrameState& frame = IO_FrameState();
        for (auto& b : frame.mousePressed) b = 0;
        for (auto& b : frame.mouseReleased) b = 0;
        IO_CopyMessageState();
    }
};

TEST_F(TouchDevicesTest, AFingerHoldsButtonOneOfItsDeviceAndMovesItsPosition) {
    IO_OnTouchDown(3, 40, 50);
    Transfer();
    EXPECT_TRUE(IO_MouseButtonHeld(1, 3));
    EXPECT_TRUE(IO_MouseButtonPressed(1, 3));
    EXPECT_FALSE(IO_MouseButtonHeld(2, 3));
    EXPECT_EQ(IO_GetMouseButton(3), 1);
    EXPECT_EQ(IO_GetMouseLastButton(3), 1);
    EXPECT_EQ(IO_DeviceMouseX(3), 40);
    EXPECT_EQ(IO_DeviceMouseY(3), 50);
    EXPECT_EQ(g_WindowSources.mouseX[3], 40);
    EXPECT_FALSE(IO_MouseButtonHeld(1, 0)); // the mouse is not touched
    EXPECT_FALSE(IO_MouseButtonHeld(1, 2));

    IO_OnTouchMove(3, 45, 55);
    Transfer();
    EXPECT_TRUE(IO_MouseButtonHeld(1, 3));
    EXPECT_FALSE(IO_MouseButtonPressed(1, 3));
    EXPECT_EQ(IO_DeviceMouseX(3), 45);
    EXPECT_EQ(g_WindowSources.mouseY[3], 55);

    IO_OnTouchUp(3, 46, 56);
    Transfer();
    EXPECT_FALSE(IO_MouseButtonHeld(1, 3));
    EXPECT_TRUE(IO_MouseButtonReleased(1, 3));
    EXPECT_EQ(IO_GetMouseButton(3), 0);
    EXPECT_EQ(IO_GetMouseLastButton(3), 1);
    EXPECT_EQ(IO_DeviceMouseX(3), 46);
}

// A touch that goes down and up between two frames is pressed and released in one frame, never held.
TEST_F(TouchDevicesTest, ATouchBetweenTwoFramesIsPressedAndReleased) {
    IO_OnTouchDown(9, 1, 1);
    IO_OnTouchUp(9, 1, 1);
    Transfer();
    EXPECT_FALSE(IO_MouseButtonHeld(1, 9));
    EXPECT_TRUE(IO_MouseButtonPressed(1, 9));
    EXPECT_TRUE(IO_MouseButtonReleased(1, 9));
}

// Device 0 is the mouse's and devices outside 1..9 do not exist: such touches change nothing.
TEST_F(TouchDevicesTest, TouchesOfOtherDevicesAreIgnored) {
    for (const int device : {0, -1, 10, 1 << 30}) {
        IO_OnTouchDown(device, 7, 7);
        IO_OnTouchMove(device, 8, 8);
    }
    Transfer();
    for (int d = 0; d < kInputMouseDevices; ++d) {
        EXPECT_FALSE(IO_MouseButtonHeld(1, d)) << d;
        EXPECT_EQ(IO_DeviceMouseX(d), 0) << d;
    }
}

} // namespace
