// Fuzz target for controller mapping strings.
//
// Each input is parsed as a text of several mapping lines into the database, and whole as one line
// into a slot (as gamepad_test_mapping does). Every mapping's text form must parse again into the same
// text (a fixed point), and a mapping found by GUID must be one of this platform. The slot's
// mapping is checked the same way and removed again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/input/gamepad.h"
#include "engine/input/gamepad_mapping.h"

namespace {

// Whether the text form of a GUID or name reads back as itself: it holds no comma, no line end and no
// NUL (one line is parsed as a C string).
bool Plain(const std::string& field) {
    return field.find_first_of(std::string(",\r\n\0", 4)) == std::string::npos;
}

// The hat mask is read from the third character after "h", so only a one-digit hat number reads its
// mask back.
bool OneDigitHats(const GamepadMapping& mapping) {
    for (const GamepadMappingEntry& e : mapping.entries)
        if (e.kind == kMappingHat && (e.index < 0 || e.index > 9)) return false;
    return true;
}

void CheckFixedPoint(const GamepadMapping& mapping) {
    const std::string text = mapping.ToString();
    GamepadMapping* again = GamepadMapping_FromString(text.c_str());
    const bool plain = Plain(mapping.guid) && Plain(mapping.name) && OneDigitHats(mapping);
    if (!again) {
        if (plain) std::abort();
        return;
    }
    if (plain && again->ToString() != text) std::abort();
    delete again;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    GamepadMapping_AddFromText(text.data(), text.size());
    for (const GamepadMapping* m = GamepadMapping_Head(); m; m = m->next) CheckFixedPoint(*m);

    uint8_t guid[16] = {};
    for (size_t i = 0; i < 16 && i < size; ++i) guid[i] = data[i];
    if (const GamepadMapping* found = GamepadMapping_FindByGuid(guid)) {
        if (found->platform != kMappingPlatformWindows) std::abort();
    }

    Gamepad pad(128, 40);
    pad.TestMapping(text.c_str());
    if (pad.HasMapping()) CheckFixedPoint(*pad.GetMapping());
    pad.RemoveMapping();
    GamepadMapping_FreeAll();
    return 0;
}
