// The display and window built-ins on a window of SDL's offscreen driver with the recording back end:
// the built-ins that are constants or do nothing, the window's size, caption, centre, colour and
// cursor, full screen and back through the display reset, the display-mode setters and their reset,
// display_reset's switches, the pacer's timing method, the sleep margin, the visible rectangles and the
// mouse positions.
#include "engine/app/window_display_builtins.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "engine/app/graphic_registration.h"
#include "engine/base/settings.h"
#include "engine/core/code/builtin_table.h"
#include "engine/gpu/display_reset.h"
#include "engine/gpu/frame_pacer.h"
#include "engine/gpu/gpu_device.h"
#include "engine/gpu/screen_geometry.h"
#include "engine/gpu/texture_pages.h"
#include "engine/platform/display_mode.h"
#include "engine/platform/main_window.h"
#include "engine/platform/timing.h"
#include "engine/platform/window_geometry.h"
#include "engine/platform/window_messages.h"
#include "engine/platform/window_sources.h"
#include "tests/gpu/recording_backend.h"
#include "tests/library/builtin_call_support.h"
#include "tests/platform/offscreen_window.h"

namespace {

using builtincall::Arg;
using builtincall::CallArgs;
using builtincall::Real;
using builtincall::Text;
using valuetext::Owned;

// Counts display resets through the hook set in SetUp. It is a global so that the hook needs no
// capture.
int g_displayResets = 0;

// Joins a real SDL window from the offscreen driver to a device that records its calls, so window
// changes can be read back from SDL while no graphics hardware is needed. The built-ins are called
// by name, as a script would call them.
class WindowDisplayBuiltinsTest : public OffscreenWindowTest {
  protected:
    void SetUp() override {
        OffscreenWindowTest::SetUp();
        // Returning is needed because a skip in the base class does not end this method, and the
        // rest relies on the window.
        if (IsSkipped()) return;
        Code_Function_FreeAll();
        Graphic_RegisterFunctions();
        g_displayResets = 0;
        DisplayResetHooks hooks;
        // A display reset calls this hook, which makes the number of resets visible to the tests.
        hooks.freeSurfaceTextures = [] { ++g_displayResets; };
        Display_SetResetHooks(hooks);
        backend.width = 640;
        backend.height = 480;
        Graphics_ResetScreenGeometry();
        GR_Init(&backend, 640, 480, 0);
        // The window state is shared by all the tests, so a size requested by an earlier one must
        // not be applied by this test's first reset.
        Window_State().requestedWidth = Window_State().requestedHeight = 0;
        FramePacer_Reset();
    }
    // The device is shut down while the backend member it was given is still alive, and the
    // texture pages are freed before it. The hooks and the sleep margin of 10 are put back for the
    // tests that follow.
    void TearDown() override {
        Code_Function_FreeAll();
        Display_SetResetHooks(DisplayResetHooks());
        FramePacer_Reset();
        StartupSettings_SetSleepMargin(10);
        TexturePages_FreeAll();
        GR_Shutdown();
        Graphics_ResetScreenGeometry();
        OffscreenWindowTest::TearDown();
    }

    // The real a call gives, or nullopt when it leaves its result alone (undefined from the call).
    static std::optional<double> ResultOf(const char* name, const std::vector<double>& reals) {
        // The result is held in an Owned value while its kind is examined. A kind other than
        // undefined or real fails the test, with the built-in's name in the message.
        Owned result = builtincall::CallReals(name, reals);
        if (result.v.Kind() == VALUE_UNDEFINED) return std::nullopt;
        EXPECT_EQ(result.v.Kind(), VALUE_REAL) << name;
        return result.v.real;
    }

    // Runs the display-reset countdown out, handling the window's messages after each step.
    static void RunResetCountdown() {
        // The limit of 20 steps keeps a countdown that does not move from hanging the test; the
        // check after the loop then fails instead. Messages are handled in between so that size
        // changes sent by the window are taken in before the next step.
        for (int step = 0; step < 20 && Window_State().resetCountdown > 0; ++step) {
            Display_TickResetCountdown();
            ProcessMessages();
        }
        EXPECT_EQ(Window_State().resetCountdown, 0);
    }

