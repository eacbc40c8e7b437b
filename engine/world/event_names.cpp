/*
 * Turns the numbers of events, mouse actions and keys into the English names that error reports
 * print. Event_GetDisplayName picks the wording by event type and gets the subtype's part from the
 * table lookups or from Key_GetDisplayName. Numbers without a name give a placeholder, not null.
 * Results are either constant text or one of two static buffers that a later call may overwrite,
 * so a caller has to use or copy a name before asking for another, and the functions must not run
 * on two threads at once.
 */
#include "engine/world/event_names.h"

#include <cstdio>

#include "engine/world/object_names.h"

namespace {

constexpr const char* kUnknown = "<unknown>";

// Two buffers are needed because a key name is an input when the event name is formatted, and
// snprintf must not read from the buffer it writes.
char g_eventName[512];
char g_keyName[64];

// Looks `number` up in a table that starts at `first`; gaps hold null.
template <int N> const char* Lookup(const char* const (&table)[N], int first, int number) {
    // The lower bound is tested first, so the subtraction can neither go below zero nor overflow.
    // With first 60, number 68 reads entry 8, "Networking"; 64 meets a gap and 76 lies past the 16
    // entries, so both give the placeholder.
    if (number < first || number - first >= N) return kUnknown;
    const char* name = table[number - first];
    return name ? name : kUnknown;
}

// clang-format off
// Mouse event numbers 0 to 61.
constexpr const char* kMouseNames[] = {
    "Left Button",          "Right Button",         "Middle Button",        "No Button",            // 0-3
    "Left Pressed",         "Right Pressed",        "Middle Pressed",                               // 4-6
    "Left Released",        "Right Released",       "Middle Released",                              // 7-9
    "Mouse Enter",          "Mouse Leave",                                                          // 10-11
    nullptr,                nullptr,                nullptr,                nullptr,                // 12-15
    "Joystick 1 Left",      "Joystick 1 Right",     "Joystick 1 Up",        "Joystick 1 Down",      // 16-19
    nullptr,                                                                                        // 20
    "Joystick 1 Button 1",  "Joystick 1 Button 2",  "Joystick 1 Button 3",  "Joystick 1 Button 4", // 21-24
    "Joystick 1 Button 5",  "Joystick 1 Button 6",  "Joystick 1 Button 7",  "Joystick 1 Button 8", // 25-28
    nullptr,                nullptr,                                                                // 29-30
    "Joystick 2 Left",      "Joystick 2 Right",     "Joystick 2 Up",        "Joystick 2 Down",      // 31-34
    nullptr,                                                                                        // 35
    "Joystick 2 Button 1",  "Joystick 2 Button 2",  "Joystick 2 Button 3",  "Joystick 2 Button 4", // 36-39
    "Joystick 2 Button 5",  "Joystick 2 Button 6",  "Joystick 2 Button 7",  "Joystick 2 Button 8", // 40-43
    nullptr,                nullptr,                nullptr,                                        // 44-46
    nullptr,                nullptr,                nullptr,                                        // 47-49
    "Glob Left Button",     "Glob Right Button",    "Glob Middle Button",                           // 50-52
    "Glob Left Pressed",    "Glob Right Pressed",   "Glob Middle Pressed",                          // 53-55
    "Glob Left Released",   "Glob Right Released",  "Glob Middle Released",                         // 56-58
    nullptr,                                                                                        // 59
    "Mouse Wheel Up",       "Mouse Wheel Down",                                                     // 60-61
};
// A row lost or added would shift the names after it; the count catches that at compile time,
// though not two names swapped.
static_assert(sizeof(kMouseNames) / sizeof(kMouseNames[0]) == 62);

// Other event numbers 0 to 58.
constexpr const char* kOtherNames[] = {
    "Outside Room",      "Intersect Boundary", "Game Start",        "Game End",          // 0-3
    "Room Start",        "Room End",           "No More Lives",     "Animation End",     // 4-7
    "End Of Path",       "No More Health",                                               // 8-9
    "User Defined 0",    "User Defined 1",     "User Defined 2",    "User Defined 3",    // 10-13
    "User Defined 4",    "User Defined 5",     "User Defined 6",    "User Defined 7",    // 14-17
    "User Defined 8",    "User Defined 9",     "User Defined 10",   "User Defined 11",   // 18-21
    "User Defined 12",   "User Defined 13",    "User Defined 14",   "User Defined 15",   // 22-25
    nullptr,             nullptr,              nullptr,             nullptr,             // 26-29
    "Close Button",                                                                      // 30
    nullptr,             nullptr,              nullptr,             nullptr,             // 31-34
    nullptr,             nullptr,              nullptr,             nullptr,             // 35-38
    nullptr,                                                                             // 39
    "Outside View 0",    "Outside View 1",     "Outside View 2",    "Outside View 3",    // 40-43
    "Outside View 4",    "Outside View 5",     "Outside View 6",    "Outside View 7",    // 44-47
    nullptr,             nullptr,                                                        // 48-49
    "Boundary View 0",   "Boundary View 1",    "Boundary View 2",   "Boundary View 3",   // 50-53
    "Boundary View 4",   "Boundary View 5",    "Boundary View 6",   "Boundary View 7",   // 54-57
    "Animation Update",                                                                  // 58
};
static_assert(sizeof(kOtherNames) / sizeof(kOtherNames[0]) == 59);

// Asynchronous event numbers 60 to 75.
constexpr int kFirstAsyncEvent = 60;
// Entry 0 belongs to number 60, so the position in the table is the event number minus
// kFirstAsyncEvent.
constexpr const char* kAsyncNames[] = {
    "Image Loaded", "Sound Loaded", "HTTP",      "Dialog",          // 60-63
    nullptr,        nullptr,                                        // 64-65
    "IAP",          "Cloud",        "Networking", "Steam",          // 66-69
    "Social",       "Push",         "Save-Load", "Audio Recording", // 70-73
    "Audio Playback", "System Event",                               // 74-75
};
static_assert(sizeof(kAsyncNames) / sizeof(kAsyncNames[0]) == 16);
// clang-format on

// clang-format off
const char* NamedKey(int code) {
    // Holds the keys with fixed names; digits, letters, keypad digits and function keys have been
    // dealt with by Key_GetDisplayName before it comes here. A code without a case, such as 108
    // between the keypad signs, gives the placeholder.
    switch (code) {
    case 0: return "<no key>";
    case 1: return "<any key>";
    case 8: return "<Backspace>";
    case 9: return "<Tab>";
    case 13: return "<Enter>";
    case 16: return "<Shift>";
    case 17: return "<Ctrl>";
    case 18: return "<Alt>";
    case 27: return "<Escape>";
    case 32: return "<Space>";
    case 33: return "<Page Up>";
    case 34: return "<Page Down>";
    case 35: return "<End>";
    case 36: return "<Home>";
    case 37: return "<Left>";
    case 38: return "<Up>";
    case 39: return "<Right>";
    case 40: return "<Down>";
    case 45: return "<Insert>";
    case 46: return "<Delete>";
    case 106: return "Keypad *";
    case 107: return "Keypad +";
    case 109: return "Keypad -";
    case 110: return "Keypad .";
    case 111: return "Keypad /";
    default: return kUnknown;
    }
}
// clang-format on

const char* FormatKeyEvent(const char* prefix, int code) {
    // The key name already ends in "key" for letters and digits, so code 65 with the keyboard
    // prefix reads "Keyboard Event for A-key Key". Text longer than the buffer is cut by snprintf.
    std::snprintf(g_eventName, sizeof g_eventName, "%s%s%s", prefix, Key_GetDisplayName(code), " Key");
    return g_eventName;
}

} // namespace

