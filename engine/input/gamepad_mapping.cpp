/*
 * Turns lines of controller mapping text into mapping objects and keeps them in a linked list that
 * is searched by GUID. Text from memory, a file or the built-in lines goes line by line through
 * one parser, which splits fields at commas and hands the values to the entry parser. New mappings
 * go to the head of the list, so a later one hides an earlier one with the same GUID. The list
 * owns its mappings until it is emptied; a mapping parsed on its own belongs to the caller.
 */
#include "engine/input/gamepad_mapping.h"

#include <climits>
#include <cstdio>
#include <string_view>

#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/storage/save_area.h"

// The order must match GamepadRole, because a name's position here is used directly as the index
// into a mapping's entries. The compiler checks the count but not the order.
const char* const kGamepadRoleNames[kGamepadRoleCount] = {
    "a",     "b",         "x",          "y",         "leftshoulder", "rightshoulder", "lefttrigger",
    "righttrigger", "guide", "start",   "leftstick", "rightstick",   "dpup",          "dpdown",
    "dpleft", "dpright",  "leftx",      "lefty",     "rightx",       "righty",        "back",
};

// Adjacent literals join into one text, so the "\n" at the end of each mapping is what separates
// it from the next. The first line is a comment that the parser skips.
const char kGamepadBuiltinMappings[] =
    "# Windows - DINPUT\n"
    "8f0e1200000000000000504944564944,Acme,platform:Windows,x:b2,a:b0,b:b1,y:b3,back:b8,start:b9,dpleft:h0.8,"
    "dpdown:h0.4,dpright:h0.2,dpup:h0.1,leftshoulder:b4,lefttrigger:b5,rightshoulder:b6,righttrigger:b7,"
    "leftstick:b10,rightstick:b11,leftx:a0,lefty:a1,rightx:a3,righty:a2,\n"
    "4c05c405000000000000504944564944,Sony DualShock 4,a:b1,b:b2,y:b3,x:b0,start:b9,guide:b12,back:b13,"
    "leftstick:b10,rightstick:b11,leftshoulder:b4,rightshoulder:b5,dpup:h0.1,dpleft:h0.8,dpdown:h0.4,"
    "dpright:h0.2,leftx:a0,lefty:a1,rightx:a2,righty:a5,lefttrigger:a3,righttrigger:a4,platform:Windows,\n";

namespace {

GamepadMapping* g_Database = nullptr;

// ASCII letters only, so the result does not depend on the C locale.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool SameText(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (Lower(a[i]) != Lower(b[i])) return false;
    return true;
}

// A decimal integer as the C library reads one (leading blanks, an optional sign, digits), held at
// the ends of the 32-bit range; 0 when there are no digits.
int32_t Number(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r'))) ++i;
    bool negative = false;
    // The sign is consumed along with the test, leaving i at the first digit.
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10 + (text[i] - '0');
        // Held at 2^31 at each digit, so that a long number cannot overflow 64 bits. One above
        // INT32_MAX is kept for the negative end: "-99999999999" gives -2147483648, and without
        // the sign 2147483647.
        if (value > int64_t{INT32_MAX} + 1) value = int64_t{INT32_MAX} + 1;
    }
    if (negative) value = -value;
    if (value > INT32_MAX) value = INT32_MAX;
    return static_cast<int32_t>(value);
}

int32_t RoleIndex(std::string_view role) {
    for (int32_t i = 0; i < kGamepadRoleCount; ++i)
        if (SameText(role, kGamepadRoleNames[i])) return i;
    return -1;
}

int32_t PlatformOf(std::string_view value) {
    if (SameText(value, "Mac OS X")) return kMappingPlatformMac;
    if (SameText(value, "Linux")) return kMappingPlatformLinux;
    if (SameText(value, "Android")) return kMappingPlatformAndroid;
    // An unknown platform counts as Windows, so such a mapping can still be found by GUID.
    return kMappingPlatformWindows;
}

