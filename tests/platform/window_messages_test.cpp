/*
 * Drives the main window's message pump and checks what comes out of it. The WindowTest cases push
 * SDL events into the queue, call ProcessMessages() and compare the calls in
 * InputMessages_Recorded(), the running and quit flags and Window_State() with what the events
 * should have caused. The recording keeps growing over several pumps unless it is cleared, so
 * later checks in a test list the earlier calls too. The WindowCreationTest cases instead call
 * Window_Create() themselves under chosen environment variables and header flags, and check the
 * window, the saved sizes and the log lines.
 */
#include "engine/platform/window_messages.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "engine/platform/key_codes.h"
#include "engine/platform/window_geometry.h"
#include "tests/platform/offscreen_window.h"
#include "tests/support/recording_console.h"

namespace {

// One recorded input call, as the tables below write it.
struct Call {
    InputMessageKind kind;
    int code;
    // Position and repeat are left out of the comparison, so tests that care about them read
    // InputMessages_Recorded() directly.
    bool operator==(const Call& other) const { return kind == other.kind && code == other.code; }
};

std::vector<Call> RecordedCalls() {
    std::vector<Call> calls;
    for (const InputMessage& m : InputMessages_Recorded()) calls.push_back({m.kind, m.code});
    return calls;
}

// Writes each call as kind:code, both as numbers, for the message of a failed comparison.
std::string Describe(const std::vector<Call>& calls) {
    std::string text;
    for (const Call& c : calls) text += std::to_string(static_cast<int>(c.kind)) + ":" + std::to_string(c.code) + " ";
    return text;
}

constexpr InputMessageKind kDown = InputMessageKind::KeyDown;
constexpr InputMessageKind kUp = InputMessageKind::KeyUp;
constexpr InputMessageKind kChar = InputMessageKind::Character;

using WindowTest = OffscreenWindowTest;

TEST_F(WindowTest, CreationGivesAWindowWithTheCaptionAndDestructionForgetsIt) {
    ASSERT_NE(Window_Handle(), nullptr);
    EXPECT_NE(Window_Id(), 0u);
    EXPECT_FALSE(Window_WasDestroyed());
    EXPECT_STREQ(SDL_GetWindowTitle(Window_Handle()), "Offscreen Game");
    int w = 0, h = 0;
    SDL_GetWindowSize(Window_Handle(), &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    EXPECT_EQ(Window_State().defaultWidth, 640);
    EXPECT_EQ(Window_State().cursorConstant, 0);

    Window_Destroy();
    EXPECT_FALSE(Window_Exists());
    EXPECT_EQ(Window_Handle(), nullptr);
    EXPECT_EQ(Window_Id(), 0u);
    EXPECT_TRUE(Window_WasDestroyed());
    EXPECT_FALSE(Window_HasFocus());
    // A second destroy changes nothing.
    Window_Destroy();
    EXPECT_TRUE(Window_WasDestroyed());
}

// Sets or unsets environment variables for a scope and puts the old values back after.
class EnvironmentScope {
  public:
    // A null value unsets the variable. The old value is copied into a string before the change,
    // because setenv and unsetenv may invalidate the pointer getenv returned. Calling this twice
    // for one name is allowed and saves two entries.
    void Set(const char* name, const char* value) {
        const char* old = std::getenv(name);
        m_saved.push_back({name, old ? std::string(old) : std::string(), old != nullptr});
        if (value) ::setenv(name, value, 1);
        else ::unsetenv(name);
    }
    ~EnvironmentScope() {
        // Newest first, so the oldest entry for a name is applied last. If DISPLAY was "a" and was
        // set to "b" and then "c", the undo writes "b" and then "a".
        for (auto it = m_saved.rbegin(); it != m_saved.rend(); ++it) {
            if (it->present) ::setenv(it->name.c_str(), it->value.c_str(), 1);
            else ::unsetenv(it->name.c_str());
        }
    }

  private:
    // present tells a variable that was not set from one that was set to an empty string.
    struct Saved {
        std::string name;
        std::string value;
        bool present;
    };
    std::vector<Saved> m_saved;
};

// Window creation outside the fixture: fresh state and recording logs, the window destroyed after.
class WindowCreationTest : public testing::Test {
  protected:
    void SetUp() override {
        Window_State() = MainWindowState{};
        g_WindowSources = WindowSources{};
        g_WindowSources.releaseLog = &m_release;
        g_WindowSources.errorLog = &m_error;
    }
    void TearDown() override {
        Window_Destroy();
        Window_State() = MainWindowState{};
        // The sources point at this fixture's logs, so they are reset here, after the window is
        // destroyed and before the members go away.
        g_WindowSources = WindowSources{};
    }
    RecordingConsole m_release;
    RecordingConsole m_error;
    // Its destructor puts the variables back and runs after TearDown, so the window is destroyed
    // while the test's environment still holds.
    EnvironmentScope m_environment;
};

TEST_F(WindowCreationTest, WithoutADisplayTheWindowIsOffscreen) {
    // With no driver named and neither display variable set, creation has to fall back to the
    // offscreen driver by itself.
    m_environment.Set("SDL_VIDEODRIVER", nullptr);
    m_environment.Set("DISPLAY", nullptr);
    m_environment.Set("WAYLAND_DISPLAY", nullptr);
    Window_Create(320, 200);
    ASSERT_TRUE(Window_Exists()) << SDL_GetError();
    EXPECT_STREQ(SDL_GetCurrentVideoDriver(), "offscreen");
    EXPECT_EQ(m_release.pieces, (std::vector<std::string>{"AdjustWindowRectEx\n", "RegisterClassEx\n", "CreateWindowEx\n"}));
    EXPECT_TRUE(m_error.pieces.empty());
}

TEST_F(WindowCreationTest, HeaderFlagsAndScreenSizeShapeTheWindow) {
    m_environment.Set("SDL_VIDEODRIVER", "offscreen");
    // width and height are what is asked for, clientWidth and clientHeight what is left after
    // fitting to the screen. An sdlFlag of 0 skips the flag check.
    struct Case {
        uint32_t flags;
        int width, height;
        WindowStyle style;
        bool fullscreen;
        int clientWidth, clientHeight;
        uint32_t sdlFlag;
    };
    const int frame = Window_FrameHeight(false);
    // Borderless wins when the resizable flag is set too. A framed window loses the frame from the
    // height it may use, so 2000 becomes 1080 - frame, while a borderless one may use all 1080.
    // With the aspect kept, 2400 x 600 is cut to a width of 1920 and a height of 600 * 1920 / 2400
    // = 480.
    const Case cases[] = {
        {0, 640, 480, WindowStyle::Fixed, false, 640, 480, 0},
        {kWindowFlagResizable, 640, 480, WindowStyle::Resizable, false, 640, 480, SDL_WINDOW_RESIZABLE},
        {kWindowFlagBorderless | kWindowFlagResizable, 640, 480, WindowStyle::Borderless, false, 640, 480,
         SDL_WINDOW_BORDERLESS},
        {kWindowFlagFullscreen, 640, 480, WindowStyle::Fixed, true, 640, 480, SDL_WINDOW_FULLSCREEN_DESKTOP},
        // Too large for the 1920 x 1080 screen: shrunk, with and without the aspect.
        {0, 3000, 2000, WindowStyle::Fixed, false, 1920, 1080 - frame, 0},
        {kWindowFlagKeepAspect, 2400, 600, WindowStyle::Fixed, false, 1920, 480, 0},
        {kWindowFlagBorderless, 1000, 1200, WindowStyle::Borderless, false, 1000, 1080, SDL_WINDOW_BORDERLESS},
    };
    for (const Case& c : cases) {
        g_WindowSources.infoFlags = c.flags;
        g_WindowSources.displayWidth = 1920;
        g_WindowSources.displayHeight = 1080;
        Window_Create(c.width, c.height);
        ASSERT_TRUE(Window_Exists()) << SDL_GetError();
        const MainWindowState& state = Window_State();
        EXPECT_EQ(state.style, c.style) << c.flags;
        EXPECT_EQ(state.fullscreen, c.fullscreen) << c.flags;
        EXPECT_EQ(state.requestedWidth, c.clientWidth) << c.flags;
        EXPECT_EQ(state.requestedHeight, c.clientHeight) << c.flags;
        // The default size is the one asked for, even when the window was shrunk; the restore size
        // is filled in just for a window that starts in full screen.
        EXPECT_EQ(state.defaultWidth, c.width) << c.flags;
        EXPECT_EQ(state.restoreWidth, c.fullscreen ? c.width : 0) << c.flags;
        if (c.sdlFlag != 0) {
            EXPECT_NE(SDL_GetWindowFlags(Window_Handle()) & c.sdlFlag, 0u) << c.flags;
        }
        if (!c.fullscreen) {
            int w = 0, h = 0;
            SDL_GetWindowSize(Window_Handle(), &w, &h);
            EXPECT_EQ(w, c.clientWidth) << c.flags;
            EXPECT_EQ(h, c.clientHeight) << c.flags;
        }
        Window_Destroy();
        // A fresh state for each row, so nothing from one window, the destroyed mark included,
        // reaches the next.
        Window_State() = MainWindowState{};
    }
}

TEST_F(WindowCreationTest, ANamedDriverThatDoesNotStartIsLoggedAndStartUpGoesOn) {
    m_environment.Set("SDL_VIDEODRIVER", "no-such-driver");
    Window_Create(320, 200);
    EXPECT_FALSE(Window_Exists());
    // A window that was not made does not count as destroyed, and the video subsystem is not left
    // running.
    EXPECT_FALSE(Window_WasDestroyed());
    EXPECT_EQ(m_error.pieces, (std::vector<std::string>{"Failed to create mainwindow\n"}));
    EXPECT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
}

TEST_F(WindowTest, QuitMidQueueStopsThePumpAndLeavesTheRestForTheNextPump) {
    Push(Key(true, SDL_SCANCODE_A));
    SDL_Event quit{};
    quit.type = SDL_QUIT;
    Push(quit);
    Push(Key(true, SDL_SCANCODE_B));

    ProcessMessages();
    EXPECT_FALSE(Program_IsRunning());
    EXPECT_TRUE(Program_QuitReceived());
    EXPECT_EQ(RecordedCalls(), (std::vector<Call>{{kDown, 'A'}}));

    // The pump still works once the program has stopped running: it hands on B and adds it to the
    // recording.
    ProcessMessages();
    EXPECT_EQ(RecordedCalls(), (std::vector<Call>{{kDown, 'A'}, {kDown, 'B'}}));
}

TEST_F(WindowTest, PostedQuitAndClosingTheWindowReachThePump) {
    Window_PostQuit();
    EXPECT_TRUE(Window_IsQuitPosted());
    ProcessMessages();
    EXPECT_FALSE(Program_IsRunning());
    EXPECT_FALSE(Window_IsQuitPosted());

    // The pump cleared the running flag, so it is set again by hand before the next way of
    // quitting is tried.
    Program_SetRunning(true);
    Push(WindowEvent(SDL_WINDOWEVENT_CLOSE));
    ProcessMessages();
    EXPECT_FALSE(Program_IsRunning());

    // A quit taken back before the pump never arrives.
    Program_SetRunning(true);
    Window_PostQuit();
    Window_ClearQuit();
    ProcessMessages();
    EXPECT_TRUE(Program_IsRunning());
}

TEST(WindowQuitTest, QuitPostedWithoutAQueueIsTakenByThePump) {
    // Without SDL's event subsystem the quit cannot wait in the SDL queue, so this checks that it
    // is remembered elsewhere and still taken.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_EVENTS), 0u);
    Program_SetRunning(true);
    Window_PostQuit();
    ProcessMessages();
    EXPECT_FALSE(Program_IsRunning());
    EXPECT_TRUE(Program_QuitReceived());
    EXPECT_FALSE(Window_IsQuitPosted());
    // No fixture resets these flags here, so the test puts them back for the ones after it.
    Program_SetRunning(true);
    Program_SetQuitReceived(false);
}

TEST_F(WindowTest, KeysReachTheInputHandlersAsVirtualKeys) {
    struct Case {
        const char* name;
        SDL_Event event;
        std::vector<Call> expected;
    };
    // Alt and Control come as two key calls, the general code and then the left or right one, but
    // Shift comes as the general code alone. Keys that type a control character add a character
    // call after the key-down: Control+C gives 3, as C is the third letter. Alt+F4 pressed gives
    // no key call at all and clears the running flag.
    const Case cases[] = {
        {"letter", Key(true, SDL_SCANCODE_A), {{kDown, 'A'}}},
        {"letter up", Key(false, SDL_SCANCODE_A), {{kUp, 'A'}}},
        {"right Alt", Key(true, SDL_SCANCODE_RALT), {{kDown, kVkMenu}, {kDown, kVkRMenu}}},
        {"left Alt up", Key(false, SDL_SCANCODE_LALT), {{kUp, kVkMenu}, {kUp, kVkLMenu}}},
        {"right Control", Key(true, SDL_SCANCODE_RCTRL), {{kDown, kVkControl}, {kDown, kVkRControl}}},
        {"left Control", Key(true, SDL_SCANCODE_LCTRL), {{kDown, kVkControl}, {kDown, kVkLControl}}},
        {"left Shift", Key(true, SDL_SCANCODE_LSHIFT), {{kDown, kVkShift}}},
        {"right Shift up", Key(false, SDL_SCANCODE_RSHIFT), {{kUp, kVkShift}}},
        {"Enter types 13", Key(true, SDL_SCANCODE_RETURN), {{kDown, kVkReturn}, {kChar, 13}}},
        {"keypad Enter types 13", Key(true, SDL_SCANCODE_KP_ENTER), {{kDown, kVkReturn}, {kChar, 13}}},
        {"Backspace types 8", Key(true, SDL_SCANCODE_BACKSPACE), {{kDown, kVkBack}, {kChar, 8}}},
        {"Tab types 9", Key(true, SDL_SCANCODE_TAB), {{kDown, kVkTab}, {kChar, 9}}},
        {"Escape types 27", Key(true, SDL_SCANCODE_ESCAPE), {{kDown, kVkEscape}, {kChar, 27}}},
        {"Control+C types 3", Key(true, SDL_SCANCODE_C, KMOD_LCTRL), {{kDown, 'C'}, {kChar, 3}}},
        {"Alt+C types nothing", Key(true, SDL_SCANCODE_C, KMOD_LALT), {{kDown, 'C'}}},
        {"Enter up types nothing", Key(false, SDL_SCANCODE_RETURN), {{kUp, kVkReturn}}},
        {"F4 alone is a key", Key(true, SDL_SCANCODE_F4), {{kDown, kVkF4}}},
        {"Alt+F4 is no key", Key(true, SDL_SCANCODE_F4, KMOD_LALT), {}},
        {"F4 up with Alt is a key", Key(false, SDL_SCANCODE_F4, KMOD_LALT), {{kUp, kVkF4}}},
        {"keypad 5", Key(true, SDL_SCANCODE_KP_5), {{kDown, 0x65}}},
        {"unmapped key", Key(true, SDL_SCANCODE_MUTE), {}},
    };
    for (const Case& c : cases) {
        // The recording is cleared per row, but the running flag is not, so the check after the
        // loop sees the effect of the Alt+F4 row.
        InputMessages_Clear();
        Push(c.event);
        ProcessMessages();
        EXPECT_EQ(RecordedCalls(), c.expected) << c.name << ": got " << Describe(RecordedCalls());
    }
    // Only Alt+F4 asked to close.
    EXPECT_FALSE(Program_IsRunning());
}

TEST_F(WindowTest, RepeatReachesTheKeyHandler) {
    Push(Key(true, SDL_SCANCODE_X, KMOD_NONE, true));
    ProcessMessages();
    ASSERT_EQ(InputMessages_Recorded().size(), 1u);
    EXPECT_TRUE(InputMessages_Recorded()[0].repeat);
}

TEST_F(WindowTest, AltEnterSwitchesFullScreenWhenTheOptionsAllowIt) {
    Push(Key(true, SDL_SCANCODE_RETURN, KMOD_LALT));
    ProcessMessages();
    EXPECT_TRUE(Window_GetFullscreen());
    // Alt+Enter types no character but is still a key.
    EXPECT_EQ(RecordedCalls(), (std::vector<Call>{{kDown, kVkReturn}}));

    Push(Key(true, SDL_SCANCODE_RETURN, KMOD_LALT));
    ProcessMessages();
    EXPECT_FALSE(Window_GetFullscreen());

    g_WindowSources.optionAllowFullscreenSwitch = false;
    Push(Key(true, SDL_SCANCODE_RETURN, KMOD_LALT));
    ProcessMessages();
    EXPECT_FALSE(Window_GetFullscreen());
}

TEST_F(WindowTest, TypedTextReachesTheCharacterHandlerAsCodePoints) {
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    e.text.windowID = Window_Id();
    // One, two, three and four byte UTF-8 sequences in a row, then the byte 0xFF, which cannot
    // occur in UTF-8 and is dropped without losing the z after it.
    std::snprintf(e.text.text, sizeof(e.text.text), "%s", "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80\xFFz");
    Push(e);
    ProcessMessages();
    EXPECT_EQ(RecordedCalls(),
              (std::vector<Call>{{kChar, 'a'}, {kChar, 0xE9}, {kChar, 0x20AC}, {kChar, 0x1F600}, {kChar, 'z'}}));
}

TEST_F(WindowTest, FocusChangesClearInputAndSetTheFocusFlag) {
    Window_State().focus = false;
    Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    ProcessMessages();
    EXPECT_TRUE(Window_State().focus);
    EXPECT_EQ(RecordedCalls(), (std::vector<Call>{{InputMessageKind::ClearKeyboard, 0},
                                                  {InputMessageKind::ClearMouseDevice, 0}}));
    // Static, so the lambda needs no capture to reach it; setting it to 0 separately keeps the
    // counts right when the test is repeated in the same process.
    static int s_deactivations = 0;
    s_deactivations = 0;
    Window_SetDeactivationHandler([] { ++s_deactivations; });
    Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_LOST));
    ProcessMessages();
    EXPECT_FALSE(Window_State().focus);
    EXPECT_EQ(InputMessages_Recorded().size(), 4u);
    EXPECT_EQ(s_deactivations, 1); // only losing the focus deactivates
    Push(WindowEvent(SDL_WINDOWEVENT_FOCUS_GAINED));
    ProcessMessages();
    EXPECT_EQ(s_deactivations, 1);
    Window_SetDeactivationHandler(nullptr);
}

