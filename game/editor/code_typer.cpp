#include "game/editor/code_typer.h"

#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/script_helpers.h"
#include "game/editor/editor_names.h"
#include "game/lang/builtin_names.h"
#include "game/lang/script_support.h"

namespace editor {

namespace {

constexpr int kAnyKey = 1, kKeyShift = 16, kKeyControl = 17;
constexpr int kWait = 10, kDelay = 2;

bool KeyTest(const ScriptEntry& s, const lang::BuiltinRef& builtin, int key) {
    return lang::Truth(lang::Builtin(s, "Typer::Update", builtin, {ScriptValue(key)}));
}

ScriptValue ReadVariable(const ScriptEntry& s, const lang::BuiltinVariableRef& variable) {
    ScriptValue value;
    const int32_t id = lang::BuiltinVariableId("Typer::Update", variable);
    if (id < 0) return value;
    Variable_BuiltIn_Get(s.SelfObject(), id, kNoIndex, &value.Raw());
    return value;
}

bool IsUndefined(const ScriptValue& v) { return v.Kind() == VALUE_UNDEFINED || v.Kind() == VALUE_UNSET; }

void TyperStatics(PLObjectBase* statics) {
    lang::SetMethod(statics, v_Update, twc_Script_Typer_Update);
    lang::SetMethod(statics, v_Release, twc_Script_Typer_Release);
}

} // namespace

LANG_SCRIPT(twc_Script_Typer) {
    ScriptEntry s("twc_Script_Typer", self, other, result, argc, args);
    lang::EnsureStatics(self, TyperStatics);
    s.SetSelf(v_hold, 0);
    s.SetSelf(v_wait, kWait);
    s.SetSelf(v_delay, kDelay);
    s.SetSelf(v_key, ScriptValue());
    s.SetSelf(v_pressKey, ScriptValue());
    s.SetSelf(v_press, 0);
    return s.Return();
}

// Decides whether the held key acts on this step: on the step it goes down (unless it is Shift or
// Control), then once `hold` passes `wait`, and every `delay` + 1 steps after that. Any key coming up
// ends the repeat. A key that went down and up again since the last step acts on this step and is let
// go on the next.
LANG_SCRIPT(twc_Script_Typer_Update) {
    ScriptEntry s("twc_Script_Typer_Update", self, other, result, argc, args);
    const bool pressed = KeyTest(s, lang::b_keyboard_check_pressed, kAnyKey);
    if (pressed) {
        s.SetSelf(v_hold, 0);
        // The key that went down last: keyboard_key no longer names it when it is already up.
        const ScriptValue down = ReadVariable(s, lang::bv_keyboard_lastkey);
        if (!lang::Equal(down, ScriptValue(kKeyShift)) && !lang::Equal(down, ScriptValue(kKeyControl))) {
            s.SetSelf(v_key, down);
            s.SetSelf(v_pressKey, down);
            s.SetSelf(v_press, 1);
        }
    }
    if (KeyTest(s, lang::b_keyboard_check_released, kAnyKey)) s.SetSelf(v_pressKey, ScriptValue());
    const ScriptValue key = s.Self(v_key);
    if (KeyTest(s, lang::b_keyboard_check, kAnyKey) && !IsUndefined(key) && lang::Equal(key, s.Self(v_pressKey))) {
        const ScriptValue hold = lang::Add(s.Self(v_hold), ScriptValue(1));
        s.SetSelf(v_hold, hold);
        const ScriptValue wait = s.Self(v_wait);
        if (lang::Less(wait, hold)) { // hold > wait
            s.SetSelf(v_hold, lang::Sub(wait, s.Self(v_delay)));
            s.SetSelf(v_press, 1);
        }
    } else if (!pressed) {
        s.SetSelf(v_hold, 0);
        s.SetSelf(v_key, ScriptValue());
        s.SetSelf(v_pressKey, ScriptValue());
    }
    return s.Return();
}

LANG_SCRIPT(twc_Script_Typer_Release) {
    ScriptEntry s("twc_Script_Typer_Release", self, other, result, argc, args);
    s.SetSelf(v_press, 0);
    return s.Return();
}

} // namespace editor