    RecordingBackend backend;
};

// The built-ins this platform has no use for: constants, or nothing done and the result left alone.
TEST_F(WindowDisplayBuiltinsTest, ConstantsAndBuiltinsThatDoNothing) {
    constexpr std::nullopt_t kNothing = std::nullopt;
    struct Case {
        const char* name;
        std::vector<double> args;
        std::optional<double> result;
    };
    // Beside the plain constants, the list holds calls that do have an effect but give no result.
    // Their arguments are chosen to change little: 640 by 480 is already the window's size, and
    // timing method 1 is the one in force after FramePacer_Reset.
    const Case cases[] = {
        {"display_get_orientation", {}, 0},
        {"display_set_ui_visibility", {1}, 0},
        {"window_get_visible", {}, 1},
        {"window_get_showborder", {}, 0},
        {"window_get_showicons", {}, 0},
        {"window_get_stayontop", {}, 0},
        {"window_get_sizeable", {}, 0},
        {"window_set_visible", {0}, kNothing},
        {"window_set_showborder", {1}, kNothing},
        {"window_set_showicons", {1}, kNothing},
        {"window_set_stayontop", {1}, kNothing},
        {"window_set_sizeable", {1}, kNothing},
        {"window_default", {}, kNothing},
        {"window_view_mouse_set", {0, 10, 20}, kNothing},
        {"window_views_mouse_set", {10, 20}, kNothing},
        {"window_center", {}, kNothing},
        {"window_set_size", {640, 480}, kNothing},
        {"display_set_timing_method", {1}, kNothing},
        {"display_mouse_set", {1, 1}, kNothing},
    };
    for (const Case& c : cases) EXPECT_EQ(ResultOf(c.name, c.args), c.result) << c.name;
    // The switches that do nothing leave the window as it was.
    EXPECT_EQ(SDL_GetWindowFlags(Window_Handle()) & (SDL_WINDOW_BORDERLESS | SDL_WINDOW_ALWAYS_ON_TOP), 0u);
    // The loop has asked for a border since the first look, and the answer is still 0.
    EXPECT_EQ(Real("window_get_showborder", {}), 0);
}

TEST_F(WindowDisplayBuiltinsTest, SizeIsAppliedByTheDisplayReset) {
    // Sizes of 0 or below are ignored; the current size arms nothing.
    for (const auto& size : {std::pair{0.0, 600.0}, std::pair{800.0, -1.0}, std::pair{640.0, 480.0}}) {
        // Either side being 0 or negative is enough to refuse the whole size, as 800 by -1 shows.
        builtincall::Call("window_set_size", {size.first, size.second});
        EXPECT_EQ(Window_State().resetCountdown, 0) << size.first << "x" << size.second;
    }
    // The call arms the countdown; the window, the back buffer and the screen geometry take the
    // new size together when it runs out. All three are checked below because each is kept in its
    // own place.
    builtincall::Call("window_set_size", {800, 600});
    EXPECT_EQ(Window_State().resetCountdown, kDisplayResetFrames);
    RunResetCountdown();
    EXPECT_EQ(Real("window_get_width", {}), 800);
    EXPECT_EQ(Real("window_get_height", {}), 600);
    EXPECT_EQ(GR_Display().backBufferWidth, 800);
    EXPECT_EQ(Graphics_GetScreenHeight(), 600);
}

TEST_F(WindowDisplayBuiltinsTest, CaptionReachesTheWindowTitle) {
    struct Case {
        Arg argument;
        const char* caption;
    };
    // The accented letter is given as its two UTF-8 bytes, which must pass through unchanged. The
    // empty caption has to replace the one before it, and a number is turned into text.
    const Case cases[] = {{Arg("M-ORB"), "M-ORB"}, {Arg("caf\xC3\xA9"), "caf\xC3\xA9"}, {Arg(""), ""}, {Arg(42), "42"}};
    for (const Case& c : cases) {
        CallArgs("window_set_caption", {Arg(c.argument.value)});
        EXPECT_EQ(Text("window_get_caption", {}), c.caption);
        // The built-in reads back the caption as scripts see it, so the title is also asked from
        // SDL to show that it reached the window.
        EXPECT_STREQ(SDL_GetWindowTitle(Window_Handle()), c.caption);
    }
}

TEST_F(WindowDisplayBuiltinsTest, PositionCentreAndRectangle) {
    builtincall::Call("window_set_position", {100, 120});
    EXPECT_EQ(Real("window_get_x", {}), 100);
    EXPECT_EQ(Real("window_get_y", {}), 120);

    builtincall::Call("window_center", {});
    const int displayWidth = g_WindowSources.displayWidth, displayHeight = g_WindowSources.displayHeight;
    // The expected centre is worked out from this size, so without a display the test stops here.
    ASSERT_GT(displayWidth, 0);
    const int side = g_WindowSources.sizingFrame, frame = Window_FrameHeight(false);
    // The window is centred with its frame, and the position read back is that of the client area.
    // On a display 1280 wide with a side frame of 4, (1280 - 648) / 2 + 4 = 320.
    EXPECT_EQ(Real("window_get_x", {}), (displayWidth - (640 + 2 * side)) / 2 + side);
    // The frame height stands for the top and bottom together, so taking one side from it leaves
    // the part above the client area. On a display 720 high with a frame of 30 and a side of 4,
    // (720 - 510) / 2 + 30 - 4 = 131.
    EXPECT_EQ(Real("window_get_y", {}), (displayHeight - (480 + frame)) / 2 + frame - side);

    // The position changes at once, while the size waits for the countdown. That is why x and y
    // are checked before it is run and the width and height after it.
    builtincall::Call("window_set_rectangle", {30, 40, 320, 240});
    EXPECT_EQ(Real("window_get_x", {}), 30);
    EXPECT_EQ(Real("window_get_y", {}), 40);
    EXPECT_EQ(Window_State().resetCountdown, kDisplayResetFrames);
    RunResetCountdown();
    EXPECT_EQ(Real("window_get_width", {}), 320);
    EXPECT_EQ(Real("window_get_height", {}), 240);

    // In full screen the window is not moved.
    builtincall::Call("window_set_fullscreen", {1});
    // The position is read after the switch and serves as the reference. The countdown has not run
    // yet, so the requested mode alone is enough to refuse the move.
    const double x = Real("window_get_x", {});
    builtincall::Call("window_set_position", {5, 5});
    EXPECT_EQ(Real("window_get_x", {}), x);
}

TEST_F(WindowDisplayBuiltinsTest, FullScreenAndBack) {
    SDL_DisplayMode desktop;
    // The desktop mode is the size the back buffer is expected to take in full screen.
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0) << SDL_GetError();
    EXPECT_EQ(Real("window_get_fullscreen", {}), 0);

