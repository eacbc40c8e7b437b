/*
 * Checks the exact display text that the name functions return for event, key, mouse, other and
 * async numbers. Tables of inputs and expected strings are run through each function, with rows
 * placed at both ends of a run of names, in the gaps and far outside, where the fallback text must
 * come back. The event function puts a prefix chosen by type in front of the subtype's text, so
 * its table repeats a few entries of the others. One test looks at how long a returned pointer
 * keeps its text.
 */
#include "engine/world/event_names.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace {

struct NumberCase {
    int number;
    const char* expected;
};

// The meaning of the subtype depends on the type: an alarm number for type 2, a key code for 5, 9
// and 10, a mouse event number for 6. Types 0 and 8 ignore it, as the rows with subtypes 99 and 64
// show.
struct EventCase {
    int type;
    int subtype;
    const char* expected;
};

// Type 7 is split by subtype: 59 and -1 still get the "Other Event" prefix, while 60 and up get
// "Async Event", even for an unnamed number such as 64. Alarm and step numbers are printed
// unchecked, so -1 and INT_MIN appear as they are. The space that starts the step texts is part of
// the result.
TEST(EventDisplayName, EveryType) {
    const EventCase cases[] = {
        {0, 0, "Create Event"},
        {0, 99, "Create Event"},
        {1, 0, "Destroy Event"},
        {2, 0, "Alarm Event for alarm 0"},
        {2, 11, "Alarm Event for alarm 11"},
        {2, -1, "Alarm Event for alarm -1"},
        {3, 0, " Step Event0"},
        {3, 2, " Step Event2"},
        {3, INT_MIN, " Step Event-2147483648"},
        {4, 0, " Step Event<undefined>"}, // no object resources loaded
        {4, -1, " Step Event<undefined>"},
        {5, 65, "Keyboard Event for A-key Key"},
        {5, 13, "Keyboard Event for <Enter> Key"},
        {5, 200, "Keyboard Event for <unknown> Key"},
        {6, 0, "Mouse Event for Left Button"},
        {6, 12, "Mouse Event for <unknown>"},
        {6, 61, "Mouse Event for Mouse Wheel Down"},
        {7, 4, "Other Event: Room Start"},
        {7, 12, "Other Event: User Defined 2"},
        {7, 59, "Other Event: <unknown>"},
        {7, -1, "Other Event: <unknown>"},
        {7, 60, "Async Event: Image Loaded"},
        {7, 62, "Async Event: HTTP"},
        {7, 64, "Async Event: <unknown>"},
        {7, 65, "Async Event: <unknown>"},
        {7, 76, "Async Event: <unknown>"},
        {8, 0, "Draw Event"},
        {8, 64, "Draw Event"},
        {9, 112, "Key Press Event for F1 Key"},
        {9, 32, "Key Press Event for <Space> Key"},
        {10, 48, "Key Release Event for 0-key Key"},
        {10, 96, "Key Release Event for Keypad-0 Key"},
        {11, 0, "<Unknown Event>"},
        {12, 0, "<Unknown Event>"},
        {13, 0, "<Unknown Event>"},
        {14, 0, "PreCreate Event"},
        {15, 0, "<Unknown Event>"},
        {-1, 0, "<Unknown Event>"},
        {-3, 0, "<Unknown Event>"},
        {INT_MAX, 0, "<Unknown Event>"},
    };
    // Each result is compared before the next call is made, because a formatted text lasts only
    // until then.
    for (const EventCase& c : cases) {
        EXPECT_STREQ(Event_GetDisplayName(c.type, c.subtype), c.expected)
            << "type " << c.type << " subtype " << c.subtype;
    }
}

TEST(EventDisplayName, FormattedResultLastsUntilNextCall) {
    // Key names live in a buffer of their own, so a key event keeps its text across key look-ups.
    const char* event = Event_GetDisplayName(5, 66);
    // Takes the characters now; a second pointer to the same memory would compare equal even after
    // an overwrite.
    const std::string copy = event;
    // Key 67 is formatted just like the 66 inside the event text, so storage shared by the two
    // would show up here as a changed event.
    EXPECT_STREQ(Key_GetDisplayName(67), "C-key");
    EXPECT_STREQ(MouseEvent_GetDisplayName(1), "Right Button");
    EXPECT_EQ(std::string(event), copy);
    EXPECT_EQ(copy, "Keyboard Event for B-key Key");
}

// Rows sit on both sides of the run edges, such as 47/48, 57/58, 64/65 and 90/91, and 108 is a
// hole inside the keypad run. The last row is 321: cut down to one byte it would become 65 and
// wrongly give "A-key".
TEST(KeyDisplayName, NamedKeysAndRangeBoundaries) {
    const NumberCase cases[] = {
        {0, "<no key>"},
        {1, "<any key>"},
        {2, "<unknown>"},
        {8, "<Backspace>"},
        {9, "<Tab>"},
        {10, "<unknown>"},
        {13, "<Enter>"},
        {16, "<Shift>"},
        {17, "<Ctrl>"},
        {18, "<Alt>"},
        {19, "<unknown>"},
        {27, "<Escape>"},
        {32, "<Space>"},
        {33, "<Page Up>"},
        {34, "<Page Down>"},
        {35, "<End>"},
        {36, "<Home>"},
        {37, "<Left>"},
        {38, "<Up>"},
        {39, "<Right>"},
        {40, "<Down>"},
        {41, "<unknown>"},
        {45, "<Insert>"},
        {46, "<Delete>"},
        {47, "<unknown>"},
        {48, "0-key"},
        {57, "9-key"},
        {58, "<unknown>"},
        {64, "<unknown>"},
        {65, "A-key"},
        {77, "M-key"},
        {90, "Z-key"},
        {91, "<unknown>"},
        {95, "<unknown>"},
        {96, "Keypad-0"},
        {105, "Keypad-9"},
        {106, "Keypad *"},
        {107, "Keypad +"},
        {108, "<unknown>"},
        {109, "Keypad -"},
        {110, "Keypad ."},
        {111, "Keypad /"},
        {112, "F1"},
        {123, "F12"},
        {124, "<unknown>"},
        {255, "<unknown>"},
        {-1, "<unknown>"},
        {INT_MIN, "<unknown>"},
        {65 + 256, "<unknown>"},
    };
    for (const NumberCase& c : cases)
        EXPECT_STREQ(Key_GetDisplayName(c.number), c.expected) << "key " << c.number;
}

