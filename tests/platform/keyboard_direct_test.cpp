// The keyboard past the frame's state: the keys that report a virtual-key code, key events the game
// posts to its own window (seen through the window's key handling at the next pump), NumLock, and the
// keyboard as it is now.
#include "engine/platform/keyboard_direct.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/platform/key_codes.h"
#include "tests/platform/offscreen_window.h"

namespace {

TEST(KeyScancodes, TheKeysThatReportACode) {
    struct Row {
        int virtualKey;
        std::vector<int> scancodes;
    };
    // The generic codes 16, 17 and 18 list both sides, left first; 162 or 165 lists one side. The
    // whole int counts here: 256 + 65 finds nothing, though its low byte is 65.
    const Row rows[] = {
        {65, {SDL_SCANCODE_A}},
        {0x70, {SDL_SCANCODE_F1}},
        {13, {SDL_SCANCODE_RETURN, SDL_SCANCODE_KP_ENTER}},
        {16, {SDL_SCANCODE_LSHIFT, SDL_SCANCODE_RSHIFT}},
        {17, {SDL_SCANCODE_LCTRL, SDL_SCANCODE_RCTRL}},
        {18, {SDL_SCANCODE_LALT, SDL_SCANCODE_RALT}},
        {162, {SDL_SCANCODE_LCTRL}},
        {165, {SDL_SCANCODE_RALT}},
        {160, {SDL_SCANCODE_LSHIFT}},
        {161, {SDL_SCANCODE_RSHIFT}},
        {0x90, {SDL_SCANCODE_NUMLOCKCLEAR}},
        {0, {}},
        {7, {}},
        {-65, {}},
        {256 + 65, {}},
    };
    for (const Row& r : rows) {
        int out[4] = {};
        const int count = Key_Scancodes(r.virtualKey, out, 4);
        // The count can exceed the four slots, so it is capped before it bounds the range; the
        // next check compares the uncapped count.
        EXPECT_EQ(std::vector<int>(out, out + (count < 4 ? count : 4)), r.scancodes) << r.virtualKey;
        EXPECT_EQ(count, static_cast<int>(r.scancodes.size())) << r.virtualKey;
        // Every key found reports the code back through the translation.
        for (int i = 0; i < count && i < 4; ++i) {
            int codes[2];
            const int reported = Key_ReportedCodes(out[i], codes);
            // The sided Shift codes find their key but are left out of the way back, as Shift is
            // reported by its generic code 16. For the rest, reported is tested above 0 first,
            // which keeps codes[reported - 1] inside the array.
            const bool sided = r.virtualKey == 160 || r.virtualKey == 161;
            EXPECT_TRUE(sided || (reported > 0 && (codes[0] == r.virtualKey || codes[reported - 1] == r.virtualKey)))
                << r.virtualKey;
        }
    }
    // With room for one, Return's scancode is written and the keypad Enter is only counted, so the
    // result is 2.
    int one = 0;
    EXPECT_EQ(Key_Scancodes(13, &one, 1), 2) << "the count of all, the first written";
    EXPECT_EQ(one, SDL_SCANCODE_RETURN);
}

// One recorded input call: kind and code.
struct Call {
    InputMessageKind kind;
    int code;
    // Comparing whole vectors of calls with EXPECT_EQ needs this.
    bool operator==(const Call& o) const { return kind == o.kind && code == o.code; }
};

std::ostream& operator<<(std::ostream& out, const Call& c) {
    return out << static_cast<int>(c.kind) << ":" << c.code;
}

// Reduces the input record to kind and code, so expectations ignore whatever else a message
// carries. It relies on the fixture having switched logging on.
std::vector<Call> Recorded() {
    std::vector<Call> calls;
    for (const InputMessage& m : InputMessages_Recorded()) calls.push_back({m.kind, m.code});
    return calls;
}

constexpr InputMessageKind kDown = InputMessageKind::KeyDown;
constexpr InputMessageKind kUp = InputMessageKind::KeyUp;
constexpr InputMessageKind kChar = InputMessageKind::Character;

// SDL keeps one modifier state for the whole process, so it is saved and put back around each
// test; otherwise a NumLock change would carry over into later tests.
class KeyboardDirectTest : public OffscreenWindowTest {
protected:
    void SetUp() override {
        // A skip inside the base SetUp returns from that function only, so the modifier state is
        // still read for TearDown to restore.
        OffscreenWindowTest::SetUp();
        m_mod = SDL_GetModState();
    }
    void TearDown() override {
        SDL_SetModState(m_mod);
        OffscreenWindowTest::TearDown();
    }

private:
    SDL_Keymod m_mod = KMOD_NONE;
};

TEST_F(KeyboardDirectTest, PostedKeysReachTheWindowAtTheNextPump) {
    struct Row {
        const char* name;
        int key;
        bool down;
        std::vector<Call> calls;
    };
    // Posting keeps just the low byte: 256 + 66 arrives as 66. One posted key can give several
    // calls, as Control gives 17 and then 162.
    const Row rows[] = {
        {"a letter", 65, true, {{kDown, 65}}},
        {"its release", 65, false, {{kUp, 65}}},
        {"the low byte is the key", 256 + 66, true, {{kDown, 66}}},
        {"Control: generic then left", 17, true, {{kDown, 17}, {kDown, 162}}},
        {"right Alt", 165, false, {{kUp, 18}, {kUp, 165}}},
        {"left Shift: the generic code", 160, true, {{kDown, 16}}},
        {"Backspace types its control character", 8, true, {{kDown, 8}, {kChar, 8}}},
        {"a code no key reports", 7, true, {}},
        {"no key", 0, true, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // The record outlasts a row, so without this the calls of the row before would be compared
        // too.
        InputMessages_Clear();
        Keyboard_PostKey(r.key, r.down);
        EXPECT_TRUE(Recorded().empty()) << "nothing before the pump";
        ProcessMessages();
        EXPECT_EQ(Recorded(), r.calls);
    }
}

TEST_F(KeyboardDirectTest, SettingNumLockTogglesOnlyWhenItDiffers) {
    for (const bool start : {false, true}) {
        // Sets the starting state directly in SDL, so both directions of the toggle are covered
        // whatever the real keyboard says.
        SDL_SetModState(start ? KMOD_NUM : KMOD_NONE);
        ASSERT_EQ(Keyboard_NumLockOn(), start);
        InputMessages_Clear();
        Keyboard_SetNumLock(start);
        ProcessMessages();
        EXPECT_TRUE(Recorded().empty()) << start << ": already so, no key events";
        EXPECT_EQ(Keyboard_NumLockOn(), start);

        Keyboard_SetNumLock(!start);
        // The new state can be read before the pump; the key events for it are recorded only once
        // ProcessMessages runs.
        EXPECT_EQ(Keyboard_NumLockOn(), !start);
        ProcessMessages();
        // Nothing was recorded since the clear above, so this is exactly one press and release of
        // 0x90, whether NumLock went on or off.
        EXPECT_EQ(Recorded(), (std::vector<Call>{{kDown, 0x90}, {kUp, 0x90}})) << start;
    }
}

TEST_F(KeyboardDirectTest, TheKeyboardNowHasNoKeyDown) {
    // No key is down on the offscreen driver, and posted key events are events, not key state.
    Keyboard_PostKey(65, true);
    for (int key = 0; key < 256; ++key) EXPECT_FALSE(Keyboard_IsDownNow(key)) << key;
    // Codes outside 0 to 255 count as not down and are not reduced to their low byte.
    for (const int key : {-1, 256, 256 + 65}) EXPECT_FALSE(Keyboard_IsDownNow(key)) << key;
}

// Without an event queue nothing is posted and nothing breaks.
TEST(KeyboardDirectWithoutQueue, PostingDoesNothing) {
    // A plain TEST is used because the fixture's window would bring the queue up; if something
    // else in the process already did, the case cannot be shown.
    if (SDL_WasInit(SDL_INIT_EVENTS)) GTEST_SKIP() << "the event queue is running in this process";
    Keyboard_PostKey(65, true);
    Keyboard_PostKey(65, false);
    EXPECT_FALSE(Keyboard_IsDownNow(65));
}

} // namespace
