/*
 * Gathers the small helpers through which the IDE and its tabs reach each other, the mouse and the
 * console's drawing scripts. The central one is CallMethodOf, which finds an instance, reads a
 * method out of one of its fields and runs it there; callers that want a missing instance ignored
 * ask InstanceExists first.
 */
#include "game/shell/ide_calls.h"

#include <vector>

#include "engine/core/code/builtin_variables.h"
#include "engine/core/instance_selection.h"
#include "game/console/console_names.h"
#include "game/console/drawing.h"
#include "game/console/screen.h"
#include "game/editor/editor_calls.h"
#include "game/editor/editor_names.h"
#include "game/lang/builtin_names.h"
#include "game/lang/lang_names.h"
#include "game/lang/script_support.h"

namespace shell {

void InheritedPreCreate(const ScriptEntry& s, const char* script) { Builtin(s, script, lang::b_event_inherited, {}); }

bool InstanceExists(const ScriptEntry& s, const ScriptValue& id) {
    // Tested before the conversion, so that an undefined value never reaches the lookup by number.
    if (id.Kind() == VALUE_UNDEFINED || id.Kind() == VALUE_UNSET) return false;
    return Instance_FindFirst(s.SelfObject(), s.OtherObject(), id.Int()) != nullptr;
}

ScriptValue CallMethodOf(const ScriptEntry& s, const ScriptValue& target, const NameIdRef& method,
                         std::initializer_list<ScriptValue> args) {
    // The target may hold the instance itself or a number; only a number needs the lookup.
    PLObjectBase* instance = target.Obj() ? target.Obj() : Instance_FindFirst(s.SelfObject(), s.OtherObject(), target.Int());
    if (!instance) {
        Error_Runtime("Unable to find any instance for object index '%d'", target.Int());
        return ScriptValue();
    }
    ScriptValue function;
    Variable_GetInstanceValue(instance, method.id, kNoIndex, &function.Raw(), false, false);
    if (!function.Obj() || function.Obj()->objectType != OBJECT_TYPE_METHOD) return ScriptValue();
    std::vector<RValue*> pointers;
    pointers.reserve(args.size());
    // The pointers borrow the caller's values, which live until the call returns; the cast only
    // fits the engine's signature.
    for (const ScriptValue& a : args) pointers.push_back(const_cast<RValue*>(&a.Raw()));
    ScriptValue out;
    Method_Call(instance, s.SelfObject(), out.Raw(), static_cast<int>(pointers.size()),
                &function.Raw(), pointers.empty() ? nullptr : pointers.data());
    return out;
}

ScriptValue CallOwnMethod(const ScriptEntry& s, const NameIdRef& method, std::initializer_list<ScriptValue> args) {
    // The field must already hold its method, so the create event has to define it before the
    // first call.
    return s.CallMethod(ScriptValue::Object(s.SelfObject()), s.Self(method), args);
}

// Lasts for one frame, as the controller resets the pointer after drawing it. Call it before the
// controller's Draw_73 event.
void ShowClickablePointer() { editor::SetPointerFrame(editor::kPointerClickable); }

void DrawText(const ScriptEntry& s, double x, double y, double colour, const ScriptValue& text) {
    lang::CallScript(console::twc_Script_DrawText, s, {x, y, colour, text});
}

void DrawSprite(const ScriptEntry& s, double sprite, double frame, double x, double y, double colour) {
    lang::CallScript(console::twc_Script_DrawSprite, s, {sprite, frame, x, y, colour});
}

MousePosition MouseAt(const ScriptEntry& s, const char* script) {
    return {Builtin(s, script, lang::b_device_mouse_x, {0}), Builtin(s, script, lang::b_device_mouse_y, {0})};
}

bool LeftPressed(const ScriptEntry& s, const char* script) {
    return lang::Truth(Builtin(s, script, lang::b_device_mouse_check_button_pressed, {0, 1}));
}

bool LeftHeld(const ScriptEntry& s, const char* script) {
    return lang::Truth(Builtin(s, script, lang::b_device_mouse_check_button, {0, 1}));
}

bool InSpan(const ScriptValue& v, double from, double size) {
    // The upper end is excluded: from 81 with size 8, 81 and 88 are inside and 89 is not.
    return !lang::Less(v, ScriptValue(from)) && lang::Less(v, ScriptValue(from + size));
}

} // namespace shell
