// The window's message side and the transfer into the frame side at the start of a frame: edges
// between frames, the current key when keys go up, auto-repeat, mouse buttons, the wheel, the shift
// poll, the first transfer and activation.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/input/input_state.h"
#include "engine/input/input_update.h"

namespace {

// Checks what the frame queries report after input messages arrive between two frames. A typical
// test feeds IO_On... messages, calls IO_Update to move them from the message side to the frame
// side, then reads the held, pressed and released flags, current and last key or button, position
// or text. Both sides are global state shared by the tests, so the fixture resets them, and
// table-driven tests reset them again for each row. Edges last for one IO_Update, so they have to
// be read before the next one. The exceptions are the live touch points, which change with the
// message itself, and the touch snapshot, which has its own call.
class InputTransferTest : public ::testing::Test {
protected:
    // Also called by hand inside the table loops, so it has to bring the global state back to a
    // fresh start however often it runs. IO_ResetState comes before IO_Update because the first
    // transfer after a reset seeds the message side instead of delivering messages.
    void SetUp() override {
        IO_ResetRecording();
        IO_ResetState();
        IO_UnsetKeyMap();
        IO_SetShiftPoll(nullptr);
        IO_SetCursorPoll(nullptr);
        IO_Update(); // the first transfer has seeded the message side
    }
    void TearDown() override {
        IO_ResetState();
        IO_UnsetKeyMap();
        IO_SetShiftPoll(nullptr);
    }
};

// A key's flags in the frame after the messages: held, pressed, released.
struct KeyFlags {
    bool held, pressed, released;
};

// Reads the frame side, so the result describes the latest IO_Update. Messages sent since then do
// not show in it.
KeyFlags FlagsOf(int key) {
    return {IO_KeyHeld(key), IO_KeyPressed(key), IO_KeyReleased(key)};
}

TEST_F(InputTransferTest, KeyMessagesReachTheNextFrame) {
    struct Row {
        const char* name;
        std::function<void()> between; // messages before the frame
        KeyFlags frame1, frame2;       // key 65 after that frame and after an empty one
        // IO_GetKeyboardKey after the first frame; it is not read again after the second.
        int currentKey;
    };
    const Row rows[] = {
        {"down", [] { IO_OnKeyDown(65, false); }, {true, true, false}, {true, false, false}, 65},
        // A tap between two frames: the next frame sees both edges and the key up.
        {"down and up between frames",
         [] {
             IO_OnKeyDown(65, false);
             IO_OnKeyUp(65);
         },
         {false, true, true}, {false, false, false}, 0},
        {"down, up and down again between frames",
         [] {
             IO_OnKeyDown(65, false);
             IO_OnKeyUp(65);
             IO_OnKeyDown(65, false);
         },
         {true, true, true}, {true, false, false}, 65},
        {"down, up, down and up between frames",
         [] {
             IO_OnKeyDown(65, false);
             IO_OnKeyUp(65);
             IO_OnKeyDown(65, false);
             IO_OnKeyUp(65);
         },
         {false, true, true}, {false, false, false}, 0},
        {"auto-repeat alone is no press", [] { IO_OnKeyDown(65, true); }, {true, false, false}, {true, false, false}, 65},
        {"auto-repeats after a press",
         [] {
             IO_OnKeyDown(65, false);
             IO_OnKeyDown(65, true);
             IO_OnKeyDown(65, true);
         },
         {true, true, false}, {true, false, false}, 65},
        {"key outside the range after the map", [] { IO_OnKeyDown(300, false); }, {false, false, false},
         {false, false, false}, 0},
    };
    for (const Row& row : rows) {
        // Without a fresh start a key left down by one row would still be held in the next, and
        // its down message would give no press.
        SetUp();
        row.between();
        IO_Update();
        const KeyFlags one = FlagsOf(65);
        EXPECT_EQ(one.held, row.frame1.held) << row.name;
        EXPECT_EQ(one.pressed, row.frame1.pressed) << row.name;
        EXPECT_EQ(one.released, row.frame1.released) << row.name;
        EXPECT_EQ(IO_GetKeyboardKey(), row.currentKey) << row.name;
        // No messages come before this transfer, so the edges must be gone while a key still down
        // stays held.
        IO_Update();
        const KeyFlags two = FlagsOf(65);
        EXPECT_EQ(two.held, row.frame2.held) << row.name;
        EXPECT_EQ(two.pressed, row.frame2.pressed) << row.name;
        EXPECT_EQ(two.released, row.frame2.released) << row.name;
    }
}

// Ctrl, Shift and R tapped together while one long frame runs: the next frame sees all three pressed
// and released and none held, with no current key; the frame after sees nothing of them.
TEST_F(InputTransferTest, AChordTappedBetweenTwoFramesIsSeenPressedAndReleased) {
    constexpr int kCtrl = 17, kShift = 16, kR = 82;
    for (int key : {kCtrl, kShift, kR}) IO_OnKeyDown(key, false);
    // The keys go up in reverse order, Ctrl last. The last key is still expected to be R (82),
    // since it follows the latest key down and not the latest key up.
    for (int key : {kR, kShift, kCtrl}) IO_OnKeyUp(key);
    IO_Update();
    for (int key : {kCtrl, kShift, kR}) {
        EXPECT_FALSE(IO_KeyHeld(key)) << key;
        EXPECT_TRUE(IO_KeyPressed(key)) << key;
        EXPECT_TRUE(IO_KeyReleased(key)) << key;
    }
    EXPECT_EQ(IO_GetKeyboardKey(), 0);
    EXPECT_EQ(IO_GetKeyboardLastKey(), kR);
    IO_Update();
    for (int key : {kCtrl, kShift, kR}) {
        EXPECT_FALSE(IO_KeyHeld(key)) << key;
        EXPECT_FALSE(IO_KeyPressed(key)) << key;
        EXPECT_FALSE(IO_KeyReleased(key)) << key;
    }
}

// Edges no frame has read yet go with everything else the clearing operations forget.
TEST_F(InputTransferTest, ClearingForgetsEdgesNoFrameHasRead) {
    // Clearing all keys, clearing key 65 alone and activating the window must each drop the tap,
    // so all three run through the same steps.
    for (const auto& clear : std::vector<std::function<void()>>{[] { IO_ClearKeys(); }, [] { IO_ClearKeyboard(65); },
                                                                 [] { IO_OnActivation(); }}) {
        SetUp();
        IO_OnKeyDown(65, false);
        IO_OnKeyUp(65);
        // Has to run after the messages and before the transfer. At this point the press and
        // release wait on the message side, and clearing the frame side alone would let them
        // through at IO_Update.
        clear();
        IO_Update();
        EXPECT_FALSE(IO_KeyHeld(65));
        EXPECT_FALSE(IO_KeyPressed(65));
        EXPECT_FALSE(IO_KeyReleased(65));
    }
}

TEST_F(InputTransferTest, HeldKeyPressedAgainAfterAFrameIsNoNewPress) {
    IO_OnKeyDown(65, false);
    IO_Update();
    // Not marked as an auto-repeat, yet it gives no press because key 65 is already held. With an
    // up in between it would count as a new press, as in the down, up and down again row above.
    IO_OnKeyDown(65, false); // a second down without an up in between
    IO_Update();
    EXPECT_TRUE(IO_KeyHeld(65));
    EXPECT_FALSE(IO_KeyPressed(65));
}

// Both keys are down and 66 came last, so it is current. If 66 goes up first, the current key goes
// 66, 65, 0; if 65 goes up first, it goes 66, 66, 0. The last key stays 66 throughout, as releases
// do not change it.
TEST_F(InputTransferTest, CurrentKeyFollowsTheReleaseOrderOfTwoKeys) {
    struct Row {
        const char* name;
        int firstUp, currentAfterFirst, currentAfterSecond;
    };
    const Row rows[] = {
        {"newer key up first falls back to the older", 66, 65, 0},
        {"older key up first keeps the newer", 65, 66, 0},
    };
    for (const Row& row : rows) {
        SetUp();
        IO_OnKeyDown(65, false);
        IO_OnKeyDown(66, false);
        IO_Update();
        EXPECT_EQ(IO_GetKeyboardKey(), 66) << row.name;
        EXPECT_EQ(IO_GetKeyboardLastKey(), 66) << row.name;
        IO_OnKeyUp(row.firstUp);
        IO_Update();
        EXPECT_EQ(IO_GetKeyboardKey(), row.currentAfterFirst) << row.name;
        EXPECT_TRUE(IO_KeyReleased(row.firstUp)) << row.name;
        // Releases whichever of the two keys is still down.
        IO_OnKeyUp(row.firstUp == 65 ? 66 : 65);
        IO_Update();
        EXPECT_EQ(IO_GetKeyboardKey(), row.currentAfterSecond) << row.name;
        EXPECT_EQ(IO_GetKeyboardLastKey(), 66) << row.name;
    }
}

// The message for 65 is recorded as key 37 everywhere: in the flags and in the last key. Key 65
// itself sees nothing.
TEST_F(InputTransferTest, KeyMapRedirectsMessages) {
    IO_SetKeyMap(65, 37);
    IO_OnKeyDown(65, false);
    IO_Update();
    EXPECT_TRUE(IO_KeyPressed(37));
    EXPECT_FALSE(IO_KeyHeld(65));
    EXPECT_EQ(IO_GetKeyboardLastKey(), 37);
}

// A key mapped above 255 is unusable: its messages change nothing, the last key included.
TEST_F(InputTransferTest, AKeyMappedAbove255DropsItsMessages) {
    // 256 + 66 is 322, which cut to 8 bits would be 66 again. The loop over all the keys and the
    // release check on 66 would catch such a wrap.
    IO_SetKeyMap(66, 256 + 66);
    IO_OnKeyDown(66, false);
    IO_Update();
    for (int key = 0; key < kInputKeyCount; ++key) {
        EXPECT_FALSE(IO_KeyHeld(key)) << key;
        EXPECT_FALSE(IO_KeyPressed(key)) << key;
    }
    EXPECT_EQ(IO_GetKeyboardLastKey(), 0);
    EXPECT_EQ(IO_GetKeyboardKey(), 0);
    IO_OnKeyUp(66);
    IO_Update();
    EXPECT_FALSE(IO_KeyReleased(66));
}

// Unlike a key, a mouse button pressed and released between two frames reports the release alone,
// without the press. The last button still becomes 1, so the click leaves that trace as well.
TEST_F(InputTransferTest, MouseMessagesReachTheNextFrame) {
    struct Row {
        const char* name;
        std::function<void()> between;
        bool held, pressed, released;
        int button, lastButton;
        bool wheelUp, wheelDown;
    };
    const Row rows[] = {
        {"left down", [] { IO_OnMouseDown(1, 5, 6); }, true, true, false, 1, 1, false, false},
        {"press and release in one frame is a release",
         [] {
             IO_OnMouseDown(1, 5, 6);
             IO_OnMouseUp(1, 5, 6);
         },
         false, false, true, 0, 1, false, false},
        {"button out of range", [] { IO_OnMouseDown(4, 5, 6); }, false, false, false, 0, 0, false, false},
        {"wheel up", [] { IO_OnWheelUp(); }, false, false, false, 0, 0, true, false},
        {"wheel both ways",
         [] {
             IO_OnWheelUp();
             IO_OnWheelDown();
         },
         false, false, false, 0, 0, true, true},
    };
    for (const Row& row : rows) {
        SetUp();
        row.between();
        IO_Update();
        EXPECT_EQ(IO_MouseButtonHeld(1, 0), row.held) << row.name;
        EXPECT_EQ(IO_MouseButtonPressed(1, 0), row.pressed) << row.name;
        EXPECT_EQ(IO_MouseButtonReleased(1, 0), row.released) << row.name;
        EXPECT_EQ(IO_GetMouseButton(0), row.button) << row.name;
        EXPECT_EQ(IO_GetMouseLastButton(0), row.lastButton) << row.name;
        EXPECT_EQ(IO_WheelUp(0), row.wheelUp) << row.name;
        EXPECT_EQ(IO_WheelDown(0), row.wheelDown) << row.name;
        IO_Update(); // the edges last one frame
        EXPECT_FALSE(IO_MouseButtonPressed(1, 0) || IO_MouseButtonReleased(1, 0)) << row.name;
        EXPECT_FALSE(IO_WheelUp(0) || IO_WheelDown(0)) << row.name;
        // Held is a state and not an edge, so it carries over into the frame without messages.
        EXPECT_EQ(IO_MouseButtonHeld(1, 0), row.held) << row.name;
    }
}

TEST_F(InputTransferTest, TwoButtonsInOneFrameAndTheLeftButtonsTouchPoint) {
    IO_OnMouseMove(40, 50);
    IO_OnMouseDown(1, 40, 50);
    IO_OnMouseDown(2, 41, 51);
    // The live touch point changes as soon as the message is handled, with no IO_Update. It
    // follows the left button: the right button going down at (41, 51) leaves it at x 40.
    EXPECT_EQ(IO_LiveTouchPoints()[0].state, 0x80000003u);
    EXPECT_EQ(IO_TouchSnapshot()[0].state, 0u); // the frame loop takes the snapshot
    IO_SnapshotTouch();
    EXPECT_EQ(IO_TouchSnapshot()[0].state, 0x80000003u);
    EXPECT_EQ(IO_TouchSnapshot()[0].x, 40);
    IO_Update();
    EXPECT_TRUE(IO_MouseButtonPressed(1, 0) && IO_MouseButtonPressed(2, 0));
    // With both buttons down the current button is the one pressed last, 2.
    EXPECT_EQ(IO_GetMouseButton(0), 2);
    EXPECT_EQ(IO_DeviceMouseX(0), 40);
    EXPECT_EQ(IO_DeviceMouseY(0), 50);
    EXPECT_EQ(IO_FrameState().windowMouseX, 40);
    EXPECT_EQ(IO_DeviceMouseX(1), 0);
    IO_OnMouseUp(2, 41, 51);
    IO_Update();
    EXPECT_EQ(IO_GetMouseButton(0), 0); // the last button up leaves no button, even with another held
    EXPECT_EQ(IO_GetMouseLastButton(0), 2);
    EXPECT_TRUE(IO_MouseButtonHeld(1, 0));
    // The left button going up clears the touch point's state but still moves it, here to x 42,
    // again without waiting for a frame.
    IO_OnMouseUp(1, 42, 52);
    EXPECT_EQ(IO_LiveTouchPoints()[0].state, 0u);
    EXPECT_EQ(IO_LiveTouchPoints()[0].x, 42);
}

// Lives outside the test so that the poll lambda can read it without a capture.
bool g_LeftShiftDown = false;

// No key messages are sent here. The edges come from comparing the poll's answers in successive
// frames: down, down, up, up gives press, hold, release, nothing.
TEST_F(InputTransferTest, SideShiftKeysComeFromThePoll) {
    // Answers true for key 160 alone, so 161 has to stay up in all four frames.
    IO_SetShiftPoll([](int key) { return key == 160 && g_LeftShiftDown; });
    const struct {
        bool down;
        KeyFlags left;
    } frames[] = {
        {true, {true, true, false}},
        {true, {true, false, false}},
        {false, {false, false, true}},
        {false, {false, false, false}},
    };
    for (const auto& frame : frames) {
        g_LeftShiftDown = frame.down;
        IO_Update();
        const KeyFlags left = FlagsOf(160);
        EXPECT_EQ(left.held, frame.left.held);
        EXPECT_EQ(left.pressed, frame.left.pressed);
        EXPECT_EQ(left.released, frame.left.released);
        EXPECT_FALSE(IO_KeyHeld(161));
    }
}

TEST_F(InputTransferTest, FirstTransferStartsFromWhatTheGameSet) {
    // Undoes the seeding done in SetUp, so that the next IO_Update is a first transfer again.
    IO_ResetState();
    IO_SetKeyState(70, true, false, false); // set by the game before the first frame
    IO_SetKeyboardString("ab");
    IO_Update();
    EXPECT_TRUE(IO_KeyHeld(70));
    EXPECT_EQ(IO_GetKeyboardString(), "ab");
    // The character is appended on the message side, so "abc" shows that the first transfer had
    // copied "ab" there.
    IO_OnCharacter('c');
    IO_Update();
    EXPECT_TRUE(IO_KeyHeld(70));
    EXPECT_EQ(IO_GetKeyboardString(), "abc");
}

// The message side still has key 65 down and no mouse button. The values 66 and 3 set on the frame
// side therefore last until the next IO_Update, which brings back 65 and 0.
TEST_F(InputTransferTest, FrameSettersAreOverwrittenByTheNextTransfer) {
    IO_OnKeyDown(65, false);
    IO_Update();
    IO_SetKeyboardKey(66);
    IO_SetMouseButton(3, 0);
    EXPECT_EQ(IO_GetKeyboardKey(), 66);
    IO_Update();
    EXPECT_EQ(IO_GetKeyboardKey(), 65);
    EXPECT_EQ(IO_GetMouseButton(0), 0);
    // The last key is written to both sides and forgets the message side's current key.
    IO_SetKeyboardLastKey(90);
    IO_Update();
    EXPECT_EQ(IO_GetKeyboardLastKey(), 90);
    // Key 65 has had no up message, so the 0 comes from setting the last key.
    EXPECT_EQ(IO_GetKeyboardKey(), 0);
}

TEST_F(InputTransferTest, ActivationForgetsHeldKeysWithoutReleases) {
    IO_OnKeyDown(65, false);
    IO_OnMouseDown(1, 0, 0);
    IO_Update();
    IO_OnActivation();
    // Checked before any transfer: activation clears the frame side at once. The checks after
    // IO_Update show that the message side was cleared too, and that no release edge is made for
    // key or button.
    EXPECT_FALSE(IO_KeyHeld(65));
    IO_Update();
    EXPECT_FALSE(IO_KeyHeld(65));
    EXPECT_FALSE(IO_KeyReleased(65));
    EXPECT_FALSE(IO_MouseButtonHeld(1, 0));
    EXPECT_FALSE(IO_MouseButtonReleased(1, 0));
    EXPECT_EQ(IO_GetKeyboardKey(), 0);
}

// ---- The typed text ----------------------------------------------------------------------------------

std::string TypedText(const std::vector<uint32_t>& codes) {
    // Runs one frame for the whole batch and returns the full text, not just the new part, so
    // later calls in a test build on earlier ones.
    for (const uint32_t c : codes) IO_OnCharacter(c);
    IO_Update();
    return IO_GetKeyboardString();
}

// The last character is kept as a code point and not as UTF-8 bytes, and a backspace counts as one
// even when there is nothing to delete. For 'a', 8, 8, 'z' the first backspace empties the text,
// the second finds nothing, and "z" remains.
TEST_F(InputTransferTest, TypedCharacters) {
    struct Row {
        const char* name;
        std::vector<uint32_t> codes;
        std::string text;
        uint32_t lastChar;
    };
    const Row rows[] = {
        {"plain", {'h', 'i'}, "hi", 'i'},
        {"backspace on empty", {8}, "", 8},
        {"backspace deletes", {'a', 'b', 8}, "a", 8},
        {"backspace twice past the start", {'a', 8, 8, 'z'}, "z", 'z'},
        {"control codes are not stored", {'a', 13, 9, 27, 'b'}, "ab", 'b'},
        {"code points of all lengths", {0xE9, 0x20AC, 0x1F600}, "\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80", 0x1F600},
    };
    for (const Row& row : rows) {
        SetUp();
        EXPECT_EQ(TypedText(row.codes), row.text) << row.name;
        EXPECT_EQ(IO_GetKeyboardLastChar(), row.lastChar) << row.name;
    }
}

TEST_F(InputTransferTest, TypingStopsAtTheLimit) {
    // The count must not be below kKeyboardStringLimit, or the text would never reach the limit
    // and the comparison would fail.
    std::vector<uint32_t> codes(2000, 'x');
    EXPECT_EQ(TypedText(codes), std::string(kKeyboardStringLimit, 'x'));
    EXPECT_EQ(IO_GetKeyboardLastChar(), static_cast<uint32_t>('x'));
    // The text is full, so the backspace frees one place and 'y' takes it.
    EXPECT_EQ(TypedText({8, 'y'}), std::string(kKeyboardStringLimit - 1, 'x') + "y");
}

TEST_F(InputTransferTest, SetTextIsCutAndTypingContinuesFromIt) {
    std::string many;
    for (int i = 0; i < 2000; ++i) many += "\xE2\x82\xAC";
    IO_SetKeyboardString(many.c_str());
    std::string kept;
    // Each character here is three bytes, so the kept text is three times kKeyboardStringLimit
    // bytes long: the limit counts code points, not bytes.
    for (int i = 0; i < kKeyboardStringLimit; ++i) kept += "\xE2\x82\xAC";
    EXPECT_EQ(IO_GetKeyboardString(), kept);
    EXPECT_EQ(TypedText({'q'}), kept); // full: nothing more is stored
    // The backspace removes the whole last character, three bytes, which makes room for 'q'.
    EXPECT_EQ(TypedText({8, 'q'}), kept.substr(0, kept.size() - 3) + "q");

    // Characters of 1, 2, 3, 4 and 1 bytes, so the text has to survive being set, read back and
    // typed onto at every UTF-8 length.
    const std::string mixed = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
    IO_SetKeyboardString(mixed.c_str());
    EXPECT_EQ(IO_GetKeyboardString(), mixed);
    EXPECT_EQ(TypedText({'!'}), mixed + "!");
    // Null empties the text, so the next typed character stands alone.
    IO_SetKeyboardString(nullptr);
    EXPECT_EQ(TypedText({'k'}), "k");
}

} // namespace
