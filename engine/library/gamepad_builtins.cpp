/*
 * Lets scripts query and set up gamepads by slot number, and turns connection changes into
 * asynchronous system events. A typical built-in gets its pad through Slot and answers with a
 * neutral value (0, an empty string or a fixed text) when there is none; button queries also go
 * through ButtonQuery, which maps the script's code for that pad. Registration adds the table of
 * built-ins, loads the XInput support and then reads the controller mappings, in that order. The
 * event poster is installed earlier, during static initialisation.
 */
#include "engine/library/gamepad_builtins.h"

#include <cstring>
#include <string>

#include "engine/base/debug_console.h"
#include "engine/base/memory_manager.h"
#include "engine/base/text_helpers.h"
#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/input/gamepad.h"
#include "engine/input/gamepad_mapping.h"
#include "engine/input/gamepad_xinput.h"
#include "engine/library/async_request.h"
#include "engine/library/ds_map.h"

namespace {

// Gives each built-in the one signature the function table needs; the unused marks silence
// warnings in bodies that ignore the result or the arguments.
#define DOREVU_BUILTIN(name)                                                                               \
    void name([[maybe_unused]] RValue& result, PLObjectBase*, PLObjectBase*, [[maybe_unused]] int argc,        \
              [[maybe_unused]] RValue* args)

// Returned to the script as an ordinary string result, not raised as an error.
constexpr const char* kOutOfRange = "device index out of range";

// The slot of the first argument; null when the slot check fails.
Gamepad* Slot(RValue* args, int32_t* index = nullptr) {
    const int32_t slot = Arg_GetInt32(args, 0);
    // Filled in before the slot check, so the caller gets the number even when the returned pad is
    // null.
    if (index) *index = slot;
    return Gamepad_Get(slot);
}

// The name of an option: only a string second argument gives one.
const char* OptionName(RValue* args) {
    // A non-string argument gives null, which is passed on to the pad's option lookup; the failure
    // messages print "" in its place.
    return args[1].Kind() == VALUE_STRING ? RValue_GetCString(&args[1]) : nullptr;
}

// Tells whether the XInput support is loaded, not whether a pad is connected.
DOREVU_BUILTIN(F_GamepadIsSupported) { RValue_SetReal(&result, XInput_IsLoaded() ? 1.0 : 0.0); }

DOREVU_BUILTIN(F_GamepadGetDeviceCount) { RValue_SetReal(&result, Gamepad_GetCount()); }

DOREVU_BUILTIN(F_GamepadIsConnected) {
    Gamepad* pad = Slot(args);
    // An invalid slot and a valid slot without a connected pad both give 0.
    RValue_SetReal(&result, pad && pad->IsConnected() ? 1.0 : 0.0);
}

DOREVU_BUILTIN(F_GamepadGetDescription) {
    Gamepad* pad = Slot(args);
    RValue_SetString(&result, pad ? pad->GetDescription() : "");
}

DOREVU_BUILTIN(F_GamepadGetButtonThreshold) {
    Gamepad* pad = Slot(args);
    RValue_SetReal(&result, pad ? pad->GetButtonThreshold() : 0.0);
}

DOREVU_BUILTIN(F_GamepadSetButtonThreshold) {
    // The result is 0 on every path, so a script cannot tell from it whether the threshold was
    // taken.
    RValue_SetReal(&result, 0.0);
    Gamepad* pad = Slot(args);
    if (!pad) return;
    const double threshold = Arg_GetReal(args, 1);
    // Written as a negated range so that NaN is refused too: its comparisons are false, and
    // testing for below 0 or above 1 would let it through. Both 0 and 1 are accepted.
    if (!(threshold >= 0.0 && threshold <= 1.0)) {
        Error_Runtime("Button threshold is outside the accepted range");
        return;
    }
    pad->SetButtonThreshold(static_cast<float>(threshold));
}

DOREVU_BUILTIN(F_GamepadGetAxisDeadzone) {
    Gamepad* pad = Slot(args);
    RValue_SetReal(&result, pad ? pad->GetAxisDeadZone() : 0.0);
}

DOREVU_BUILTIN(F_GamepadSetAxisDeadzone) {
    RValue_SetReal(&result, 0.0);
    Gamepad* pad = Slot(args);
    if (!pad) return;
    const double deadZone = Arg_GetReal(args, 1);
    // The same NaN-proof form as for the button threshold; a refused value leaves the current dead
    // zone unchanged.
    if (!(deadZone >= 0.0 && deadZone <= 1.0)) {
        Error_Runtime("Axis dead zone is outside the accepted range");
        return;
    }
    pad->SetAxisDeadZone(static_cast<float>(deadZone));
}

DOREVU_BUILTIN(F_GamepadButtonCount) {
    Gamepad* pad = Slot(args);
    RValue_SetReal(&result, pad ? pad->GetButtonCount() : 0);
}

// The pad and the mapped button code of a reading built-in (after the warning).
Gamepad* ButtonQuery(RValue* args, int32_t* code) {
    // The warning comes before the slot check, so a bad slot number does not hold it back.
    XInput_WarnMissing();
    int32_t slot = -1;
    Gamepad* pad = Slot(args, &slot);
    // The slot goes along because the mapping depends on the pad. The code is written only when
    // there is a pad, so callers test the pad first and otherwise ignore the code.
    if (pad) *code = Gamepad_MapButtonCode(slot, Arg_GetInt32(args, 1));
    return pad;
}

DOREVU_BUILTIN(F_GamepadButtonCheck) {
    int32_t code = 0;
    Gamepad* pad = ButtonQuery(args, &code);
    RValue_SetReal(&result, pad && pad->ButtonDown(code) ? 1.0 : 0.0);
}

DOREVU_BUILTIN(F_GamepadButtonCheckPressed) {
    int32_t code = 0;
    Gamepad* pad = ButtonQuery(args, &code);
    RValue_SetReal(&result, pad && pad->ButtonPressed(code) ? 1.0 : 0.0);
}

DOREVU_BUILTIN(F_GamepadButtonCheckReleased) {
    int32_t code = 0;
    Gamepad* pad = ButtonQuery(args, &code);
    RValue_SetReal(&result, pad && pad->ButtonReleased(code) ? 1.0 : 0.0);
}

DOREVU_BUILTIN(F_GamepadButtonValue) {
    int32_t code = 0;
    Gamepad* pad = ButtonQuery(args, &code);
    RValue_SetReal(&result, pad ? pad->ButtonValue(code) : 0.0);
}

DOREVU_BUILTIN(F_GamepadAxisCount) {
    Gamepad* pad = Slot(args);
    RValue_SetReal(&result, pad ? pad->GetAxisCount() : 0);
}

DOREVU_BUILTIN(F_GamepadAxisValue) {
    XInput_WarnMissing();
    int32_t slot = -1;
    Gamepad* pad = Slot(args, &slot);
    // The mapping call sits inside the branch with a pad, so an invalid slot never reaches
    // Gamepad_MapAxisCode.
    RValue_SetReal(&result, pad ? pad->AxisValue(Gamepad_MapAxisCode(slot, Arg_GetInt32(args, 1))) : 0.0);
}

DOREVU_BUILTIN(F_GamepadHatValue) {
    XInput_WarnMissing();
    Gamepad* pad = Slot(args);
    // The hat index is passed as the script gave it, without the mapping step that buttons and
    // axes go through.
    RValue_SetReal(&result, pad ? pad->HatValue(Arg_GetInt32(args, 1)) : 0);
}

DOREVU_BUILTIN(F_GamepadHatCount) {
    Gamepad* pad = Slot(args);
    RValue_SetReal(&result, pad ? pad->GetHatCount() : 0);
}

DOREVU_BUILTIN(F_GamepadRemoveMapping) {
    // Neither this nor F_GamepadTestMapping sets a result, and an invalid slot is ignored without
    // a message.
    if (Gamepad* pad = Slot(args)) pad->RemoveMapping();
}

DOREVU_BUILTIN(F_GamepadTestMapping) {
    if (Gamepad* pad = Slot(args)) pad->TestMapping(Arg_GetString(args, 1));
}

DOREVU_BUILTIN(F_GamepadGetMapping) {
    Gamepad* pad = Slot(args);
    if (!pad) {
        RValue_SetString(&result, kOutOfRange);
        return;
    }
    // The pointer is used within the same statement, so it stays valid even if GetMappingString
    // returns a temporary. Keeping it in a variable first could leave it dangling.
    RValue_SetString(&result, pad->HasMapping() ? pad->GetMappingString().c_str() : "no mapping");
}

DOREVU_BUILTIN(F_GamepadGetGuid) {
    Gamepad* pad = Slot(args);
    if (!pad) {
        RValue_SetString(&result, kOutOfRange);
        return;
    }
    RValue_SetString(&result, pad->GetGuid().empty() ? "none" : pad->GetGuid().c_str());
}

DOREVU_BUILTIN(F_GamepadSetVibration) {
    RValue_SetReal(&result, 0.0);
    XInput_WarnMissing();
    if (Gamepad* pad = Slot(args)) pad->SetVibration(Arg_GetFloat(args, 1), Arg_GetFloat(args, 2));
}

DOREVU_BUILTIN(F_GamepadAddHardwareMappingFromString) {
    const char* text = Arg_GetString(args, 0);
    GamepadMapping* mapping = GamepadMapping_FromString(text);
    if (!mapping) DebugConsole->Output("Unable to parse mapping string - %s\n", text ? text : "");
    // The returned object belongs to the caller. Nothing here links it into the list, so any
    // adding happens inside GamepadMapping_FromString. After a failed parse this deletes null,
    // which does nothing.
    delete mapping;
}

DOREVU_BUILTIN(F_GamepadAddHardwareMappingFromFile) {
    RValue_SetReal(&result, GamepadMapping_AddFromFile(Arg_GetString(args, 0)));
}

DOREVU_BUILTIN(F_GamepadGetHardwareMappings) {
    std::string text;
    // Walks the linked list from its head, ending each mapping with a line feed; an empty list
    // gives an empty string.
    for (const GamepadMapping* m = GamepadMapping_Head(); m; m = m->next) text += m->ToString() + "\n";
    RValue_SetString(&result, text.c_str());
}

DOREVU_BUILTIN(F_GamepadSetColour) {
    RValue_SetReal(&result, 0.0);
    XInput_WarnMissing();
    // Keeps the low 24 bits and sets bit 24 above them: 0xFF123456 becomes 0x1123456. Black
    // becomes 0x1000000, so a chosen colour is never 0.
    if (Gamepad* pad = Slot(args)) pad->SetColour((Arg_GetUint32(args, 1) & 0xFFFFFFu) | 0x1000000u);
}

DOREVU_BUILTIN(F_GamepadSetOption) {
    XInput_WarnMissing();
    int32_t slot = -1;
    Gamepad* pad = Slot(args, &slot);
    if (!pad) {
        RValue_SetBool(&result, false);
        return;
    }
    const char* name = OptionName(args);
    // The value is handed over as a whole RValue, so it is not forced to a number or a string
    // here.
    if (pad->SetOption(name, &args[2])) {
        RValue_SetBool(&result, true);
        return;
    }
    DebugConsole->Output("Failed to set option '%s' for gamepad %d.\n", name ? name : "", slot);
    RValue_SetBool(&result, false);
}

DOREVU_BUILTIN(F_GamepadGetOption) {
    XInput_WarnMissing();
    // Made undefined first, so an invalid slot and an unknown option both return undefined; only
    // the unknown option also prints a message.
    RValue_FreeToUndefined(&result);
    int32_t slot = -1;
    Gamepad* pad = Slot(args, &slot);
    if (!pad) return;
    const char* name = OptionName(args);
    if (const RValue* value = pad->FindOption(name)) {
        RValue_Copy(&result, value);
        return;
    }
    DebugConsole->Output("Could not get option '%s' for gamepad %d.\n", name ? name : "", slot);
}

struct Entry {
    const char* name;
    BuiltinFunctionPtr function;
    int32_t argumentCount;
};

// Added to the built-in table in this order, so moving an entry changes function ids. Both
// spellings of the colour setter share one function but take a place each. Every count has to
// cover the arguments its function reads.
const Entry kEntries[] = {
    {"gamepad_is_supported", F_GamepadIsSupported, 0},
    {"gamepad_get_device_count", F_GamepadGetDeviceCount, 0},
    {"gamepad_is_connected", F_GamepadIsConnected, 1},
    {"gamepad_get_description", F_GamepadGetDescription, 1},
    {"gamepad_get_button_threshold", F_GamepadGetButtonThreshold, 1},
    {"gamepad_set_button_threshold", F_GamepadSetButtonThreshold, 2},
    {"gamepad_get_axis_deadzone", F_GamepadGetAxisDeadzone, 1},
    {"gamepad_set_axis_deadzone", F_GamepadSetAxisDeadzone, 2},
    {"gamepad_button_count", F_GamepadButtonCount, 1},
    {"gamepad_button_check", F_GamepadButtonCheck, 2},
    {"gamepad_button_check_pressed", F_GamepadButtonCheckPressed, 2},
    {"gamepad_button_check_released", F_GamepadButtonCheckReleased, 2},
    {"gamepad_button_value", F_GamepadButtonValue, 2},
    {"gamepad_axis_count", F_GamepadAxisCount, 1},
    {"gamepad_axis_value", F_GamepadAxisValue, 2},
    {"gamepad_hat_value", F_GamepadHatValue, 2},
    {"gamepad_hat_count", F_GamepadHatCount, 1},
    {"gamepad_remove_mapping", F_GamepadRemoveMapping, 1},
    {"gamepad_test_mapping", F_GamepadTestMapping, 2},
    {"gamepad_get_mapping", F_GamepadGetMapping, 1},
    {"gamepad_get_guid", F_GamepadGetGuid, 1},
    {"gamepad_set_vibration", F_GamepadSetVibration, 3},
    {"gamepad_add_hardware_mapping_from_string", F_GamepadAddHardwareMappingFromString, 1},
    {"gamepad_add_hardware_mapping_from_file", F_GamepadAddHardwareMappingFromFile, 1},
    {"gamepad_get_hardware_mappings", F_GamepadGetHardwareMappings, 0},
    {"gamepad_set_color", F_GamepadSetColour, 2},
    {"gamepad_set_colour", F_GamepadSetColour, 2},
    {"gamepad_set_option", F_GamepadSetOption, 3},
    {"gamepad_get_option", F_GamepadGetOption, 2},
};

// The connection events become asynchronous system events.
void PostGamepadEvent(const char* eventType, int32_t padIndex) {
    // Each pair carries a number and a string, and the one not wanted is left as 0.0 or null. For
    // pad 2 the map holds the event name under "event_type" and 2 under "pad_index".
    const DsMapPair pairs[] = {{"event_type", 0.0, eventType}, {"pad_index", static_cast<double>(padIndex), nullptr}};
    AsyncRequest_CreateEvent(DsMap_CreateFromPairs(2, pairs), kAsyncSystem);
}
// The comma expression exists for its side effect: initialising this constant installs the poster.
// That can run before other units' globals are constructed, so Gamepad_SetEventPoster must not
// depend on them.
[[maybe_unused]] const bool s_posterInstalled = (Gamepad_SetEventPoster(PostGamepadEvent), true);

// Reads four sources in a fixed order: the built-in text, the controller database, a file, and the
// environment variable.
void LoadMappings() {
    GamepadMapping_AddFromText(kGamepadBuiltinMappings, std::strlen(kGamepadBuiltinMappings));
    XInput_AddControllerDatabase();
    GamepadMapping_AddFromFile("gamecontrollerdb.txt");
    // An unset variable gives null and is skipped. The text is owned here and goes back through
    // MemoryManager_Free, not delete, once parsing is done; the parsed object is deleted as in
    // F_GamepadAddHardwareMappingFromString.
    if (char* config = GetEnvUTF8("SDL_GAMECONTROLLERCONFIG")) {
        delete GamepadMapping_FromString(config);
        MemoryManager_Free(config);
    }
}

} // namespace

void Gamepad_RegisterFunctions() {
    // Done whether or not XInput can be loaded afterwards, so scripts can call these functions on
    // a system without it and gamepad_is_supported then gives 0.
    for (const Entry& e : kEntries) Code_Function_Add(e.name, e.function, e.argumentCount);
    // SDL's support first: its controller database is part of the mappings.
    XInput_Load();
    LoadMappings();
}