// The second joystick repeats the first one 15 higher: Left is 16 and 31, Button 1 is 21 and 36,
// Button 8 is 28 and 43. Both leave a gap between directions and buttons, at 20 and 35. "No
// Button" at 3 is a real name, not the fallback.
TEST(MouseEventDisplayName, TableAndGaps) {
    const NumberCase cases[] = {
        {-1, "<unknown>"},
        {0, "Left Button"},
        {3, "No Button"},
        {9, "Middle Released"},
        {10, "Mouse Enter"},
        {11, "Mouse Leave"},
        {12, "<unknown>"},
        {15, "<unknown>"},
        {16, "Joystick 1 Left"},
        {19, "Joystick 1 Down"},
        {20, "<unknown>"},
        {21, "Joystick 1 Button 1"},
        {28, "Joystick 1 Button 8"},
        {29, "<unknown>"},
        {30, "<unknown>"},
        {31, "Joystick 2 Left"},
        {34, "Joystick 2 Down"},
        {35, "<unknown>"},
        {36, "Joystick 2 Button 1"},
        {43, "Joystick 2 Button 8"},
        {44, "<unknown>"},
        {49, "<unknown>"},
        {50, "Glob Left Button"},
        {54, "Glob Right Pressed"},
        {58, "Glob Middle Released"},
        {59, "<unknown>"},
        {60, "Mouse Wheel Up"},
        {61, "Mouse Wheel Down"},
        {62, "<unknown>"},
        {INT_MAX, "<unknown>"},
    };
    for (const NumberCase& c : cases) {
        EXPECT_STREQ(MouseEvent_GetDisplayName(c.number), c.expected) << "mouse " << c.number;
    }
}

// Number 60 is unknown here although type 7 names it in the event test: async names come from
// their own function. View numbers are added to a base, so 47 is 40 + 7 and 57 is 50 + 7.
TEST(OtherEventDisplayName, TableAndGaps) {
    const NumberCase cases[] = {
        {-1, "<unknown>"},       {0, "Outside Room"},      {1, "Intersect Boundary"}, {2, "Game Start"},
        {3, "Game End"},         {5, "Room End"},          {6, "No More Lives"},      {7, "Animation End"},
        {8, "End Of Path"},      {9, "No More Health"},    {10, "User Defined 0"},    {25, "User Defined 15"},
        {26, "<unknown>"},       {27, "<unknown>"},        {28, "<unknown>"},         {29, "<unknown>"},
        {30, "Close Button"},    {31, "<unknown>"},        {39, "<unknown>"},         {40, "Outside View 0"},
        {47, "Outside View 7"},  {48, "<unknown>"},        {49, "<unknown>"},         {50, "Boundary View 0"},
        {57, "Boundary View 7"}, {58, "Animation Update"}, {59, "<unknown>"},         {60, "<unknown>"},
        {INT_MIN, "<unknown>"},
    };
    for (const NumberCase& c : cases) {
        EXPECT_STREQ(OtherEvent_GetDisplayName(c.number), c.expected) << "other " << c.number;
    }
    // Every user event in between carries its own number.
    for (int i = 0; i < 16; ++i) {
        // For i = 7 the number 17 must give "User Defined 7".
        EXPECT_EQ(std::string(OtherEvent_GetDisplayName(10 + i)), "User Defined " + std::to_string(i));
    }
}

// The function takes the whole subtype, not an offset from 60: 60 is the first name, while 0 and
// -60 are unknown. 64 and 65 are a gap inside the run, and 76 is one past its end.
TEST(AsyncEventDisplayName, TableAndGaps) {
    const NumberCase cases[] = {
        {0, "<unknown>"},        {59, "<unknown>"},      {60, "Image Loaded"},
        {61, "Sound Loaded"},    {62, "HTTP"},           {63, "Dialog"},
        {64, "<unknown>"},       {65, "<unknown>"},      {66, "IAP"},
        {67, "Cloud"},           {68, "Networking"},     {69, "Steam"},
        {70, "Social"},          {71, "Push"},           {72, "Save-Load"},
        {73, "Audio Recording"}, {74, "Audio Playback"}, {75, "System Event"},
        {76, "<unknown>"},       {-60, "<unknown>"},
    };
    for (const NumberCase& c : cases) {
        EXPECT_STREQ(AsyncEvent_GetDisplayName(c.number), c.expected) << "async " << c.number;
    }
}

} // namespace
