// The keyboard built-ins that reach past the frame's state: keyboard_check_direct, the NumLock pair,
// synthetic key presses (posted to our own window, seen by the game from the next frame on) and the
// on-screen keyboard built-ins, which do nothing here.
#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/base/settings.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/game_header.h"
#include "engine/input/input_state.h"
#include "engine/input/input_update.h"
#include "engine/library/interaction_builtins.h"
#include "tests/library/builtin_call_support.h"
#include "tests/platform/offscreen_window.h"

namespace {

using builtincall::Call;
using builtincall::Real;

constexpr int kVkA = 65, kVkNumLock = 0x90;

// Registers the family (in version-2 mode, so that the on-screen keyboard built-ins are there too)
// over a cleared input state, and puts everything back after.
class KeyboardBuiltinsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_versionTwo = GameHeader_IsVersionTwoMode();
        m_mod = SDL_GetModState();
        GameHeader_SetVersionTwoMode(true);
        Code_Function_FreeAll();
        Interaction_RegisterFunctions();
        IO_ResetState();
        IO_UnsetKeyMap();
    }
    void TearDown() override {
        Code_Function_FreeAll();
        IO_ResetState();
        GameHeader_SetVersionTwoMode(m_versionTwo);
        SDL_SetModState(m_mod);
    }

private:
    bool m_versionTwo = false;
    SDL_Keymod m_mod = KMOD_NONE;
};

TEST_F(KeyboardBuiltinsTest, ResultsAndWhatTheyLeaveAlone) {
    struct Row {
        const char* builtin;
        std::vector<double> args;
        bool undefined; // else the real `real`
        double real;
    };
    SDL_SetModState(KMOD_NUM);
    const Row rows[] = {
        {"keyboard_check_direct", {kVkA}, false, 0},
        {"keyboard_check_direct", {1}, false, 0}, // the left mouse button
        {"keyboard_check_direct", {-1}, false, 0},
        {"keyboard_check_direct", {256 + kVkA}, false, 0},
        {"keyboard_get_numlock", {}, false, 1},
        {"keyboard_set_numlock", {1}, true, 0},
        {"keyboard_key_press", {kVkA}, true, 0},
        {"keyboard_key_release", {kVkA}, true, 0},
        {"keyboard_virtual_show", {0, 0, 0, 0}, true, 0},
        {"keyboard_virtual_hide", {}, true, 0},
        {"keyboard_virtual_status", {}, true, 0},
        {"keyboard_virtual_height", {}, true, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.builtin);
        IO_SetKeyState(kVkA, true, false, false);
        IO_SetKeyboardString("kept");
        std::vector<valuetext::Owned> owned;
        std::vector<const RValue*> values;
        for (double a : r.args) owned.push_back(valuetext::Real(a));
        for (const valuetext::Owned& o : owned) values.push_back(o.get());
        const valuetext::Owned result = builtincall::CallValues(r.builtin, values);
        if (r.undefined) {
            EXPECT_EQ(result.v.Kind(), VALUE_UNDEFINED);
        } else {
            ASSERT_EQ(result.v.Kind(), VALUE_REAL);
            EXPECT_EQ(result.v.real, r.real);
        }
        // None of them touches the frame's state.
        EXPECT_TRUE(IO_KeyHeld(kVkA));
        EXPECT_FALSE(IO_KeyPressed(kVkA) || IO_KeyReleased(kVkA));
        EXPECT_EQ(IO_GetKeyboardString(), "kept");
    }
    EXPECT_EQ(Real("keyboard_get_numlock", {}), 1) << "setting it on while on changes nothing";
    Call("keyboard_set_numlock", {0});
    EXPECT_EQ(Real("keyboard_get_numlock", {}), 0);
}