// The lower-case spellings read back correctly, since PlatformOf ignores case.
const char* PlatformName(int32_t platform) {
    switch (platform) {
    case kMappingPlatformMac: return "Mac OS X";
    case kMappingPlatformAndroid: return "android";
    case kMappingPlatformLinux: return "linux";
    default: return "Windows";
    }
}

// One line into a new mapping; null without two commas.
GamepadMapping* ParseLine(std::string_view line) {
    const size_t first = line.find(',');
    // Both comma checks come before the allocation, so the failure paths have nothing to free.
    if (first == std::string_view::npos) return nullptr;
    const size_t second = line.find(',', first + 1);
    if (second == std::string_view::npos) return nullptr;
    auto* mapping = new GamepadMapping;
    mapping->guid = std::string(line.substr(0, first));
    mapping->name = std::string(line.substr(first + 1, second - first - 1));
    size_t position = second + 1;
    // Equality is allowed for a line that ends in a comma: the last field is then empty, has no
    // colon and ends the loop. Without a final comma, position becomes size + 1, where substr
    // would throw, and the loop stops.
    while (position <= line.size()) {
        size_t end = line.find(',', position);
        if (end == std::string_view::npos) end = line.size();
        const std::string_view field = line.substr(position, end - position);
        const size_t colon = field.find(':');
        if (colon == std::string_view::npos) break;
        const std::string_view role = field.substr(0, colon);
        const std::string_view value = field.substr(colon + 1);
        if (SameText(role, "platform")) {
            mapping->platform = PlatformOf(value);
        } else if (const int32_t index = RoleIndex(role); index >= 0 && !value.empty()) {
            // For "dpleft:h0.8" the role gives entry 14 and the value "h0.8" is parsed into it. A
            // repeated role overwrites the entry if its value parses.
            mapping->entries[index].Parse(value.data(), value.size());
        }
        position = end + 1;
    }
    return mapping;
}

void AddToDatabase(GamepadMapping* mapping) {
    // Marks the list as the owner; GamepadMapping_FreeAll deletes the mapping.
    mapping->inDatabase = true;
    mapping->next = g_Database;
    g_Database = mapping;
}

} // namespace

void GamepadMappingEntry::Parse(const char* value, size_t length) {
    const std::string_view text(value, length);
    // Parsed into a local entry and copied over at the end, so a bad value cannot leave this one
    // half changed.
    GamepadMappingEntry parsed;
    size_t start = 0;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        parsed.flags = text[0] == '-' ? kMappingNegativeHalf : kMappingPositiveHalf;
        start = 1;
    }
    const std::string_view rest = text.substr(start);
    const char kind = rest.empty() ? '\0' : rest[0];
    // Number stops at the first character that is not a digit, so the "." of a hat or the "~" of
    // an axis ends it.
    const int32_t number = rest.size() > 1 ? Number(rest.substr(1)) : 0;
    switch (kind) {
    case 'a':
        parsed.kind = kMappingAxis;
        parsed.index = number;
        // For "-a2~" the sign has been cut off, so rest is "a2~": index 2, with the negative-half
        // and inverted flags.
        if (rest.size() > 2 && rest[2] == '~') parsed.flags |= kMappingInverted;
        break;
    case 'b':
        parsed.kind = kMappingButton;
        parsed.index = number;
        break;
    case 'h':
        parsed.kind = kMappingHat;
        parsed.index = number;
        // The mask starts after "h", one digit and ".": "h0.4" gives hat 0 and mask 4.
        parsed.mask = rest.size() > 3 ? Number(rest.substr(3)) : 0;
        break;
    default: {
        // The value is a slice of a longer line with no terminator of its own, so it is copied for
        // "%s".
        const std::string whole(text);
        DebugConsole->Output("Unable to parse gamepad mapping value - %s", whole.c_str());
        return;
    }
    }
    *this = parsed;
}