TEST_F(WindowTest, MouseCaptureLastsUntilTheLastButtonIsReleased) {
    Push(Button(true, SDL_BUTTON_LEFT, 10, 20));
    Push(Button(true, SDL_BUTTON_RIGHT, 11, 21));
    ProcessMessages();
    EXPECT_EQ(Window_State().captureCount, 2);
    Push(Button(false, SDL_BUTTON_LEFT, 12, 22));
    ProcessMessages();
    EXPECT_EQ(Window_State().captureCount, 1);
    Push(Button(false, SDL_BUTTON_RIGHT, 13, 23));
    ProcessMessages();
    EXPECT_EQ(Window_State().captureCount, 0);
    // A release with nothing held keeps the count at 0.
    Push(Button(false, SDL_BUTTON_MIDDLE, 14, 24));
    // Side buttons are not the window's business.
    Push(Button(true, SDL_BUTTON_X1, 15, 25));
    ProcessMessages();
    EXPECT_EQ(Window_State().captureCount, 0);

    // The recorded codes are 1 for left, 2 for right and 3 for middle, while SDL numbers the
    // middle button 2 and the right one 3. The middle release is still passed on though no button
    // was held.
    EXPECT_EQ(RecordedCalls(), (std::vector<Call>{{InputMessageKind::MouseDown, 1},
                                                  {InputMessageKind::MouseDown, 2},
                                                  {InputMessageKind::MouseUp, 1},
                                                  {InputMessageKind::MouseUp, 2},
                                                  {InputMessageKind::MouseUp, 3}}));
    EXPECT_EQ(InputMessages_Recorded()[1].x, 11);
    EXPECT_EQ(InputMessages_Recorded()[1].y, 21);
}

