#include "game/console/natives.h"

#include <string>

#include "engine/code/builtin_table.h"
#include "engine/code/script_helpers.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script_array.h"
#include "game/console/console_names.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"

namespace console {

namespace {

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

// First forms of the input built-ins (the input devices register the real ones).
#define INPUT_FIRST_FORM(fn, name)                                                                           \
    void fn(RValue& /*result*/, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int /*argc*/,               \
            RValue* /*args*/) {                                                                              \
        Error_Runtime("%s is not available yet: the input devices are not built", name);                     \
    }
INPUT_FIRST_FORM(KeyboardCheckFirstForm, "keyboard_check")
INPUT_FIRST_FORM(KeyboardCheckPressedFirstForm, "keyboard_check_pressed")
INPUT_FIRST_FORM(KeyboardCheckReleasedFirstForm, "keyboard_check_released")
#undef INPUT_FIRST_FORM

BuiltinFunctionPtr FirstFormOf(const std::string& name) {
    if (name == "keyboard_check") return KeyboardCheckFirstForm;
    if (name == "keyboard_check_pressed") return KeyboardCheckPressedFirstForm;
    if (name == "keyboard_check_released") return KeyboardCheckReleasedFirstForm;
    return nullptr;
}

int32_t FunctionId(const NativeRow& row) {
    int32_t id = -1;
    if (row.script) {
        const std::string name = std::string("twc_Script_") + row.function;
        if (!Code_Function_Find(name.c_str(), &id))
            Error_Runtime("defineNatives: the script %s is missing", name.c_str());
        return id;
    }
    if (Code_Function_Find(row.function, &id)) return id;
    if (BuiltinFunctionPtr firstForm = FirstFormOf(row.function)) {
        Code_Function_Add(row.function, firstForm, 1);
        Code_Function_Find(row.function, &id);
        return id;
    }
    Error_Runtime("defineNatives: the built-in %s is missing", row.function);
    return id;
}

RValue& NotBuilt(const char* script, RValue& result, PLObjectBase* self, PLObjectBase* other, int argc,
                 RValue** args) {
    ScriptEntry s(script, self, other, result, argc, args);
    Error_Runtime("%s is not available yet: the console hardware is not built",
                  script + sizeof "twc_Script_" - 1);
    return s.Return();
}

} // namespace

const NativeRow* Natives() {
    return kNatives;
}

LANG_SCRIPT(twc_Script_defineNative) {
    ScriptEntry s("twc_Script_defineNative", self, other, result, argc, args);
    ScriptValue globals = s.Self(lang::v_globals);
    ScriptValue names = s.Self(lang::v_globalNames);
    const RefDynamicArrayOfRValue* a = RValue_GetArray(&globals.Raw());
    if (!a || !RValue_GetArray(&names.Raw())) {
        ScriptEntry::Fail("defineNative: self has no global tables");
        return s.Return();
    }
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
    for (const NativeRow& row : kNatives)
        lang::CallScript(twc_Script_defineNative, s,
                         {ScriptValue(row.name), ScriptValue(static_cast<double>(FunctionId(row)))});
    return s.Return();
}

#define NOT_BUILT(fn)                                                                                        \
    LANG_SCRIPT(fn) {                                                                                        \
        return NotBuilt(#fn, result, self, other, argc, args);                                               \
    }
NOT_BUILT(twc_Script_nativePalette)
NOT_BUILT(twc_Script_KeyboardLeft)
NOT_BUILT(twc_Script_KeyboardRight)
NOT_BUILT(twc_Script_KeyboardUp)
NOT_BUILT(twc_Script_KeyboardDown)
NOT_BUILT(twc_Script_KeyboardSpace)
NOT_BUILT(twc_Script_MouseX)
NOT_BUILT(twc_Script_MouseY)
NOT_BUILT(twc_Script_MouseLeft)
NOT_BUILT(twc_Script_clockNative)
NOT_BUILT(twc_Script_PlaySound)
NOT_BUILT(twc_Script_PlayMusic)
NOT_BUILT(twc_Script_DrawRectangle)
NOT_BUILT(twc_Script_DrawCircle)
NOT_BUILT(twc_Script_DrawText)
#undef NOT_BUILT

LANG_SCRIPT(twc_GlobalScript_script_vm_natives) {
    ScriptEntry s("twc_GlobalScript_script_vm_natives", self, other, result, argc, args);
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
    return s.Return();
}

} // namespace console
