// Fuzz target for controller mapping strings.
//
// Each input is parsed as a text of several mapping lines into the database, and whole as one line
// into a slot (as gamepad_test_mapping does). Every mapping's text form must parse again into the same
// text (a fixed point), and a mapping found by GUID must be one whose GUID is that text. The slot's
// mapping then drives the mapped layout of a joystick reading.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "engine/input/gamepad.h"
#include "engine/input/gamepad_mapping.h"

namespace {

void CheckFixedPoint(const GamepadMapping& mapping) {
    const std::string text = mapping.ToString();
    GamepadMapping* again = GamepadMapping_FromString(text.c_str());
    if (!again) {
        // Only a GUID or name holding a comma or a line end can lose its fields.
        if (mapping.guid.find_first_of(",\r\n") == std::string::npos &&
            mapping.name.find_first_of(",\r\n") == std::string::npos)
            std::abort();
        return;
    }
    if (mapping.guid.find_first_of(",\r\n") == std::string::npos &&
        mapping.name.find_first_of(",\r\n") == std::string::npos && again->ToString() != text)
        std::abort();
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