// With our window: the posted keys come back through its key handling into the next frame.
class KeyboardBuiltinsInWindowTest : public OffscreenWindowTest {
protected:
    void SetUp() override {
        OffscreenWindowTest::SetUp();
        if (IsSkipped()) return;
        m_versionTwo = GameHeader_IsVersionTwoMode();
        m_mod = SDL_GetModState();
        Code_Function_FreeAll();
        Interaction_RegisterFunctions();
        IO_ResetRecording();
        IO_ResetState();
        IO_UnsetKeyMap();
        InputMessages_SetSink(InputMessageSink{IO_OnKeyDown, IO_OnKeyUp, IO_OnCharacter, IO_OnMouseDown, IO_OnMouseUp,
                                               IO_OnMouseMove, IO_OnWheelUp, IO_OnWheelDown, IO_OnActivation});
        IO_Update();
    }
    void TearDown() override {
        InputMessages_SetSink(InputMessageSink{IgnoreKey, IgnoreKeyUp, IgnoreCharacter, IgnoreButton, IgnoreButton,
                                               IgnoreMove, Ignore, Ignore, Ignore});
        Code_Function_FreeAll();
        IO_ResetState();
        GameHeader_SetVersionTwoMode(m_versionTwo);
        SDL_SetModState(m_mod);
        OffscreenWindowTest::TearDown();
    }

    // The next frame: the window's messages are pumped, then the frame's input update runs.
    static void NextFrame() {
        ProcessMessages();
        IO_Update();
    }

private:
    static void IgnoreKey(int, bool) {}
    static void IgnoreKeyUp(int) {}
    static void IgnoreCharacter(uint32_t) {}
    static void IgnoreButton(int, int, int) {}
    static void IgnoreMove(int, int) {}
    static void Ignore() {}

    bool m_versionTwo = false;
    SDL_Keymod m_mod = KMOD_NONE;
};

TEST_F(KeyboardBuiltinsInWindowTest, APostedPressIsSeenFromTheNextFrame) {
    Call("keyboard_key_press", {kVkA});
    EXPECT_EQ(Real("keyboard_check", {kVkA}), 0) << "not before the next frame";
    NextFrame();
    EXPECT_EQ(Real("keyboard_check", {kVkA}), 1);
    EXPECT_EQ(Real("keyboard_check_pressed", {kVkA}), 1);
    EXPECT_EQ(IO_GetKeyboardLastKey(), kVkA);
    EXPECT_EQ(Real("keyboard_check_direct", {kVkA}), 0) << "a posted event is no key held down";

    Call("keyboard_key_release", {kVkA});
    EXPECT_EQ(Real("keyboard_check", {kVkA}), 1);
    NextFrame();
    EXPECT_EQ(Real("keyboard_check", {kVkA}), 0);
    EXPECT_EQ(Real("keyboard_check_released", {kVkA}), 1);

    // Press and release before a frame: that frame sees the key pressed and released, not held.
    Call("keyboard_key_press", {kVkA});
    Call("keyboard_key_release", {kVkA});
    NextFrame();
    EXPECT_EQ(Real("keyboard_check_pressed", {kVkA}), 1);
    EXPECT_EQ(Real("keyboard_check_released", {kVkA}), 1);
    EXPECT_EQ(Real("keyboard_check", {kVkA}), 0);
    NextFrame();
    EXPECT_EQ(Real("keyboard_check_pressed", {kVkA}), 0);
    EXPECT_EQ(Real("keyboard_check_released", {kVkA}), 0);
    EXPECT_EQ(Real("keyboard_check", {kVkA}), 0);
}

TEST_F(KeyboardBuiltinsInWindowTest, ChangingNumLockSendsItsKeyOnce) {
    SDL_SetModState(KMOD_NONE);
    Call("keyboard_set_numlock", {0});
    NextFrame();
    EXPECT_EQ(Real("keyboard_check_pressed", {kVkNumLock}), 0) << "unchanged: no key";
    Call("keyboard_set_numlock", {1});
    EXPECT_EQ(Real("keyboard_get_numlock", {}), 1) << "at once";
    NextFrame(); // the key went down and up: pressed and released in one frame
    EXPECT_EQ(Real("keyboard_check_pressed", {kVkNumLock}), 1);
    EXPECT_EQ(Real("keyboard_check_released", {kVkNumLock}), 1);
    EXPECT_EQ(Real("keyboard_check", {kVkNumLock}), 0);
    NextFrame();
    EXPECT_EQ(Real("keyboard_check_pressed", {kVkNumLock}), 0);
    EXPECT_EQ(Real("keyboard_check_released", {kVkNumLock}), 0);
}

} // namespace
