/*
 * Checks two lookups against tables: a scancode to its virtual-key code, and a key with its
 * Control and Alt state to the control character it types. Rows are independent of each other, and
 * a failure prints the row's inputs, so a new case needs only a new row.
 */
#include "engine/platform/key_codes.h"

#include <SDL.h>
#include <gtest/gtest.h>

namespace {

TEST(KeyCodesTest, ScancodesGiveVirtualKeys) {
    // Both Shift keys share one code, while Control and Alt keep a code for each side. The last
    // rows expect 0 for scancodes without a code, SDL_NUM_SCANCODES among them, which is one past
    // the valid range.
    const int cases[][2] = {
        {SDL_SCANCODE_A, 'A'},          {SDL_SCANCODE_Z, 'Z'},         {SDL_SCANCODE_1, '1'},
        {SDL_SCANCODE_9, '9'},          {SDL_SCANCODE_0, '0'},         {SDL_SCANCODE_F1, 0x70},
        {SDL_SCANCODE_F12, 0x7B},       {SDL_SCANCODE_F13, 0x7C},      {SDL_SCANCODE_F24, 0x87},
        {SDL_SCANCODE_KP_0, 0x60},      {SDL_SCANCODE_KP_1, 0x61},     {SDL_SCANCODE_KP_9, 0x69},
        {SDL_SCANCODE_KP_PERIOD, 0x6E}, {SDL_SCANCODE_KP_ENTER, 0x0D}, {SDL_SCANCODE_LEFT, 0x25},
        {SDL_SCANCODE_UP, 0x26},        {SDL_SCANCODE_RIGHT, 0x27},    {SDL_SCANCODE_DOWN, 0x28},
        {SDL_SCANCODE_SPACE, 0x20},     {SDL_SCANCODE_DELETE, 0x2E},   {SDL_SCANCODE_GRAVE, 0xC0},
        {SDL_SCANCODE_SEMICOLON, 0xBA}, {SDL_SCANCODE_MINUS, 0xBD},    {SDL_SCANCODE_LSHIFT, kVkShift},
        {SDL_SCANCODE_RSHIFT, kVkShift}, {SDL_SCANCODE_LCTRL, kVkLControl}, {SDL_SCANCODE_RCTRL, kVkRControl},
        {SDL_SCANCODE_LALT, kVkLMenu},  {SDL_SCANCODE_RALT, kVkRMenu}, {SDL_SCANCODE_LGUI, 0x5B},
        {SDL_SCANCODE_UNKNOWN, 0},      {SDL_SCANCODE_MUTE, 0},        {SDL_NUM_SCANCODES, 0},
    };
    for (const auto& c : cases) EXPECT_EQ(Key_VirtualKey(c[0]), c[1]) << SDL_GetScancodeName(SDL_Scancode(c[0]));
}

TEST(KeyCodesTest, ControlCharacters) {
    struct Case {
        int key;
        bool control, alt;
        int character;
    };
    // With Control a letter gives its place in the alphabet, 'A' 1 and 'Z' 26; Alt as well turns
    // that into 0, which means no character.
    const Case cases[] = {
        {kVkBack, false, false, 8},    {kVkTab, false, false, 9},  {kVkReturn, false, false, 13},
        {kVkEscape, false, false, 27}, {kVkReturn, true, false, 13}, {'A', true, false, 1},
        {'Z', true, false, 26},        {'A', false, false, 0},     {'A', true, true, 0},
        {kVkReturn, false, true, 0},   {'5', true, false, 0},      {0x70, false, false, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Key_ControlCharacter(c.key, c.control, c.alt), c.character) << c.key << c.control << c.alt;
    }
}

} // namespace
