/*
 * Checks the main window's cursor, colour and caption calls. The cursor mapping and the colour are
 * tested as plain calls without the fixture, while the WindowAppearanceTest cases run on the
 * window that OffscreenWindowTest provides and compare the stored values with what SDL reports for
 * the window itself. The cursor getter gives back the last constant set, even when that constant
 * did not change the cursor slot.
 */
#include "engine/platform/window_appearance.h"

#include <gtest/gtest.h>

#include "tests/platform/offscreen_window.h"

namespace {

TEST(WindowCursorTest, ConstantsSelectTheirStockCursor) {
    // A slot of -1 means the constant is outside the table, and a system value of -1 means the
    // slot has no SDL cursor. Slot 1 is of the second kind: it hides the cursor, which
    // CursorRoundTrip checks on the window.
    struct Case {
        int constant;
        int slot;
        int system;
    };
    const Case cases[] = {
        {0, 0, SDL_SYSTEM_CURSOR_ARROW},       {-2, 0, SDL_SYSTEM_CURSOR_ARROW},
        {-1, 1, -1},                           {-5, 1, -1},
        {-3, 2, SDL_SYSTEM_CURSOR_CROSSHAIR},  {-4, 3, SDL_SYSTEM_CURSOR_IBEAM},
        {-6, 4, SDL_SYSTEM_CURSOR_SIZENESW},   {-7, 5, SDL_SYSTEM_CURSOR_SIZENS},
        {-8, 6, SDL_SYSTEM_CURSOR_SIZENWSE},   {-9, 7, SDL_SYSTEM_CURSOR_SIZEWE},
        {-10, 8, SDL_SYSTEM_CURSOR_ARROW},     {-11, 9, SDL_SYSTEM_CURSOR_WAIT},
        {-12, 10, SDL_SYSTEM_CURSOR_HAND},     {-21, 10, SDL_SYSTEM_CURSOR_HAND},
        {-13, 11, SDL_SYSTEM_CURSOR_NO},       {-18, 11, SDL_SYSTEM_CURSOR_NO},
        {-19, 12, SDL_SYSTEM_CURSOR_WAITARROW}, {-20, 13, SDL_SYSTEM_CURSOR_ARROW},
        {-22, 14, SDL_SYSTEM_CURSOR_SIZEALL},  {5, -1, -1},
        {1, -1, -1},                           {-23, -1, -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Window_CursorSlot(c.constant), c.slot) << c.constant;
        EXPECT_EQ(Window_CursorSlotSystemCursor(c.slot), c.system) << c.constant;
    }
    // The table above names just the two ends of this run; the four constants between them share
    // slot 11 as well.
    for (int constant = -18; constant <= -13; ++constant) EXPECT_EQ(Window_CursorSlot(constant), 11);
    EXPECT_EQ(Window_CursorSlotSystemCursor(15), -1);
    EXPECT_EQ(Window_CursorSlotSystemCursor(16), -1);
}

TEST(WindowColourTest, AlphaIsForcedAndTheGetterGivesTheColour) {
    // The top byte 0x12 is replaced by 0xFF in the stored colour and left out of the colour read
    // back.
    Window_SetColour(0x12345678);
    EXPECT_EQ(Window_GetColour(), 0x345678u);
    EXPECT_EQ(Window_State().colour, 0xFF345678u);
    Window_SetColour(0);
    EXPECT_EQ(Window_State().colour, 0xFF000000u);
}

using WindowAppearanceTest = OffscreenWindowTest;

TEST_F(WindowAppearanceTest, CaptionRoundTrip) {
    const char* texts[] = {"Level 1", "", "caf\xC3\xA9 \xE2\x9C\x93"};
    for (const char* text : texts) {
        Window_SetCaption(text, false);
        EXPECT_STREQ(Window_GetCaption(), text);
        EXPECT_STREQ(SDL_GetWindowTitle(Window_Handle()), text);
    }
    // A caption is set first, so the empty string below can come from the null text alone.
    Window_SetCaption("x", true);
    Window_SetCaption(nullptr, true);
    EXPECT_STREQ(Window_GetCaption(), "");
}

// The caption is compared with the title the window has, not with the last caption stored: a title
// changed behind the caption's back is put right by the next caption, the same text included.
TEST_F(WindowAppearanceTest, CaptionRestoresATitleChangedElsewhere) {
    Window_SetCaption("Score 10", false);
    SDL_SetWindowTitle(Window_Handle(), "changed elsewhere");
    Window_SetCaption("Score 10", false);
    EXPECT_STREQ(SDL_GetWindowTitle(Window_Handle()), "Score 10");
    Window_SetCaption("Score 10", false);
    EXPECT_STREQ(SDL_GetWindowTitle(Window_Handle()), "Score 10");
}

TEST_F(WindowAppearanceTest, CursorRoundTrip) {
    Window_SetCursor(-20);
    EXPECT_EQ(Window_GetCursor(), -20);
    EXPECT_EQ(Window_State().cursorSlot, 13);

    // A value outside the table is only stored.
    Window_SetCursor(5);
    EXPECT_EQ(Window_GetCursor(), 5);
    EXPECT_EQ(Window_State().cursorSlot, 13);

    Window_SetCursor(-1);
    EXPECT_EQ(Window_State().cursorSlot, 1);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_DISABLE);
    Window_SetCursor(-3);
    EXPECT_EQ(Window_State().cursorSlot, 2);
    EXPECT_EQ(SDL_ShowCursor(SDL_QUERY), SDL_ENABLE);

    // With the options hiding the cursor, constants are only stored.
    g_WindowSources.optionShowCursor = false;
    // Slot 2 is left over from -3 above; -22 would otherwise have selected slot 14.
    Window_SetCursor(-22);
    EXPECT_EQ(Window_GetCursor(), -22);
    EXPECT_EQ(Window_State().cursorSlot, 2);
}

} // namespace
