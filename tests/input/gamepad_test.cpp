// The gamepad slot's queries (input codes, threshold, dead zone, edges), its connection events and the
// gamepad array.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/input/gamepad.h"

namespace {

// Gives a gamepad slot made-up readings and checks what its queries answer, then checks the events
// posted when its connection changes. The event poster is a global hook; while a test runs it
// appends to this list, which tests clear before a step whose events they compare. Pressed and
// released compare the latest reading with the one before, so the order and number of readings in
// a test matter.
std::vector<std::pair<std::string, int32_t>> g_Events;

void RecordEvent(const char* type, int32_t pad) { g_Events.emplace_back(type, pad); }

class GamepadTest : public ::testing::Test {
protected:
    // The pad is connected because a disconnected one reports no buttons. Connecting may post an
    // event of its own, so the list is cleared again and tests start with it empty.
    void SetUp() override {
        g_Events.clear();
        Gamepad_SetEventPoster(RecordEvent);
        pad.SetConnected(true);
        g_Events.clear();
    }
    void TearDown() override { Gamepad_SetEventPoster(nullptr); }

    // One reading: buttons and axes as given, the rest 0.
    void Read(std::vector<float> buttons, std::vector<float> axes) {
        pad.UpdateValues(buttons.data(), static_cast<int32_t>(buttons.size()), axes.data(),
                         static_cast<int32_t>(axes.size()));
    }

