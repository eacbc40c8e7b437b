/*
 * Wraps the engine's value operators, built-in lookups and method values so that language scripts
 * can work with ScriptValue. Built-ins go through a resolved id: Builtin and the two variable
 * accessors check it first, and a missing name raises a runtime error instead of reaching the
 * engine. A constructor passes EnsureStatics a fill function, which puts its methods on a fresh
 * struct, for instance through SetMethod, before they are copied to the prototype.
 */
#include "game/lang/script_support.h"

#include <string>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/variable_access.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script/operator_builtins.h"
#include "engine/core/value_compare.h"
#include "engine/core/value_operators.h"

namespace lang {

ScriptValue Int64(int64_t n) {
    ScriptValue v;
    v.Raw() = RValue_MakeInt64(n);
    return v;
}

ScriptValue Text(std::string_view text) {
    // A view need not end in a zero byte, so the copy supplies the terminator that c_str()
    // promises.
    const std::string copy(text);
    return ScriptValue(copy.c_str());
}

ScriptValue Add(const ScriptValue& a, const ScriptValue& b) {
    ScriptValue out;
    RValue raw;
    RValue_Add(&raw, &a.Raw(), &b.Raw());
    out.Raw() = raw;
    return out;
}

ScriptValue Sub(const ScriptValue& a, const ScriptValue& b) {
    ScriptValue out;
    RValue raw;
    RValue_Sub(&raw, &a.Raw(), &b.Raw());
    out.Raw() = raw;
    return out;
}

bool Equal(const ScriptValue& a, const ScriptValue& b) {
    return CompareResult_Equal(RValue_Compare(&a.Raw(), &b.Raw(), MathEpsilon, false));
}

bool Less(const ScriptValue& a, const ScriptValue& b) {
    return CompareResult_Less(RValue_Compare(&a.Raw(), &b.Raw(), MathEpsilon, true));
}

bool Truth(const ScriptValue& value) { return RValue_ToBool(&value.Raw()); }

ScriptValue CallScript(CompiledScriptFunction function, const ScriptEntry& caller,
                       std::initializer_list<ScriptValue> args) {
    ArgumentPointers pointers(args);
    ScriptValue out;
    function(caller.SelfObject(), caller.OtherObject(), out.Raw(), pointers.Count(), pointers.Data());
    return out;
}

int32_t BuiltinFunctionId(const char* name) {
    int32_t id = kFunctionIdNone;
    // Ids from 0 up to but not including kFirstScriptFunctionId pass. BuiltinRef caches the
    // result, kFunctionIdNone included, until the function table's version changes.
    if (!Code_Function_Find(name, &id) || id < 0 || id >= kFirstScriptFunctionId) return kFunctionIdNone;
    return id;
}

ScriptValue Builtin(const ScriptEntry& caller, const char* script, const BuiltinRef& builtin,
                    std::initializer_list<ScriptValue> args) {
    if (builtin.Id() == kFunctionIdNone) {
        Error_Runtime("%s: the built-in %s is not available", script, builtin.Name());
        return ScriptValue();
    }
    return caller.Call(builtin.Ref(), args);
}

int32_t BuiltinVariableId(const char* script, const BuiltinVariableRef& variable) {
    const int32_t id = variable.Id();
    if (id < 0) Error_Runtime("%s: the built-in variable %s is not available", script, variable.Name());
    return id;
}

ScriptValue GetBuiltinVariable(const ScriptEntry& s, const char* script, const BuiltinVariableRef& variable,
                               int32_t index) {
    ScriptValue out;
    // With a negative id the error has already been raised, and out is returned just as it was
    // constructed.
    const int32_t id = BuiltinVariableId(script, variable);
    if (id >= 0) Variable_GetInstanceValue(s.SelfObject(), id, index, &out.Raw(), false, false);
    return out;
}

void SetBuiltinVariable(const ScriptEntry& s, const char* script, const BuiltinVariableRef& variable,
                        const ScriptValue& value, int32_t index) {
    const int32_t id = BuiltinVariableId(script, variable);
    if (id >= 0) Variable_SetOnObject(s.SelfObject(), id, index, &value.Raw());
}

void EnsureStatics(PLObjectBase* self, void (*fill)(PLObjectBase* statics)) {
    PLObjectBase* prototype = self ? PLObjectBase_GetPrototype(self) : nullptr;
    if (!prototype) return;
    const RValue* marker = prototype->FindSlot(kStaticsCopiedMarkerId);
    // A missing slot and an unset one both mean the statics are not stored yet. This function does
    // not write the marker itself, so filling only once depends on the copy below leaving it on
    // the prototype.
    if (marker && marker->Kind() != VALUE_UNSET) return;
    // Holds the new struct while fill and the copy work on it, so it must stay in scope until
    // Object_CopyStatic returns.
    ScriptValue holder;
    PLObjectBase* statics = RValue_NewStruct(&holder.Raw());
    if (!statics) return;
    fill(statics);
    Object_CopyStatic(self, prototype, statics);
}

void SetMethod(PLObjectBase* object, const NameIdRef& var, CompiledScriptFunction function) {
    ScriptValue method;
    // The null self leaves the method unbound, so one value on a prototype can serve every struct
    // that shares it.
    RValue_MakeMethod(&method.Raw(), function, nullptr);
    ScriptEntry::Set(object, var.id, method);
}

void DefineGlobalFunction(PLObjectBase* self, const NameIdRef& var, CompiledScriptFunction function) {
    ScriptValue method;
    RValue_MakeMethod(&method.Raw(), function, self);
    ScriptEntry::Set(self, var.id, method);
}

} // namespace lang
