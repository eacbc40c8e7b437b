// The frame-side input state: key and button ranges, the key map, the typed-text buffer's limit and
// encoding, the any/no-button mouse queries and clearing.
#include <gtest/gtest.h>

#include <string>

#include "engine/core/rvalue.h"
#include "engine/input/input_clear.h"
#include "engine/input/input_state.h"
#include "engine/input/mouse_buttons.h"

namespace {

// Calls the input state's setters and reads the result back through its queries, with no IO_Init
// or IO_Update in between, so each setter has to take effect at once. The state lives outside the
// fixture and is shared by the tests, so it and the key map are reset both before and after each
// one. A test can therefore start from no keys held, no text and an identity key map.
class InputStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        IO_ResetState();
        IO_UnsetKeyMap();
    }
    void TearDown() override { SetUp(); }
};

TEST_F(InputStateTest, KeysOutsideTheRangeAreNeverHeldAndAreIgnored) {
    // -1 and 256 sit just outside the valid range 0 to 255.
    for (int key : {-1, 256, 1000}) {
        IO_SetKeyState(key, true, true, true);
        EXPECT_FALSE(IO_KeyHeld(key)) << key;
        EXPECT_FALSE(IO_KeyPressed(key)) << key;
        IO_SetKeyboardKey(key);
        EXPECT_EQ(IO_GetKeyboardKey(), 0) << key;
    }
    // 255 is the last valid key. The flags are held, pressed and released, in that order, and are
    // stored independently.
    IO_SetKeyState(255, true, false, true);
    EXPECT_TRUE(IO_KeyHeld(255));
    EXPECT_FALSE(IO_KeyPressed(255));
    EXPECT_TRUE(IO_KeyReleased(255));
    IO_ClearKeyboard(255);
    EXPECT_FALSE(IO_KeyHeld(255));
}

TEST_F(InputStateTest, KeyMapMapsUntilUnset) {
    EXPECT_EQ(IO_GetKeyMap(65), 65);
    IO_SetKeyMap(65, 37);
    EXPECT_EQ(IO_GetKeyMap(65), 37);
    IO_SetKeyMap(66, 300); // stored: the key is then unusable
    EXPECT_EQ(IO_GetKeyMap(66), 300);
    IO_SetKeyMap(67, -5); // refused
    EXPECT_EQ(IO_GetKeyMap(67), 67);
    IO_SetKeyMap(256, 65); // no such key
    EXPECT_EQ(IO_GetKeyMap(256), 256);
    IO_UnsetKeyMap();
    EXPECT_EQ(IO_GetKeyMap(65), 65);
}

TEST_F(InputStateTest, KeyboardStringKeepsWholeCodePointsUpToTheLimit) {
    IO_SetKeyboardString("a\xC3\xA9z"); // a, e-acute (two bytes), z
    EXPECT_EQ(IO_GetKeyboardString(), "a\xC3\xA9z");
    std::string many;
    // Each character is two bytes, so the size expected below, twice the limit, shows that the
    // limit counts code points and that the ten extra are dropped whole.
    for (int i = 0; i < kKeyboardStringLimit + 10; ++i) many += "\xC3\xA9";
    IO_SetKeyboardString(many.c_str());
    EXPECT_EQ(IO_GetKeyboardString().size(), static_cast<size_t>(kKeyboardStringLimit) * 2);
    IO_SetKeyboardString(nullptr);
    EXPECT_EQ(IO_GetKeyboardString(), "");
}

TEST_F(InputStateTest, MouseQueriesForNoButtonAndAnyButton) {
    RValue result;
    struct Row {
        int button;
        double withoutButtons, withRightHeld;
    };
    // Button 0 asks for no button and -1 for any, so right held turns 0 from 1 to 0 and -1 from 0
    // to 1. 4 is not a button and never matches.
    const Row rows[] = {{0, 1, 0}, {-1, 0, 1}, {1, 0, 0}, {2, 0, 1}, {4, 0, 0}};
    for (const Row& row : rows) {
        // The previous row left button 2 held, which would spoil the check without buttons.
        IO_Clear();
        IO_CheckMouseButton(result, row.button, 0);
        EXPECT_EQ(result.real, row.withoutButtons) << row.button;
        IO_SetMouseButtonState(2, 0, true, true, false);
        IO_CheckMouseButton(result, row.button, 0);
        EXPECT_EQ(result.real, row.withRightHeld) << row.button;
        IO_CheckMouseButton(result, row.button, 1); // another device holds nothing
        EXPECT_EQ(result.real, row.withoutButtons) << row.button;
    }
    // Relies on the last row's state: button 2 is still held and pressed, as the loop clears only
    // at the start of a row.
    IO_CheckMouseButtonReleased(result, 2, 0);
    EXPECT_EQ(result.real, 0);
    IO_CheckMouseButtonPressed(result, 2, 0);
    EXPECT_EQ(result.real, 1);
}

TEST_F(InputStateTest, ClearForgetsKeysTextAndTheWindowsMouse) {
    IO_SetKeyState(65, true, true, false);
    IO_SetKeyboardKey(65);
    IO_SetKeyboardLastKey(66);
    IO_SetKeyboardLastChar(0xE9);
    IO_SetKeyboardString("abc");
    IO_SetMouseButton(1, 0);
    IO_SetMouseLastButton(2, 0);
    // Device 3 is set so the last check can show that clearing spares it.
    IO_SetMouseButton(1, 3);
    IO_SetWheel(true, false);
    IO_Clear();
    EXPECT_FALSE(IO_KeyHeld(65));
    EXPECT_EQ(IO_GetKeyboardKey(), 0);
    EXPECT_EQ(IO_GetKeyboardLastKey(), 0);
    EXPECT_EQ(IO_GetKeyboardLastChar(), 0u);
    EXPECT_EQ(IO_GetKeyboardString(), "");
    EXPECT_EQ(IO_GetMouseButton(0), 0);
    EXPECT_EQ(IO_GetMouseLastButton(0), 0);
    EXPECT_FALSE(IO_WheelUp(0));
    EXPECT_EQ(IO_GetMouseButton(3), 1); // only the window's device is cleared
}

TEST_F(InputStateTest, MouseButtonSettersKeepOnlyButtonsOfKnownDevices) {
    IO_SetMouseButton(2, 9);
    EXPECT_EQ(IO_GetMouseButton(9), 2);
    IO_SetMouseButton(4, 9); // not a button
    // 9 is the last device and 10 the first unknown one, which reads as 0.
    IO_SetMouseButton(1, 10); // not a device
    EXPECT_EQ(IO_GetMouseButton(9), 2);
    EXPECT_EQ(IO_GetMouseButton(10), 0);
}

} // namespace