TEST_F(WindowTest, MouseMotionAndTheWheel) {
    SDL_Event motion{};
    motion.type = SDL_MOUSEMOTION;
    motion.motion.windowID = Window_Id();
    motion.motion.x = -5;
    motion.motion.y = 300;
    Push(motion);

    // Each wheel step counts 120, so -2 gives -240. A flipped direction reverses the sign, which
    // turns 1 into a WheelDown of -120, and a step of 0 makes no call.
    auto wheel = [](int y, uint32_t direction) {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = Window_Id();
        e.wheel.y = y;
        e.wheel.direction = direction;
        e.wheel.mouseX = 7;
        e.wheel.mouseY = 8;
        return e;
    };
    Push(wheel(1, SDL_MOUSEWHEEL_NORMAL));
    Push(wheel(-2, SDL_MOUSEWHEEL_NORMAL));
    Push(wheel(1, SDL_MOUSEWHEEL_FLIPPED));
    Push(wheel(0, SDL_MOUSEWHEEL_NORMAL));
    ProcessMessages();

    // The wheel events carry the position 7, 8 but do not replace the one from the last motion.
    EXPECT_EQ(Window_State().lastMouseX, -5);
    EXPECT_EQ(Window_State().lastMouseY, 300);
    EXPECT_EQ(RecordedCalls(), (std::vector<Call>{{InputMessageKind::WheelUp, 120},
                                                  {InputMessageKind::WheelDown, -240},
                                                  {InputMessageKind::WheelDown, -120}}));
    EXPECT_EQ(InputMessages_Recorded()[0].x, 7);
    EXPECT_EQ(InputMessages_Recorded()[0].y, 8);
}

