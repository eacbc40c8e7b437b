/*
 * Wraps engine calls so that the editor's code can read fields and call methods with plain
 * ScriptValue arguments. Both call helpers build an array of pointers to the arguments and hand it
 * to Method_Call; they differ in where the function comes from and what becomes self. The rest
 * reads the screen size, sets the pointer frame and works out where the page is drawn.
 */
#include "game/editor/editor_calls.h"

#include <vector>

#include "engine/core/instance_selection.h"
#include "game/console/console_names.h"
#include "game/console/screen.h"
#include "game/editor/editor_names.h"
#include "game/lang/lang_names.h"

namespace editor {

namespace {

// The pointers refer to the caller's own values and copy nothing, so the result must not outlive
// the argument list. Both users below consume it within the same call.
std::vector<RValue*> Pointers(std::initializer_list<ScriptValue> args) {
    std::vector<RValue*> pointers;
    pointers.reserve(args.size());
    for (const ScriptValue& a : args) pointers.push_back(const_cast<RValue*>(&a.Raw()));
    return pointers;
}

bool IsMethod(const ScriptValue& value) {
    return value.Obj() && value.Obj()->objectType == OBJECT_TYPE_METHOD;
}

} // namespace

ScriptValue FieldOrUndefined(const ScriptValue& target, const NameIdRef& var) {
    ScriptValue out;
    if (!target.Obj()) return out;
    Variable_GetInstanceValue(target.Obj(), var.id, kNoIndex, &out.Raw(), false, false);
    // A read that finds no field leaves the value unset, which is a different kind from undefined;
    // callers get the undefined one.
    if (out.Kind() == VALUE_UNSET) return ScriptValue();
    return out;
}

ScriptValue CallRecordMethod(const ScriptEntry& caller, const ScriptValue& record, const NameIdRef& method,
                             std::initializer_list<ScriptValue> args) {
    const ScriptValue function = FieldOrUndefined(record, method);
    // Covers a missing field and a field that holds something other than a method. The caller gets
    // undefined and no error is raised.
    if (!IsMethod(function)) return ScriptValue();
    std::vector<RValue*> pointers = Pointers(args);
    ScriptValue out;
    Method_Call(record.Obj(), caller.SelfObject(), out.Raw(), static_cast<int>(pointers.size()), &function.Raw(),
                pointers.empty() ? nullptr : pointers.data());
    return out;
}

ScriptValue CallGlobalFunction(const ScriptEntry& caller, const NameIdRef& function,
                               std::initializer_list<ScriptValue> args) {
    const ScriptValue value = ScriptEntry::Global(function);
    std::vector<RValue*> pointers = Pointers(args);
    ScriptValue out;
    // The calling instance serves as both self and other, where a record's method gets the record
    // as self. The global's value is passed on without the method test made above.
    Method_Call(caller.SelfObject(), caller.SelfObject(), out.Raw(), static_cast<int>(pointers.size()),
                &value.Raw(), pointers.empty() ? nullptr : pointers.data());
    return out;
}

double ScreenWidth() { return ScriptEntry::Field(ScriptValue(console::kScreenObject), lang::v_width).Real(); }

double ScreenHeight() { return ScriptEntry::Field(ScriptValue(console::kScreenObject), console::v_height).Real(); }

void SetPointerFrame(double frame) {
    PLObjectBase* control = Instance_FindFirst(nullptr, nullptr, kControlObject);
    if (control) ScriptEntry::Set(control, v_mouse.id, ScriptValue(frame));
}

// The signs differ: a larger xScroll moves the origin right, a larger yScroll moves it up. With y
// = 9 and hSep = 6, yScroll = -2 gives oy = 21 and yScroll = 3 gives oy = -9.
void ViewOrigin(const ScriptEntry& s, double* ox, double* oy) {
    *ox = s.Self(v_x).Real() + s.Self(v_xScroll).Real() * s.Self(v_wSep).Real();
    *oy = s.Self(v_y).Real() - s.Self(v_yScroll).Real() * s.Self(v_hSep).Real();
}

} // namespace editor
