#include "game/console/native_bridge.h"

#include <algorithm>

#include "engine/core/code/global_object.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/gc.h"
#include "engine/core/method_value.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script_array.h"
#include "engine/library/array_builtins.h"
#include "engine/library/math_builtins.h"
#include "engine/library/string_builtins.h"
#include "game/console/native_limits.h"
#include "game/lang/builtin_names.h"
#include "game/lang/console_list.h"
#include "game/lang/lang_names.h"
#include "game/lang/program_limits.h"
#include "game/lang/script_support.h"
#include "game/lang/text_limits.h"

namespace console {

namespace {

// Values a direct built-in call can hand over: the arguments, padded up to the built-in's declared
// count.
constexpr int kDirectSlots = 16;

// The argument copies of a direct built-in call, released when the call returns or raises.
struct DirectArguments {
    RValue values[kDirectSlots];
    int copied = 0;
    ~DirectArguments() {
        for (int i = 0; i < copied; ++i) RValue_FreeToUndefined(&values[i]);
    }
};

// The body of the built-in `ord`, the one native built-in that reads an argument as text; null while
// the engine has none.
BuiltinFunctionPtr OrdBody() {
    const BuiltinFunction* entry = Code_Function_GetEntry(lang::b_ord.Id());
    return entry ? entry->function : nullptr;
}

// A native bound to a built-in calls the built-in's body here, as the method call would reach it:
// with copies of the arguments, those the built-in declares but was not given reading undefined,
// self the method's bound object (else the native) and the global object as other. False, having
// done nothing, for any other function, which takes the method call.
bool CallBuiltinDirectly(PLObjectBase* native, PLObjectBase* global, const RValue& function, int count,
                         const RValue* arguments, RValue& result) {
    if (function.Kind() != VALUE_OBJECT || !function.obj || function.obj->objectType != OBJECT_TYPE_METHOD)
        return false;
    auto* ref = static_cast<CScriptRef*>(function.obj);
    if (!ref->builtinFn || ref->compiledFn || ref->vmScript) return false;
    const int slots = std::max({count, static_cast<int>(ref->builtinArgumentCount), 1});
    if (slots > kDirectSlots) return false;
    PLObjectBase* self = ref->boundSelf.Kind() == VALUE_OBJECT && ref->boundSelf.obj ? ref->boundSelf.obj : native;
    RValue_FreeToUndefined(&result);
    const int64_t work =
        IsCheckedArrayBuiltin(ref->builtinFn) ? CheckArrayNativeCall(ref->builtinFn, count, arguments) : 0;
    if (work < 0) return true; // refused
    DirectArguments copies;
    for (; copies.copied < count; ++copies.copied) RValue_Copy(&copies.values[copies.copied], &arguments[copies.copied]);
    for (int i = count; i < slots; ++i) RValue_SetUndefinedRaw(&copies.values[i]);
    // A struct becomes text as print makes it, within the print limit: its first character, all ord
    // reads, stays the same.
    if (count >= 1 && copies.values[0].Kind() == VALUE_OBJECT && ref->builtinFn == OrdBody()) {
        const ScriptValue text = lang::PrintTextOf(copies.values[0]);
        RValue_FreeToUndefined(&copies.values[0]);
        RValue_Copy(&copies.values[0], &text.Raw());
    }
    GCRootScope root(self);
    ref->builtinFn(result, self, global, count, copies.values);
    if (work > 0) lang::AddRunWork(work);
    return true;
}

// The built-ins with a quick form, and their quick forms.
struct QuickRow {
    BuiltinFunctionPtr body;
    lang::NativeQuickCall quick;
};
const QuickRow kQuickRows[] = {
    {F_ArrayGet, Array_GetQuick}, {F_ArraySet, Array_SetQuick}, {F_ArrayPush, lang::Array_PushQuickWithinLimit},
    {F_ArrayPop, Array_PopQuick}, {F_ArrayLength, Array_LengthQuick}, {F_Ord, String_OrdQuick},
};

} // namespace

lang::NativeQuickCall NativeQuickCallOf(PLObjectBase* native, const RValue& function, PLObjectBase*& self) {
    // The function as CallBuiltinDirectly calls it.
    if (function.Kind() != VALUE_OBJECT || !function.obj || function.obj->objectType != OBJECT_TYPE_METHOD)
        return nullptr;
    const auto* ref = static_cast<const CScriptRef*>(function.obj);
    if (!ref->builtinFn || ref->compiledFn || ref->vmScript) return nullptr;
    lang::NativeQuickCall quick = Math_QuickFormOf(ref->builtinFn);
    for (const QuickRow& row : kQuickRows)
        if (ref->builtinFn == row.body) quick = row.quick;
    if (quick) self = ref->boundSelf.Kind() == VALUE_OBJECT && ref->boundSelf.obj ? ref->boundSelf.obj : native;
    return quick;
}

void NativeExecute(PLObjectBase* native, const RValue& function, int count, const RValue* arguments,
                   RValue& result) {
    PLObjectBase* global = Variable_GetGlobalObject();
    if (count < 0 || count > kMaxNativeArguments) {
        RValue ignored = RValue_MakeUndefined();
        {
            ScriptEntry s("twc_Script_native_execute", global, global, ignored);
            lang::CallScript(lang::twc_Script_console_print, s, {ScriptValue("Error at Native function ")});
            lang::CallScript(lang::twc_Script_console_print, s, {ScriptValue("> Too many arguments.")});
        }
        RValue_FreeToUndefined(&ignored);
        RValue_FreeToUndefined(&result);
        return;
    }
    if (CallBuiltinDirectly(native, global, function, count, arguments, result)) return;
    ScriptValue copies[kMaxNativeArguments];
    RValue* pointers[kMaxNativeArguments];
    for (int i = 0; i < count; ++i) {
        copies[i] = ScriptValue::Copy(arguments[i]);
        pointers[i] = &copies[i].Raw();
    }
    Method_Call(native, global, result, count, &function, count ? pointers : nullptr);
}

LANG_SCRIPT(twc_Script_native_execute) {
    ScriptEntry s("twc_Script_native_execute", self, other, result, argc, args);
    const ScriptValue function = s.Arg(0);
    const ScriptValue count = s.Arg(1);
    int n = -1;
    for (int k = 0; k <= kMaxNativeArguments; ++k)
        if (lang::Equal(count, ScriptValue(k))) n = k;
    if (n < 0) {
        ScriptValue out;
        NativeExecute(self, function.Raw(), kMaxNativeArguments + 1, nullptr, out.Raw());
        return s.Return(out);
    }
    const ScriptValue stack = s.Self(lang::v_stack);
    const RefDynamicArrayOfRValue* items = RValue_GetArray(&stack.Raw());
    const double first = s.Arg(2).Real();
    const int32_t length = items ? items->length : 0;
    if (n > 0 && !(first >= 0 && first + n <= length))
        Error_Runtime("native_execute: arguments %g to %g, but the stack holds %d values", first,
                      first + n - 1, length);
    ScriptValue out;
    NativeExecute(self, function.Raw(), n, n ? items->items + static_cast<int32_t>(first) : nullptr,
                  out.Raw());
    return s.Return(out);
}

} // namespace console