    // Asking for the current mode arms nothing.
    builtincall::Call("window_set_fullscreen", {0});
    EXPECT_EQ(Window_State().resetCountdown, 0);

    builtincall::Call("window_set_fullscreen", {1});
    // The built-in reports the requested mode straight away; the SDL window and the back buffer
    // follow when the countdown ends.
    EXPECT_EQ(Real("window_get_fullscreen", {}), 1);
    EXPECT_EQ(Window_State().resetCountdown, kDisplayResetFrames);
    RunResetCountdown();
    // The SDL flag is made of more than one bit, so the masked value is compared with zero and not
    // with the flag itself.
    EXPECT_NE(SDL_GetWindowFlags(Window_Handle()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    EXPECT_EQ(GR_Display().backBufferWidth, desktop.w);
    EXPECT_EQ(GR_Display().backBufferHeight, desktop.h);

    builtincall::Call("window_set_fullscreen", {0});
    EXPECT_EQ(Real("window_get_fullscreen", {}), 0);
    RunResetCountdown();
    EXPECT_EQ(SDL_GetWindowFlags(Window_Handle()) & SDL_WINDOW_FULLSCREEN_DESKTOP, 0u);
    // Leaving full screen must bring back the 640 by 480 from before it, not keep the desktop's
    // size.
    EXPECT_EQ(Real("window_get_width", {}), 640);
    EXPECT_EQ(Real("window_get_height", {}), 480);
    EXPECT_EQ(GR_Display().backBufferWidth, 640);
}

TEST_F(WindowDisplayBuiltinsTest, ColourAndCursorReadBackAsSet) {
    struct Colour {
        double set, got;
    };
    // The low 24 bits are kept: 0xFF00FF00 loses its top byte and reads back as 0x00FF00, and -1,
    // with all bits set, reads back as 0xFFFFFF.
    const Colour colours[] = {{0x123456, 0x123456}, {0xFF00FF00, 0x00FF00}, {-1, 0xFFFFFF}, {0, 0}};
    for (const Colour& c : colours) {
        builtincall::Call("window_set_colour", {c.set});
        EXPECT_EQ(Real("window_get_colour", {}), c.got) << c.set;
        EXPECT_EQ(Real("window_get_color", {}), c.got) << c.set;
        // The stored colour has its top byte set to 0xFF whatever the script passed, while the
        // built-ins give the value without it.
        EXPECT_EQ(Window_State().colour, 0xFF000000u | static_cast<uint32_t>(c.got)) << c.set;
    }
    // The number is handed back as it was given; 12345 shows that it is not checked against a list
    // of cursors.
    for (double cursor : {-1.0, 0.0, -21.0, 3.0, 12345.0}) {
        builtincall::Call("window_set_cursor", {cursor});
        EXPECT_EQ(Real("window_get_cursor", {}), cursor);
    }
}

// The limits are set one by one, but SDL takes width and height in pairs. Setting the height must
// therefore keep the width given before it. No countdown is run, so the limits apply at once.
TEST_F(WindowDisplayBuiltinsTest, SizeLimitsReachTheWindow) {
    builtincall::Call("window_set_min_width", {200});
    builtincall::Call("window_set_min_height", {150});
    builtincall::Call("window_set_max_width", {1000});
    builtincall::Call("window_set_max_height", {700});
    int w = 0, h = 0;
    SDL_GetWindowMinimumSize(Window_Handle(), &w, &h);
    EXPECT_EQ(w, 200);
    EXPECT_EQ(h, 150);
    SDL_GetWindowMaximumSize(Window_Handle(), &w, &h);
    EXPECT_EQ(w, 1000);
    EXPECT_EQ(h, 700);
}

TEST_F(WindowDisplayBuiltinsTest, DisplayQueriesReportTheDesktop) {
    SDL_Rect bounds;
    ASSERT_EQ(SDL_GetDisplayBounds(0, &bounds), 0) << SDL_GetError();
    SDL_DisplayMode mode;
    ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &mode), 0) << SDL_GetError();
    // The value is the display's right edge, which equals its width when the display starts at 0.
    // The height is the bottom edge in the same way.
    EXPECT_EQ(Real("display_get_width", {}), bounds.x + bounds.w);
    EXPECT_EQ(Real("display_get_height", {}), bounds.y + bounds.h);
    // The depth counts the bytes a pixel takes up, so a format with 24 colour bits stored in 4
    // bytes reports 32.
    EXPECT_EQ(Real("display_get_colordepth", {}), SDL_BYTESPERPIXEL(mode.format) * 8);
    // SDL gives a refresh rate of 0 when it does not know it, and the built-in turns that into -1.
    EXPECT_EQ(Real("display_get_frequency", {}), mode.refresh_rate > 0 ? mode.refresh_rate : -1);
}

