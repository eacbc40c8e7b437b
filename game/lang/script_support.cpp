#include "game/lang/script_support.h"

#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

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
    std::vector<RValue*> pointers;
    pointers.reserve(args.size());
    for (const ScriptValue& a : args) pointers.push_back(const_cast<RValue*>(&a.Raw()));
    ScriptValue out;
    function(caller.SelfObject(), caller.OtherObject(), out.Raw(), static_cast<int>(pointers.size()),
             pointers.empty() ? nullptr : pointers.data());
    return out;
}

ScriptValue CallLateBuiltin(const ScriptEntry& caller, const char* script, const char* name,
                            std::initializer_list<ScriptValue> args) {
    // A look-up by name walks the script and built-in tables, and the game's scripts call built-ins
    // every step: the position found is kept by the name's address (callers pass names that live as
    // long as the program) and checked against the table entry's name at each call, so a table filled
    // afresh (the game started again) is searched again.
    static std::unordered_map<const char*, int32_t> kept;
    int32_t& id = kept.try_emplace(name, -1).first->second;
    const BuiltinFunction* entry = id >= 0 ? Code_Function_GetEntry(id) : nullptr;
    if (!entry || std::strcmp(entry->name, name) != 0) {
        if (!Code_Function_Find(name, &id) || id < 0 || id >= kFirstScriptFunctionId) {
            id = -1;
            Error_Runtime("%s: the built-in %s is not available", script, name);
            return ScriptValue();
        }
    }
    const NameIdRef ref{name, id};
    return caller.Call(ref, args);
}

ScriptValue GetBuiltinVariable(const ScriptEntry& s, const char* script, const char* name, int32_t index) {
    ScriptValue out;
    const int32_t id = Variable_BuiltIn_Find(name);
    if (id < 0) {
        Error_Runtime("%s: the built-in variable %s is not available", script, name);
        return out;
    }
    Variable_GetInstanceValue(s.SelfObject(), id, index, &out.Raw(), false, false);
    return out;
}

void SetBuiltinVariable(const ScriptEntry& s, const char* script, const char* name, const ScriptValue& value,
                        int32_t index) {
    const int32_t id = Variable_BuiltIn_Find(name);
    if (id < 0) {
        Error_Runtime("%s: the built-in variable %s is not available", script, name);
        return;
    }
    Variable_SetOnObject(s.SelfObject(), id, index, &value.Raw());
}

void EnsureStatics(PLObjectBase* self, void (*fill)(PLObjectBase* statics)) {
    PLObjectBase* prototype = self ? PLObjectBase_GetPrototype(self) : nullptr;
    if (!prototype) return;
    const RValue* marker = prototype->FindSlot(kStaticsCopiedMarkerId);
    if (marker && marker->Kind() != VALUE_UNSET) return;
    ScriptValue holder;
    PLObjectBase* statics = RValue_NewStruct(&holder.Raw());
    if (!statics) return;
    fill(statics);
    Object_CopyStatic(self, prototype, statics);
}

void SetMethod(PLObjectBase* object, const NameIdRef& var, CompiledScriptFunction function) {
    ScriptValue method;
    RValue_MakeMethod(&method.Raw(), function, nullptr);
    ScriptEntry::Set(object, var.id, method);
}

void DefineGlobalFunction(PLObjectBase* self, const NameIdRef& var, CompiledScriptFunction function) {
    ScriptValue method;
    RValue_MakeMethod(&method.Raw(), function, self);
    ScriptEntry::Set(self, var.id, method);
}

} // namespace lang
