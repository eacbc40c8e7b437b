// Fingers of touch screens as devices: which device each finger takes, what reaches the touch devices'
// sink (client pixels), and what is left to SDL's own mouse events.
#include "engine/platform/touch_fingers.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/platform/offscreen_window.h"

namespace {

std::vector<std::string> g_Calls;

void Down(int device, int x, int y) { g_Calls.push_back("down " + std::to_string(device) + " " + std::to_string(x) + "," + std::to_string(y)); }
void Move(int device, int x, int y) { g_Calls.push_back("move " + std::to_string(device) + " " + std::to_string(x) + "," + std::to_string(y)); }
void Up(int device, int x, int y) { g_Calls.push_back("up " + std::to_string(device) + " " + std::to_string(x) + "," + std::to_string(y)); }

SDL_Event Finger(uint32_t type, SDL_FingerID finger, float x, float y, SDL_TouchID touch = 7) {
    SDL_Event e{};
    e.type = type;
    e.tfinger.touchId = touch;
    e.tfinger.fingerId = finger;
    e.tfinger.x = x;
    e.tfinger.y = y;
    return e;
}

class TouchFingersTest : public ::testing::Test {
protected:
    void SetUp() override {
        TouchFingers_Reset();
        TouchFingers_SetSink(TouchDeviceSink{Down, Move, Up});
        g_Calls.clear();
    }
    void TearDown() override {
        TouchFingers_Reset();
        TouchFingers_SetSink(TouchDeviceSink{});
    }
    static void Send(const SDL_Event& e, bool mouseTakesFirst = true) { TouchFingers_Handle(e, 800, 600, mouseTakesFirst); }
};

// While SDL turns touches into mouse events, the first finger is the mouse (device 0) and only the
// others reach the sink, each on the lowest free device; a device is free again after its release, and
// the next finger to touch while none drives the mouse becomes the mouse.
TEST_F(TouchFingersTest, TheFirstFingerIsTheMouseAndTheOthersTakeFreeDevices) {
    Send(Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f));
    Send(Finger(SDL_FINGERDOWN, 2, 0.25f, 0.5f));
    Send(Finger(SDL_FINGERDOWN, 3, 0.75f, 0.25f));
    Send(Finger(SDL_FINGERMOTION, 1, 0.6f, 0.5f));
    Send(Finger(SDL_FINGERMOTION, 3, 0.5f, 0.5f));
    Send(Finger(SDL_FINGERUP, 2, 0.25f, 0.5f));
    Send(Finger(SDL_FINGERDOWN, 4, 0.1f, 0.1f));
    EXPECT_EQ(TouchFingers_DeviceOf(7, 1), 0);
    EXPECT_EQ(TouchFingers_DeviceOf(7, 2), -1);
    EXPECT_EQ(TouchFingers_DeviceOf(7, 3), 2);
    EXPECT_EQ(TouchFingers_DeviceOf(7, 4), 1);
    Send(Finger(SDL_FINGERUP, 1, 0.6f, 0.5f));
    Send(Finger(SDL_FINGERDOWN, 5, 0.2f, 0.2f));
    EXPECT_EQ(TouchFingers_DeviceOf(7, 5), 0);
    const std::vector<std::string> expected = {"down 1 200,300", "down 2 600,150", "move 2 400,300",
                                               "up 1 200,300",   "down 1 80,60"};
    EXPECT_EQ(g_Calls, expected);
}

// Without SDL's mouse events every finger is a touch device; an eleventh finger finds none free; the
// fingers SDL makes from the mouse are not touches.
TEST_F(TouchFingersTest, WithoutMouseEventsEveryFingerIsATouchDevice) {
    for (int f = 0; f < 10; ++f) Send(Finger(SDL_FINGERDOWN, 100 + f, 0, 0), false);
    for (int f = 0; f < 9; ++f) EXPECT_EQ(TouchFingers_DeviceOf(7, 100 + f), f + 1);
    EXPECT_EQ(TouchFingers_DeviceOf(7, 109), -1);
    Send(Finger(SDL_FINGERMOTION, 109, 0.5f, 0.5f), false);
    Send(Finger(SDL_FINGERDOWN, 1, 0.5f, 0.5f, SDL_MOUSE_TOUCHID), false);
    EXPECT_EQ(g_Calls.size(), 9u);
    EXPECT_EQ(TouchFingers_DeviceOf(SDL_MOUSE_TOUCHID, 1), -1);
    // The same finger id on another touch screen is another finger.
    Send(Finger(SDL_FINGERUP, 100, 0, 0), false);
    Send(Finger(SDL_FINGERDOWN, 100, 0, 0, 8), false);
    EXPECT_EQ(TouchFingers_DeviceOf(8, 100), 1);
}

// A position that is no number, or far outside the window, does not overflow.
TEST_F(TouchFingersTest, PositionsOutsideTheWindowStayIntegers) {
    Send(Finger(SDL_FINGERDOWN, 1, 0, 0), false);
    Send(Finger(SDL_FINGERMOTION, 1, -0.5f, 1.5f), false);
    Send(Finger(SDL_FINGERMOTION, 1, std::nanf(""), 1e30f), false);
    const std::vector<std::string> expected = {"down 1 0,0", "move 1 -400,900", "move 1 0,0"};
    EXPECT_EQ(g_Calls, expected);
}

// Through the window's event pump: the fingers of the main window reach the touch devices in its client
// pixels (640 x 480); those of other windows are ignored.
class TouchFingersWindowTest : public OffscreenWindowTest {
protected:
    void SetUp() override {
        OffscreenWindowTest::SetUp();
        TouchFingers_Reset();
        TouchFingers_SetSink(TouchDeviceSink{Down, Move, Up});
        g_Calls.clear();
    }
    void TearDown() override {
        TouchFingers_Reset();
        TouchFingers_SetSink(TouchDeviceSink{});
        OffscreenWindowTest::TearDown();
    }
};

TEST_F(TouchFingersWindowTest, FingersOfTheMainWindowReachTheTouchDevices) {
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_Event first = Finger(SDL_FINGERDOWN, 1, 0.5f, 0.25f);
    first.tfinger.windowID = Window_Id();
    SDL_Event other = Finger(SDL_FINGERDOWN, 2, 0.5f, 0.5f);
    other.tfinger.windowID = Window_Id() + 1;
    SDL_Event up = Finger(SDL_FINGERUP, 1, 0.25f, 0.5f);
    up.tfinger.windowID = Window_Id();
    Push(first);
    Push(other);
    Push(up);
    ProcessMessages();
    SDL_ResetHint(SDL_HINT_TOUCH_MOUSE_EVENTS);
    const std::vector<std::string> expected = {"down 1 320,120", "up 1 160,240"};
    EXPECT_EQ(g_Calls, expected);
}

} // namespace
