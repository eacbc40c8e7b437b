// The clipboard and window-handle built-ins and the Misc family's registration.
#include "engine/library/window_builtins.h"

#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <utility>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/library/misc_registration.h"
#include "engine/platform/main_window.h"
#include "engine/platform/sdl_video.h"
#include "engine/platform/window_sources.h"
#include "tests/library/builtin_call_support.h"

namespace {

using builtincall::CallValues;
using valuetext::Owned;

// Gives each test a function table holding just the Misc family, and calls the built-ins by name
// with neither self nor other.
class WindowBuiltinsTest : public testing::Test {
  protected:
    void SetUp() override {
        Code_Function_FreeAll();
        Misc_RegisterFunctions();
    }
    void TearDown() override {
        Code_Function_FreeAll();
        // HandleAndDeviceAreStablePointers stores the address of a local variable here, which must
        // not outlast that test.
        g_WindowSources = WindowSources{};
    }

    static Owned SetText(const char* text) {
        Owned arg = valuetext::Str(text);
        return CallValues("clipboard_set_text", {arg.get()});
    }
    static Owned GetText() { return CallValues("clipboard_get_text", {}); }
    // The answer is a real 1 or 0, not a bool, and the helper checks for that kind.
    static double HasText() {
        Owned result = CallValues("clipboard_has_text", {});
        EXPECT_EQ(result.v.Kind(), VALUE_REAL);
        return result.v.real;
    }
};

TEST_F(WindowBuiltinsTest, WindowRunRegistersItsBuiltinsInOrder) {
    Code_Function_FreeAll();
    // Takes index 0, so the window built-ins have to be appended from index 1 on, behind a family
    // that is already there.
    Code_Function_Add("earlier_family", nullptr, 0);
    Misc_RegisterWindowFunctions();
    const std::vector<std::pair<std::string, int32_t>> expected = {
        {"clipboard_get_text", 0}, {"clipboard_has_text", 0}, {"clipboard_set_text", 1},
        {"window_device", 0},      {"window_handle", 0},
    };
    EXPECT_EQ(builtincall::EntriesFrom(1), expected);
}

TEST_F(WindowBuiltinsTest, ClipboardRoundTrip) {
    ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
    SdlVideoScope video;
    if (!video.Ok()) GTEST_SKIP() << "SDL's offscreen video driver is not available: " << SDL_GetError();
    // A driver can start and still have no clipboard, so one write is tried first and the test is
    // skipped if it fails.
    if (SDL_SetClipboardText("probe") != 0) GTEST_SKIP() << "the video driver has no clipboard: " << SDL_GetError();

    // Covers plain ASCII, UTF-8 characters of two, three and four bytes, and a line break.
    const char* texts[] = {"plain", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "two\nlines"};
    for (const char* text : texts) {
        SetText(text);
        EXPECT_EQ(HasText(), 1.0) << text;
        Owned got = GetText();
        ASSERT_EQ(got.v.Kind(), VALUE_STRING);
        const char* gotText = RValue_GetCString(got.get());
        EXPECT_STREQ(gotText ? gotText : "<none>", text);
    }

    // The empty text empties the clipboard; reading it then gives a string without text.
    SetText("");
    EXPECT_EQ(HasText(), 0.0);
    Owned empty = GetText();
    EXPECT_EQ(empty.v.Kind(), VALUE_STRING);
    // The kind is string but the C text is null, so readers have to test the pointer before using
    // it.
    EXPECT_EQ(RValue_GetCString(empty.get()), nullptr);
}

TEST_F(WindowBuiltinsTest, WithoutVideoTheClipboardStaysInTheProcess) {
    // With video running, the calls below would not exercise the path this test is about, so it
    // stops here.
    ASSERT_EQ(SDL_WasInit(SDL_INIT_VIDEO), 0u);
    SetText("kept");
    EXPECT_EQ(HasText(), 1.0);
    Owned got = GetText();
    const char* gotText = RValue_GetCString(got.get());
    EXPECT_STREQ(gotText ? gotText : "<none>", "kept");
    SetText("");
    EXPECT_EQ(HasText(), 0.0);
    // The temporary Owned lives until the end of the statement, so the pointer stays valid for the
    // comparison.
    EXPECT_EQ(RValue_GetCString(GetText().get()), nullptr);
}

TEST_F(WindowBuiltinsTest, HandleAndDeviceAreStablePointers) {
    // Only the address is compared, so a plain int can stand for the device.
    int device = 0;
    g_WindowSources.graphicsDevice = &device;
    // The second round shows that repeated calls give the same pointers.
    for (int i = 0; i < 2; ++i) {
        Owned handle = CallValues("window_handle", {});
        EXPECT_EQ(handle.v.Kind(), VALUE_PTR);
        EXPECT_EQ(handle.v.ptr, static_cast<void*>(Window_Handle()));
        Owned got = CallValues("window_device", {});
        EXPECT_EQ(got.v.Kind(), VALUE_PTR);
        EXPECT_EQ(got.v.ptr, static_cast<void*>(&device));
    }
}

} // namespace