TEST_F(WindowTest, SizeChangesStartOneDisplayReset) {
    MainWindowState& state = Window_State();
    Push(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 800, 600));
    ProcessMessages();
    EXPECT_TRUE(state.windowChanged);
    EXPECT_EQ(state.rememberedWidth, 800);
    EXPECT_EQ(state.rememberedHeight, 600);
    EXPECT_EQ(state.resetCountdown, 10);

    // While the countdown runs, a further size only marks the window changed.
    state.windowChanged = false;
    state.resetCountdown = 4;
    Push(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 900, 700));
    ProcessMessages();
    EXPECT_TRUE(state.windowChanged);
    // The size remembered is the one that started the countdown, not the later 900 x 700.
    EXPECT_EQ(state.rememberedWidth, 800);
    EXPECT_EQ(state.resetCountdown, 4);

    // A zero size is remembered as (-1, -1).
    state.resetCountdown = 0;
    // A zero width makes both remembered values -1, in spite of the height of 700.
    Push(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 0, 700));
    ProcessMessages();
    EXPECT_EQ(state.rememberedWidth, -1);
    EXPECT_EQ(state.rememberedHeight, -1);

    // The skip flag swallows one size; full screen and a display reset swallow all.
    state.resetCountdown = 0;
    state.windowChanged = false;
    state.skipNextSize = true;
    Push(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 320, 200));
    ProcessMessages();
    EXPECT_FALSE(state.skipNextSize);
    EXPECT_FALSE(state.windowChanged);
    state.fullscreen = true;
    Push(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 320, 200));
    ProcessMessages();
    state.fullscreen = false;
    g_WindowSources.resettingDisplay = true;
    Push(WindowEvent(SDL_WINDOWEVENT_SIZE_CHANGED, 320, 200));
    ProcessMessages();
    // One check covers the last two events, since windowChanged has been false from the skipped
    // size on.
    EXPECT_FALSE(state.windowChanged);
    EXPECT_EQ(state.resetCountdown, 0);
}

TEST_F(WindowTest, EventsOfOtherWindowsAreIgnored) {
    SDL_Event key = Key(true, SDL_SCANCODE_A);
    key.key.windowID = Window_Id() + 1;
    Push(key);
    SDL_Event close = WindowEvent(SDL_WINDOWEVENT_CLOSE);
    close.window.windowID = Window_Id() + 1;
    Push(close);
    ProcessMessages();
    EXPECT_TRUE(InputMessages_Recorded().empty());
    EXPECT_TRUE(Program_IsRunning());
}

TEST_F(WindowTest, PumpDoesNothingOffTheMainThread) {
    Push(Key(true, SDL_SCANCODE_A));
    std::thread other([] { ProcessMessages(); });
    // The join comes first, so the other thread's pump has finished before the recording is read.
    other.join();
    EXPECT_TRUE(InputMessages_Recorded().empty());
    // The event is still in the queue, as the call on the other thread took nothing from it.
    ProcessMessages();
    EXPECT_EQ(RecordedCalls(), (std::vector<Call>{{kDown, 'A'}}));
}

} // namespace
