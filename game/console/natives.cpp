/*
 * Ties the names a player's program can call to engine functions, and supplies the small scripts
 * behind the input, clock and palette names. The initialiser makes those scripts global and hands
 * the call bridge to the virtual machine. defineNatives, run with a compiler as self, walks the
 * row table, turns each function name into an id and has defineNative append the wrapped id to the
 * compiler's tables. The input scripts share ReadInput, which answers 0 when a built-in has no id.
 * Apart from the constant table, nothing is kept here between calls.
 */
#include "game/console/natives.h"

#include <initializer_list>
#include <string>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script_array.h"
#include "engine/core/value_conversion.h"
#include "engine/platform/timing.h"
#include "game/console/console_names.h"
#include "game/console/native_bridge.h"
#include "game/console/palette.h"
#include "game/console/screen.h"
#include "game/lang/builtin_names.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"
#include "game/lang/vm.h"

namespace console {

namespace {

// A row's position becomes its slot in a new compile, so inserting a row shifts the slots after
// it. kNativeCount has to change with the table: one row too many does not compile, but one too
// few does, and leaves a last row with null names for defineNatives to trip over.
const NativeRow kNatives[kNativeCount] = {
    {"clock", "clockNative", true},
    {"array", "array_create", false},
    {"set", "array_set", false},
    {"get", "array_get", false},
    {"pop", "array_pop", false},
    {"push", "array_push", false},
    {"copy", "array_copy", false},
    {"delete", "array_delete", false},
    {"length", "array_length", false},
    {"mx", "MouseX", true},
    {"my", "MouseY", true},
    {"mpress", "MouseLeft", true},
    {"key", "keyboard_check", false},
    {"press", "keyboard_check_pressed", false},
    {"release", "keyboard_check_released", false},
    {"ord", "ord", false},
    {"space", "KeyboardSpace", true},
    {"left", "KeyboardLeft", true},
    {"right", "KeyboardRight", true},
    {"up", "KeyboardUp", true},
    {"down", "KeyboardDown", true},
    {"rect", "DrawRectangle", true},
    {"circle", "DrawCircle", true},
    {"text", "DrawText", true},
    {"sound", "PlaySound", true},
    {"music", "PlayMusic", true},
    {"sin", "sin", false},
    {"cos", "cos", false},
    {"tan", "tan", false},
    {"abs", "abs", false},
    {"sign", "sign", false},
    {"floor", "floor", false},
    {"ceil", "ceil", false},
    {"rand", "random", false},
    {"irand", "irandom", false},
    {"min", "min", false},
    {"max", "max", false},
    {"clamp", "clamp", false},
    {"plte", "nativePalette", true},
};

// Looks up the engine's id for a row's function, adding the script prefix first when the row is a
// script: "MouseX" is searched as "twc_Script_MouseX", "array_get" as it stands. The id starts at
// -1 so that the return value is defined even when the lookup fails and the error call returns.
int32_t FunctionId(const NativeRow& row) {
    int32_t id = -1;
    if (row.script) {
        const std::string name = std::string("twc_Script_") + row.function;
        if (!Code_Function_Find(name.c_str(), &id))
            Error_Runtime("defineNatives: the script %s is missing", name.c_str());
        return id;
    }
    if (Code_Function_Find(row.function, &id)) return id;
    Error_Runtime("defineNatives: the built-in %s is missing", row.function);
    return id;
}

// The result of an input built-in called with these arguments; 0 in a run whose engine reads no input
// device and so has not registered it (the headless program runner).
ScriptValue ReadInput(const ScriptEntry& s, const lang::BuiltinRef& builtin,
                      std::initializer_list<ScriptValue> args) {
    // The id is tested before Ref() is used, so an unregistered built-in is not called. The number
    // 0 then reads as "not held" in KeyNative and as position 0 in the mouse natives.
    if (builtin.Id() == kFunctionIdNone) return ScriptValue(0);
    return s.Call(builtin.Ref(), args);
}

// The key test as a number: 1 while the key is held, else 0.
RValue& KeyNative(const char* script, int key, RValue& result, PLObjectBase* self, PLObjectBase* other, int argc,
                  RValue** args) {
    ScriptEntry s(script, self, other, result, argc, args);
    const ScriptValue held = ReadInput(s, lang::b_keyboard_check, {ScriptValue(key)});
    // Going through Truth gives the program a plain 1 or 0, whatever kind of value the built-in
    // answers with.
    return s.Return(ScriptValue(lang::Truth(held) ? 1.0 : 0.0));
}

// The mouse built-in's result unchanged (0 when the engine has not registered it).
RValue& MouseNative(const char* script, const lang::BuiltinRef& builtin, std::initializer_list<ScriptValue> inputArgs,
                    RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue** args) {
    ScriptEntry s(script, self, other, result, argc, args);
    return s.Return(ReadInput(s, builtin, inputArgs));
}

// Milliseconds since the engine's timer base: the built-in variable current_time when the engine has
// it, else the process clock it counts from.
double CurrentTimeMilliseconds(PLObjectBase* self) {
    const int32_t index = lang::bv_current_time.Id();
    if (index >= 0) {
        // Starts as undefined so that it can be freed on both paths, after a successful read and
        // after a failed one.
        RValue value = RValue_MakeUndefined();
        if (Variable_BuiltIn_Get(self, index, kNoIndex, &value)) {
            const double ms = RValue_ToReal(&value);
            RValue_FreeToUndefined(&value);
            return ms;
        }
        RValue_FreeToUndefined(&value);
    }
    // Dividing by 1000 brings the process clock to the unit of current_time, because clockNative
    // divides by 1000 once more: a reading of 2500000 gives 2500 here and 2.5 from clock.
    return static_cast<double>(Timing_Time() / 1000);
}

// a >= b, built from the language's own comparisons. A value for which both are false counts as
// not at least b, which is how undefined gets past the range checks in nativePalette.
bool AtLeast(const ScriptValue& a, const ScriptValue& b) { return lang::Less(b, a) || lang::Equal(a, b); }

} // namespace

const NativeRow* Natives() {
    return kNatives;
}

LANG_SCRIPT(twc_Script_defineNative) {
    ScriptEntry s("twc_Script_defineNative", self, other, result, argc, args);
    ScriptValue globals = s.Self(lang::v_globals);
    ScriptValue names = s.Self(lang::v_globalNames);
    const RefDynamicArrayOfRValue* a = RValue_GetArray(&globals.Raw());
    // Both arrays are checked before anything is written, so a wrong self fails without leaving
    // one table longer than the other.
    if (!a || !RValue_GetArray(&names.Raw())) {
        ScriptEntry::Fail("defineNative: self has no global tables");
        return s.Return();
    }
    // The length is taken before the first write, because writing at index n grows the array. The
    // same n then serves the three tables, which keeps a value, its name and its slot number in
    // step.
    const int32_t n = a->length;
    const ScriptValue native = s.Call(lang::f_new, {ScriptValue(lang::f_ObjNative.id), s.Arg(1)});
    Array_SetValue(&globals.Raw(), &native.Raw(), self, n);
    const ScriptValue name = s.Arg(0);
    Array_SetValue(&names.Raw(), &name.Raw(), self, n);
    s.Call(lang::f_variable_struct_set,
           {s.Self(lang::v_globalTable), name, ScriptValue(static_cast<double>(n))});
    return s.Return();
}

LANG_SCRIPT(twc_Script_defineNatives) {
    ScriptEntry s("twc_Script_defineNatives", self, other, result, argc, args);
    // The id is resolved while the arguments are built, so a missing function raises its error
    // after the rows before it have been defined.
    for (const NativeRow& row : kNatives)
        lang::CallScript(twc_Script_defineNative, s,
                         {ScriptValue(row.name), ScriptValue(static_cast<double>(FunctionId(row)))});
    return s.Return();
}

LANG_SCRIPT(twc_Script_nativePalette) {
    ScriptEntry s("twc_Script_nativePalette", self, other, result, argc, args);
    const ScriptValue slot = s.Arg(0);
    const ScriptValue colour = s.Arg(1);
    ScriptValue palette = ScriptEntry::Global(v_gCOLOR_PALETTE);
    // The bounds are tested on the values before truncation: slot 15.9 passes and becomes 15,
    // while -0.5 is refused although it would truncate to 0. The colour's upper bound is the
    // current length of the global array, not a constant, so with 48 entries 47 passes and 48
    // returns 0.
    if (lang::Less(slot, ScriptValue(0)) || AtLeast(slot, ScriptValue(kScreenPaletteSize)) ||
        lang::Less(colour, ScriptValue(0)) || AtLeast(colour, s.Call(lang::f_array_length, {palette})))
        return s.Return(ScriptValue(0));
    // An undefined slot or colour passes the checks and fails in the conversions here.
    const int32_t entry = RValue_ToInt32(&colour.Raw());
    // The colour argument is an index; what goes to the screen is the 0xRRGGBB number stored at
    // that index.
    const double shown = RValue_ToReal(RValue_ArrayIndex(&palette.Raw(), entry));
    Screen::UpdatePalette(ScriptValue(RValue_ToInt32(&slot.Raw())), ScriptValue(shown));
    return s.Return(ScriptValue(1));
}

// Stringising the parameter keeps the name given to ScriptEntry the same as the function's own.
#define KEY_NATIVE(fn, key)                                                                                  \
    LANG_SCRIPT(fn) {                                                                                        \
        return KeyNative(#fn, key, result, self, other, argc, args);                                         \
    }
KEY_NATIVE(twc_Script_KeyboardLeft, 37)
KEY_NATIVE(twc_Script_KeyboardRight, 39)
KEY_NATIVE(twc_Script_KeyboardUp, 38)
KEY_NATIVE(twc_Script_KeyboardDown, 40)
KEY_NATIVE(twc_Script_KeyboardSpace, 32)
#undef KEY_NATIVE

LANG_SCRIPT(twc_Script_MouseX) {
    return MouseNative("twc_Script_MouseX", lang::b_device_mouse_x, {ScriptValue(0)}, result, self, other, argc, args);
}
LANG_SCRIPT(twc_Script_MouseY) {
    return MouseNative("twc_Script_MouseY", lang::b_device_mouse_y, {ScriptValue(0)}, result, self, other, argc, args);
}
LANG_SCRIPT(twc_Script_MouseLeft) {
    return MouseNative("twc_Script_MouseLeft", lang::b_device_mouse_check_button, {ScriptValue(0), ScriptValue(1)},
                       result, self, other, argc, args);
}

LANG_SCRIPT(twc_Script_clockNative) {
    ScriptEntry s("twc_Script_clockNative", self, other, result, argc, args);
    // The division is done in reals, so 1234 milliseconds come out as 1.234.
    return s.Return(ScriptValue(CurrentTimeMilliseconds(self) / 1000.0));
}

LANG_SCRIPT(twc_GlobalScript_script_vm_natives) {
    ScriptEntry s("twc_GlobalScript_script_vm_natives", self, other, result, argc, args);
    // These globals are not what defineNatives relies on: FunctionId finds the scripts by their
    // prefixed names in the engine's function table.
    lang::DefineGlobalFunction(self, v_defineNative, twc_Script_defineNative);
    lang::DefineGlobalFunction(self, v_defineNatives, twc_Script_defineNatives);
    lang::DefineGlobalFunction(self, v_nativePalette, twc_Script_nativePalette);
    lang::DefineGlobalFunction(self, v_KeyboardLeft, twc_Script_KeyboardLeft);
    lang::DefineGlobalFunction(self, v_KeyboardRight, twc_Script_KeyboardRight);
    lang::DefineGlobalFunction(self, v_KeyboardUp, twc_Script_KeyboardUp);
    lang::DefineGlobalFunction(self, v_KeyboardDown, twc_Script_KeyboardDown);
    lang::DefineGlobalFunction(self, v_KeyboardSpace, twc_Script_KeyboardSpace);
    lang::DefineGlobalFunction(self, v_MouseX, twc_Script_MouseX);
    lang::DefineGlobalFunction(self, v_MouseY, twc_Script_MouseY);
    lang::DefineGlobalFunction(self, v_MouseLeft, twc_Script_MouseLeft);
    lang::DefineGlobalFunction(self, v_clockNative, twc_Script_clockNative);
    lang::DefineGlobalFunction(self, v_PlaySound, twc_Script_PlaySound);
    lang::DefineGlobalFunction(self, v_PlayMusic, twc_Script_PlayMusic);
    lang::SetMethod(self, v_native_execute, twc_Script_native_execute);
    lang::SetNativeCaller(NativeExecute);
    lang::SetNativeQuickFinder(NativeExecute, NativeQuickCallOf);
    return s.Return();
}

} // namespace console