// The mode setters reset the display at once whether or not the display has the mode; the test resets
// nothing. The desktop keeps its mode throughout.
TEST_F(WindowDisplayBuiltinsTest, DisplayModeSettersResetTheDisplay) {
    SDL_DisplayMode before;
    ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &before), 0) << SDL_GetError();
    // Worked out in the same way as display_get_colordepth, so that the setters are asked for the
    // depth the desktop really has.
    const int bits = SDL_BYTESPERPIXEL(before.format) * 8;
    struct Case {
        const char* name;
        std::vector<double> args;
        double result;
        int resets;
    };
    // A 0 leaves that property open, so {0, 0, 0, bits} matches the current mode. A depth of 7, a
    // rate of 1 or a width one pixel too large matches no mode and gives 0, yet the setters still
    // reset once. The display_test_all cases give the same kind of answer without a reset.
    const Case cases[] = {
        {"display_set_all", {0, 0, 0, static_cast<double>(bits)}, 1, 1},
        {"display_set_all", {0, 0, 0, 7}, 0, 1},
        {"display_set_size", {static_cast<double>(before.w), static_cast<double>(before.h)}, 1, 1},
        {"display_set_size", {static_cast<double>(before.w + 1), static_cast<double>(before.h)}, 0, 1},
        {"display_set_colordepth", {static_cast<double>(bits)}, 1, 1},
        {"display_set_colordepth", {7}, 0, 1},
        {"display_set_frequency", {0}, 1, 1},
        {"display_set_frequency", {1}, 0, 1},
        {"display_test_all", {0, 0, 0, static_cast<double>(bits)}, 1, 0},
        {"display_test_all", {static_cast<double>(before.w + 1), 0, 0, 0}, 0, 0},
    };
    for (const Case& c : cases) {
        // Cleared for each case, so that the count belongs to this one call.
        g_displayResets = 0;
        EXPECT_EQ(ResultOf(c.name, c.args), c.result) << c.name << " " << c.args[0];
        EXPECT_EQ(g_displayResets, c.resets) << c.name << " " << c.args[0];
    }
    SDL_DisplayMode after;
    ASSERT_EQ(SDL_GetCurrentDisplayMode(0, &after), 0);
    EXPECT_EQ(after.w, before.w);
    EXPECT_EQ(after.h, before.h);
    EXPECT_EQ(after.format, before.format);
}