std::string GamepadMapping::ToString() const {
    std::string text = guid + "," + name + ",platform:" + PlatformName(platform) + ",";
    // The longest value, a hat with two 11-character numbers, takes 24 characters and the
    // terminator.
    char value[48];
    for (int32_t i = 0; i < kGamepadRoleCount; ++i) {
        const GamepadMappingEntry& e = entries[i];
        switch (e.kind) {
        case kMappingAxis: std::snprintf(value, sizeof value, "a%d", e.index); break;
        case kMappingButton: std::snprintf(value, sizeof value, "b%d", e.index); break;
        case kMappingHat: std::snprintf(value, sizeof value, "h%d.%d", e.index, e.mask); break;
        // This continues the loop over the roles, so an unset role writes nothing.
        default: continue;
        }
        text += kGamepadRoleNames[i];
        text += ':';
        text += value;
        text += ',';
    }
    return text;
}

int32_t GamepadMapping_AddFromText(const char* text, size_t length) {
    if (!text) return 0;
    const std::string_view all(text, length);
    int32_t added = 0;
    size_t position = 0;
    while (position < all.size()) {
        size_t end = all.find_first_of("\r\n", position);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view line = all.substr(position, end - position);
        // Skips a whole run of line ends, so CR LF counts as one break and blank lines vanish.
        // Only a break at the very start of the text still gives an empty line, which is skipped
        // below.
        position = all.find_first_not_of("\r\n", end);
        if (position == std::string_view::npos) position = all.size();
        if (line.empty() || line[0] == '#') continue;
        GamepadMapping* mapping = ParseLine(line);
        if (!mapping) {
            const std::string copy(line);
            DebugConsole->Output("Unable to parse mapping string - %s\n", copy.c_str());
            continue;
        }
        AddToDatabase(mapping);
        // A GUID that is already in the database is added and counted again.
        ++added;
    }
    return added;
}

int32_t GamepadMapping_AddFromFile(const char* name) {
    if (!name) return 0;
    uint8_t* bytes = nullptr;
    int32_t size = 0;
    // The save area wins outright: when the file is there, the one in the program's folder is not
    // read as well.
    if (LoadSave_SaveFileExists(name)) bytes = LoadSave_ReadSaveFile(name, &size);
    else if (LoadSave_BundleFileExists(name)) bytes = LoadSave_ReadBundleFile(name, &size);
    if (!bytes) return 0;
    const int32_t added = GamepadMapping_AddFromText(reinterpret_cast<const char*>(bytes), static_cast<size_t>(size));
    // The mappings hold their own copies of the strings, so the buffer can go.
    MemoryManager_Free(bytes);
    return added;
}

GamepadMapping* GamepadMapping_FromString(const char* text) {
    if (!text) return nullptr;
    // The text is taken as one line up to its terminator; line breaks and "#" have no special
    // meaning here.
    return ParseLine(text);
}

std::string GamepadMapping_GuidText(const uint8_t guid[16]) {
    std::string text(32, '0');
    static constexpr char kHex[] = "0123456789abcdef";
    for (int i = 0; i < 16; ++i) {
        // The high half of the byte comes first: 0x4C becomes "4c".
        text[static_cast<size_t>(2 * i)] = kHex[guid[i] >> 4];
        text[static_cast<size_t>(2 * i + 1)] = kHex[guid[i] & 15];
    }
    return text;
}

// The result still belongs to the database and is valid until GamepadMapping_FreeAll.
GamepadMapping* GamepadMapping_FindByGuid(const uint8_t guid[16]) {
    const std::string text = GamepadMapping_GuidText(guid);
    for (GamepadMapping* m = g_Database; m; m = m->next)
        if (m->platform == kMappingPlatformWindows && SameText(m->guid, text)) return m;
    return nullptr;
}

const GamepadMapping* GamepadMapping_Head() { return g_Database; }

void GamepadMapping_FreeAll() {
    while (GamepadMapping* m = g_Database) {
        // The head moves on before the delete, since next cannot be read afterwards. The list ends
        // up null and can be filled again.
        g_Database = m->next;
        delete m;
    }
}
