// Controller mappings: which raw button, axis or hat of a controller model plays which role of a
// standard gamepad, in the mapping-string format of SDL's controller database, one mapping a line:
//
//   GUID,name,role:value,role:value,...
//
// The GUID and the name must each be followed by a comma. Every further field is role ":" value; a
// field without ":" ends the line's fields. The role "platform" takes "Windows", "Mac OS X", "Linux"
// and "Android" in any case (0, 1, 6, 4; anything else 0; a line without it is 0). Other roles are the
// 21 of the role table (any case); unknown roles and empty values are ignored, a role given twice
// keeps the last value. A value is an optional "+" or "-" (positive or negative half) and then "a" and
// the axis number (a "~" right after a one-digit number marks it inverted), "b" and the button number,
// or "h", the one-digit hat number, "." and the hat mask. In a text of several lines, lines end at CR
// or LF and a line that starts with "#" is a comment.
//
// The mapping database holds the mappings found by GUID; the one added last is found first. It is
// filled at start-up from the built-in lines (two controllers of their own, then the lines of SDL's
// controller database, which also holds SDL_GAMECONTROLLERCONFIG), then "gamecontrollerdb.txt", and
// later by gamepad_add_hardware_mapping_from_file. Only mappings of platform 0 are ever found by GUID:
// the GUIDs of this engine's joysticks have the form of engine/input/gamepad_dinput.h.
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Entry kinds.
inline constexpr int32_t kMappingNone = 0;
inline constexpr int32_t kMappingAxis = 1;
inline constexpr int32_t kMappingButton = 2;
inline constexpr int32_t kMappingHat = 3;
// Entry flags.
inline constexpr int32_t kMappingPositiveHalf = 1;
inline constexpr int32_t kMappingNegativeHalf = 2;
inline constexpr int32_t kMappingInverted = 4;

// The role table, in entry order.
enum GamepadRole : int32_t {
    kRoleA, kRoleB, kRoleX, kRoleY, kRoleLeftShoulder, kRoleRightShoulder, kRoleLeftTrigger,
    kRoleRightTrigger, kRoleGuide, kRoleStart, kRoleLeftStick, kRoleRightStick, kRoleDpUp, kRoleDpDown,
    kRoleDpLeft, kRoleDpRight, kRoleLeftX, kRoleLeftY, kRoleRightX, kRoleRightY, kRoleBack,
    kGamepadRoleCount
};
extern const char* const kGamepadRoleNames[kGamepadRoleCount];

// Platform numbers.
inline constexpr int32_t kMappingPlatformWindows = 0;
inline constexpr int32_t kMappingPlatformMac = 1;
inline constexpr int32_t kMappingPlatformAndroid = 4;
inline constexpr int32_t kMappingPlatformLinux = 6;

struct GamepadMappingEntry {
    int32_t kind = kMappingNone;
    int32_t index = -1;
    int32_t mask = -1;
    int32_t flags = 0;

    // Reads a value of `length` bytes; a value that is not an axis, button or hat is reported and
    // leaves the entry as it was. Numbers past the 32-bit range are held at its ends.
    void Parse(const char* value, size_t length);
};

struct GamepadMapping {
    GamepadMapping* next = nullptr;
    std::string guid;
    std::string name;
    int32_t platform = kMappingPlatformWindows;
    bool inDatabase = false;
    GamepadMappingEntry entries[kGamepadRoleCount];

    // GUID, name, "platform:" and the platform's name, then every entry that is set in role order,
    // each field followed by a comma; no "+", "-" or "~" marks.
    std::string ToString() const;
};

// The built-in lines of the controllers of our own (the rest come from SDL's database).
extern const char kGamepadBuiltinMappings[];

// Parses a text of several lines into the database; the number of mappings added. A line without
// two commas is reported with "Unable to parse mapping string - %s\n" and skipped.
int32_t GamepadMapping_AddFromText(const char* text, size_t length);
// Reads the named file from the save area, else from the program's folder, into the database; 0
// when it is in neither.
int32_t GamepadMapping_AddFromFile(const char* name);
// Parses one line into a mapping that is not in the database (the caller deletes it); null when it
// has no two commas.
GamepadMapping* GamepadMapping_FromString(const char* text);
// The database's first mapping of platform 0 whose GUID (any case) is the 16 bytes' text.
GamepadMapping* GamepadMapping_FindByGuid(const uint8_t guid[16]);
// 32 lower-case hex digits.
std::string GamepadMapping_GuidText(const uint8_t guid[16]);
// The database from its head (the one added last).
const GamepadMapping* GamepadMapping_Head();
// Empties the database (slots must not hold database mappings then).
void GamepadMapping_FreeAll();