const char* MouseEvent_GetDisplayName(int number) {
    return Lookup(kMouseNames, 0, number);
}

const char* OtherEvent_GetDisplayName(int number) {
    return Lookup(kOtherNames, 0, number);
}

const char* AsyncEvent_GetDisplayName(int number) {
    return Lookup(kAsyncNames, kFirstAsyncEvent, number);
}

const char* Key_GetDisplayName(int code) {
    // These codes equal the ASCII codes of the digits and capital letters, so the code itself is
    // printed as the character: 48 gives "0-key" and 90 gives "Z-key".
    if ((code >= 48 && code <= 57) || (code >= 65 && code <= 90)) {
        std::snprintf(g_keyName, sizeof g_keyName, "%c-key", static_cast<char>(code));
        return g_keyName;
    }
    // 96 gives "Keypad-0" and 105 gives "Keypad-9".
    if (code >= 96 && code <= 105) {
        std::snprintf(g_keyName, sizeof g_keyName, "Keypad-%d", code - 96);
        return g_keyName;
    }
    // Subtracting 111 makes the count start at 1: 112 is F1 and 123 is F12.
    if (code >= 112 && code <= 123) {
        std::snprintf(g_keyName, sizeof g_keyName, "F%d", code - 111);
        return g_keyName;
    }
    return NamedKey(code);
}

const char* Event_GetDisplayName(int type, int subtype) {
    switch (type) {
    case 0:
        return "Create Event";
    case 1:
        return "Destroy Event";
    case 2:
        std::snprintf(g_eventName, sizeof g_eventName, "Alarm Event for alarm %d", subtype);
        return g_eventName;
    case 3:
        // The number follows the word directly and a space comes first, so subtype 1 reads " Step
        // Event1".
        std::snprintf(g_eventName, sizeof g_eventName, " Step Event%d", subtype);
        return g_eventName;
    case 4:
        // A collision event reads like a step event, followed by the other object's name.
        std::snprintf(g_eventName, sizeof g_eventName, " Step Event%s", Object_GetName(subtype));
        return g_eventName;
    case 5:
        return FormatKeyEvent("Keyboard Event for ", subtype);
    // Subtype 60 reads "Mouse Event for Mouse Wheel Up"; a gap in the table, such as 12, ends in
    // the placeholder instead.
    case 6:
        std::snprintf(g_eventName, sizeof g_eventName, "%s%s", "Mouse Event for ",
                      MouseEvent_GetDisplayName(subtype));
        return g_eventName;
    case 7:
        // Type 7 covers two families split at 60: 58 reads "Other Event: Animation Update" and 62
        // reads "Async Event: HTTP", while 59 falls on the lower side just past the end of its
        // table and ends in the placeholder.
        if (subtype < kFirstAsyncEvent) {
            std::snprintf(g_eventName, sizeof g_eventName, "%s%s",
                          "Other Event: ", OtherEvent_GetDisplayName(subtype));
        } else {
            std::snprintf(g_eventName, sizeof g_eventName, "Async Event: %s",
                          AsyncEvent_GetDisplayName(subtype));
        }
        return g_eventName;
    case 8:
        return "Draw Event";
    case 9:
        return FormatKeyEvent("Key Press Event for ", subtype);
    case 10:
        return FormatKeyEvent("Key Release Event for ", subtype);
    case 14:
        return "PreCreate Event";
    // Types without a case, such as 11 to 13, come here, so a caller gets text for any number.
    default:
        return "<Unknown Event>";
    }
}