// display_reset stores its switches and arms the reset for the next frame, which is not presented.
TEST_F(WindowDisplayBuiltinsTest, DisplayResetStoresItsSwitchesAndSkipsThisFrame) {
    struct Case {
        uint32_t support;
        double level;
        double vsync;
        int storedLevel;
        bool storedVsync;
    };
    // A level is accepted when the bit of the same value is set in the support mask: 8 needs 0x8,
    // so a mask of 0x4 | 0x8 allows it. An unsupported level becomes 0 and is not lowered to the
    // next one. 0x104 is cut to its low byte, 4, and 0x100 to 0.
    const Case cases[] = {
        {0, 8, 1, 0, true},            // no 8x multisampling: level 0, vsync stored anyway
        {0x4 | 0x8, 8, 0, 8, false},
        {0x4, 0x104, 1, 4, true},      // only the low byte counts
        {0x4, 0x100, 0, 0, false},
        {0x4, 2, 1, 0, true},
    };
    for (const Case& c : cases) {
        GR_Display().antialiasSupport = c.support;
        // Set to the opposite of what is expected, so the check fails if the call does not store
        // the switch.
        GR_Display().vsync = !c.storedVsync;
        Window_State().resetCountdown = 0;
        EXPECT_EQ(ResultOf("display_reset", {c.level, c.vsync}), std::nullopt);
        EXPECT_EQ(GR_Display().antialiasLevel, c.storedLevel) << c.level;
        EXPECT_EQ(GR_Display().vsync, c.storedVsync) << c.level;
        EXPECT_EQ(Window_State().resetCountdown, 1);
        // With the reset one step away the present interval is -1 for either vsync setting, which
        // marks the frame as not to be presented.
        EXPECT_EQ(GR_PresentInterval(Window_State().resetCountdown == 1, GR_Display().vsync), -1);
    }
    // Even a countdown under way from a window change becomes 1.
    builtincall::Call("window_set_size", {800, 600});
    // The countdown was already at 1 from the loop, and the size change does not lengthen it.
    EXPECT_EQ(Window_State().resetCountdown, 1);
    // Put back by hand to the full length a window change arms, so that the shortening to 1 can be
    // seen. A single tick then performs the reset.
    Window_State().resetCountdown = kDisplayResetFrames;
    builtincall::Call("display_reset", {0, 1});
    EXPECT_EQ(Window_State().resetCountdown, 1);
    g_displayResets = 0;
    Display_TickResetCountdown();
    EXPECT_EQ(g_displayResets, 1);
    EXPECT_EQ(Window_State().resetCountdown, 0);
}

TEST_F(WindowDisplayBuiltinsTest, TimingMethodAndSleepMargin) {
    EXPECT_EQ(Real("display_get_timing_method", {}), 1);
    struct Step {
        double set, got;
    };
    // The steps build on one another: 2 and -1 are no known methods and leave the last one in
    // force, so 2 reads back as 0 after method 0 and as 1 after method 1.
    const Step steps[] = {{0, 0}, {2, 0}, {-1, 0}, {1, 1}, {2, 1}, {0, 0}};
    for (const Step& s : steps) {
        builtincall::Call("display_set_timing_method", {s.set});
        EXPECT_EQ(Real("display_get_timing_method", {}), s.got) << s.set;
        // Method 0 is the one that paces by sleeping.
        EXPECT_EQ(FramePacer_SleepPacing(), s.got == 0) << s.set;
    }

    EXPECT_EQ(Real("display_get_sleep_margin", {}), 10);
    // One call must reach three places: the built-in's answer, the settings and the margin the
    // timing code uses. A margin of 0 is accepted as a real value.
    for (double margin : {3.0, 0.0, 25.0}) {
        builtincall::Call("display_set_sleep_margin", {margin});
        EXPECT_EQ(Real("display_get_sleep_margin", {}), margin);
        EXPECT_EQ(g_Settings.sleepMargin, margin);
        EXPECT_EQ(Timing_SleepMargin(), margin);
    }
}