    Gamepad pad{4, 2};
};

// Readings inside the zone become 0 and the rest is stretched back to the full range: with a zone
// of 0.25, 0.625 gives (0.625 - 0.25) / 0.75 = 0.5. A zone of 1 would make that divisor 0, yet a
// full reading must still give 1 or -1.
TEST_F(GamepadTest, DeadZoneScalesAxisReadings) {
    const struct {
        float deadZone, reading, expected;
    } cases[] = {
        {0.0f, 0.2f, 0.2f},    {0.0f, -0.7f, -0.7f}, {0.25f, 0.2f, 0.0f},  {0.25f, -0.2f, 0.0f},
        {0.25f, 0.625f, 0.5f}, {0.25f, -0.625f, -0.5f}, {1.0f, 1.0f, 1.0f}, {1.0f, -1.0f, -1.0f},
        {1.0f, 0.5f, 0.0f},
    };
    for (const auto& c : cases) {
        pad.SetAxisDeadZone(c.deadZone);
        Read({}, {c.reading, 0.0f});
        EXPECT_FLOAT_EQ(pad.AxisValue(0), c.expected) << c.deadZone << " " << c.reading;
        EXPECT_FLOAT_EQ(pad.AxisValue(0 | kGamepadCodeReversed), -c.expected) << c.deadZone << " " << c.reading;
    }
}

TEST_F(GamepadTest, InputCodesReachButtonsAxesAndHalves) {
    pad.SetAxisDeadZone(0.1f);
    Read({0.0f, 0.75f, 0.0f, 0.0f}, {-0.6f, 0.05f});
    const struct {
        int32_t code;
        float button;
        float axis;
    } cases[] = {
        {1, 0.75f, 0.0f}, // axis 1 is inside the dead zone
        {kGamepadCodeAxisAsButton | 0, 0.0f, 0.0f},                       // positive half of -0.6: nothing
        {kGamepadCodeAxisAsButton | kGamepadCodeNegativeHalf | 0, 0.6f, 0.0f},
        {kGamepadCodeAxisAsButton | kGamepadCodeIgnored | kGamepadCodeNegativeHalf | 0, 0.6f, 0.0f},
        {kGamepadCodeAxisAsButton | 1, 0.05f, 0.75f},                     // inside the dead zone passes through
        {kGamepadCodeAxisAsButton | 9, 0.0f, 0.0f},                       // past the axis and button counts
        {kGamepadCodeAxisAsButton | kGamepadCodeNegativeHalf | 7, 0.0f, 0.0f},
        {-1, 0.0f, 0.0f},
        {4, 0.0f, 0.0f},
        {kGamepadCodeReversed | 5, 0.0f, 0.0f},
    };
    for (const auto& c : cases) {
        EXPECT_FLOAT_EQ(pad.ButtonValue(c.code), c.button) << c.code;
        EXPECT_FLOAT_EQ(pad.AxisValue(c.code), c.axis) << c.code;
    }
    // Codes that read nothing are never down, even with a threshold of 0.
    pad.SetButtonThreshold(0.0f);
    for (int32_t code : {-1, 4, 4096 + 9, 4096 + 8192 + 7}) EXPECT_FALSE(pad.ButtonDown(code)) << code;
    // Button 0 reads 0.0 and that reaches a threshold of 0, so the codes above are up because they
    // are out of range, not because their value is 0.
    EXPECT_TRUE(pad.ButtonDown(0));
}

// The threshold is inclusive: 0.5 is down and 0.49 is not. Button 0 reads 0.5, 0.9 and 0.1 in
// turn, which makes it pressed, then held without an edge, then released.
TEST_F(GamepadTest, ThresholdAndEdges) {
    pad.SetButtonThreshold(0.5f);
    Read({0.5f, 0.49f}, {});
    EXPECT_TRUE(pad.ButtonDown(0));
    EXPECT_TRUE(pad.ButtonPressed(0));
    EXPECT_FALSE(pad.ButtonDown(1));
    Read({0.9f, 0.0f}, {});
    EXPECT_TRUE(pad.ButtonDown(0));
    EXPECT_FALSE(pad.ButtonPressed(0));
    Read({0.1f, 0.0f}, {});
    EXPECT_TRUE(pad.ButtonReleased(0));
    // Button 1 never reached the threshold, so falling to 0 is no release.
    EXPECT_FALSE(pad.ButtonReleased(1));
    // The negative half of an axis has its edges as well.
    Read({}, {-0.8f, 0.0f});
    EXPECT_TRUE(pad.ButtonPressed(4096 + 8192));
    Read({}, {0.0f, 0.0f});
    EXPECT_TRUE(pad.ButtonReleased(4096 + 8192));
}

TEST_F(GamepadTest, ConnectionChangesPostEventsAndLossResets) {
    Gamepad_SetCount(3);
    // The array keeps a pointer to the fixture's pad, and the index that events carry comes from
    // the pad's place in it.
    Gamepad_Place(2, &pad);
    Read({1.0f}, {0.5f});
    pad.SetConnected(true); // already connected: nothing
    EXPECT_TRUE(g_Events.empty());
    pad.SetConnected(false);
    EXPECT_EQ(g_Events, (std::vector<std::pair<std::string, int32_t>>{{"gamepad lost", 2}}));
    EXPECT_FLOAT_EQ(pad.ButtonValue(0), 0.0f);
    EXPECT_FALSE(pad.ButtonReleased(0)); // unplugged while held: no released edge
    EXPECT_FLOAT_EQ(pad.AxisValue(0), 0.0f);
    EXPECT_EQ(pad.GetButtonCount(), 0);
    pad.SetConnected(true);
    // The sizes survive the loss; only the reported count drops to 0 while disconnected.
    EXPECT_EQ(pad.GetButtonCount(), 4);

    Gamepad other(1, 1);
    other.SetConnected(true); // not in the array
    g_Events.clear();
    // Goes through the array, so the empty places 0 and 1 and the connected pad outside it give no
    // event.
    Gamepad_PostDiscovered();
    EXPECT_EQ(g_Events, (std::vector<std::pair<std::string, int32_t>>{{"gamepad discovered", 2}}));
    // Takes the pad out before the fixture destroys it, so the array keeps no dangling pointer.
    Gamepad_Place(2, nullptr);
    Gamepad_SetCount(0);
    g_Events.clear();
    other.SetConnected(false);
    // A pad without a place in the array still reports its loss, with index -1.
    EXPECT_EQ(g_Events, (std::vector<std::pair<std::string, int32_t>>{{"gamepad lost", -1}}));
}

TEST_F(GamepadTest, ResizingKeepsValuesAndHatsFollowTheirCount) {
    Read({1.0f, 0.5f, 0.25f, 0.0f}, {0.5f, -0.5f});
    pad.ResizeAll(2, 3, 1);
    EXPECT_EQ(pad.GetButtonCount(), 2);
    EXPECT_EQ(pad.GetAxisCount(), 3);
    EXPECT_FLOAT_EQ(pad.ButtonValue(1), 0.5f);
    EXPECT_FLOAT_EQ(pad.ButtonValue(2), 0.0f);
    EXPECT_FLOAT_EQ(pad.AxisValue(1), -0.5f);
    const int32_t hats[] = {kHatUp | kHatRight, kHatDown};
    // Null arrays are fine with a count of 0. Two hats are passed but the pad has one, so the
    // second is dropped and reads 0, as does a negative index.
    pad.UpdateAll(nullptr, 0, nullptr, 0, hats, 2);
    EXPECT_EQ(pad.HatValue(0), 3);
    EXPECT_EQ(pad.HatValue(1), 0);
    EXPECT_EQ(pad.HatValue(-1), 0);
    EXPECT_EQ(pad.GetHatCount(), 1);
}

TEST_F(GamepadTest, DescriptionVibrationAndOptions) {
    pad.SetDescription(std::string(600, 'x').c_str());
    // Longer descriptions are cut to 511 characters, and a null one leaves the earlier text in
    // place.
    EXPECT_EQ(std::string(pad.GetDescription()), std::string(511, 'x'));
    pad.SetDescription(nullptr);
    EXPECT_EQ(std::string(pad.GetDescription()).size(), 511u);
    pad.SetVibration(-1.0f, 2.0f);
    // Motor strengths are clamped to 0..1, so -1 becomes 0 and 2 becomes 1.
    EXPECT_FLOAT_EQ(pad.GetLeftMotor(), 0.0f);
    EXPECT_FLOAT_EQ(pad.GetRightMotor(), 1.0f);
    EXPECT_FALSE(pad.SetOption("anything", nullptr));
    EXPECT_EQ(pad.FindOption("anything"), nullptr);
}

} // namespace