TEST_F(WindowDisplayBuiltinsTest, VisibleRectsGiveEightRealsPerDisplay) {
    // The result grows with the number of displays, so the length check uses the count from SDL,
    // while the values are checked on the first display alone.
    const int displays = SDL_GetNumVideoDisplays();
    ASSERT_GE(displays, 1);
    SDL_Rect first;
    ASSERT_EQ(SDL_GetDisplayBounds(0, &first), 0);
    const double right = first.x + first.w, bottom = first.y + first.h;
    struct Case {
        double x1, y1, x2, y2;
        std::vector<double> part; // on the first display
    };
    // The rectangle is cut to the display: a corner at -50 moves to the display's left edge, and
    // one 100 past the right edge moves back to it. Without any overlap the four values are 0, and
    // sharing just an edge is no overlap.
    const Case cases[] = {
        {10, 20, 30, 40, {10, 20, 30, 40}},
        {-50, -60, 30, 40, {static_cast<double>(first.x), static_cast<double>(first.y), 30, 40}},
        {right - 10, bottom - 10, right + 100, bottom + 100, {right - 10, bottom - 10, right, bottom}},
        {-100000, -100000, -99000, -99000, {0, 0, 0, 0}}, // on no display
        {right, 0, right + 5, 5, {0, 0, 0, 0}},            // only touching
    };
    for (const Case& c : cases) {
        const std::vector<double> got =
            builtincall::RealsOf(builtincall::Call("window_get_visible_rects", {c.x1, c.y1, c.x2, c.y2}));
        // This has to stop the test on a wrong length, because the ranges below read the first
        // eight values.
        ASSERT_EQ(got.size(), static_cast<size_t>(displays) * 8) << c.x1;
        EXPECT_EQ(std::vector<double>(got.begin(), got.begin() + 4), c.part) << c.x1 << "," << c.y1;
        // The second four values are the display's own edges and do not depend on the rectangle
        // asked for. The extra parentheses keep the commas in the braces from splitting the
        // macro's arguments.
        EXPECT_EQ(std::vector<double>(got.begin() + 4, got.begin() + 8),
                  (std::vector<double>{static_cast<double>(first.x), static_cast<double>(first.y), right, bottom}));
    }
}

TEST_F(WindowDisplayBuiltinsTest, MousePositions) {
    g_WindowSources.mouseX[0] = 17;
    g_WindowSources.mouseY[0] = 29;
    // The second device gets a different x, so reading the wrong device would show.
    g_WindowSources.mouseX[1] = 99;
    EXPECT_EQ(Real("window_mouse_get_x", {}), 17);
    EXPECT_EQ(Real("window_mouse_get_y", {}), 29);
    // Without a room the device's position is the room position.
    EXPECT_EQ(Real("window_views_mouse_get_x", {}), 17);
    EXPECT_EQ(Real("window_views_mouse_get_y", {}), 29);

    // Without the focus neither cursor moves.
    ASSERT_FALSE(Window_HasFocus());
    // The starting position is read first, and the target lies 40 away from it in both directions,
    // so a cursor that did move could not go unnoticed.
    const double x = Real("display_mouse_get_x", {}), y = Real("display_mouse_get_y", {});
    builtincall::Call("display_mouse_set", {x + 40, y + 40});
    builtincall::Call("window_mouse_set", {5, 5});
    EXPECT_EQ(Real("display_mouse_get_x", {}), x);
    EXPECT_EQ(Real("display_mouse_get_y", {}), y);
}

// The arguments must be read before anything is changed: after both errors no countdown is armed
// and the window is still not in full screen.
TEST_F(WindowDisplayBuiltinsTest, WrongArgumentsRaiseTheReadersErrors) {
    EXPECT_NE(builtincall::ErrorOfArgs("window_set_size", {Arg("wide"), Arg(480)}), "<no error>");
    EXPECT_NE(builtincall::ErrorOfArgs("window_set_fullscreen", {Arg("yes")}), "<no error>");
    EXPECT_EQ(Window_State().resetCountdown, 0);
    EXPECT_EQ(Real("window_get_fullscreen", {}), 0);
}

} // namespace
