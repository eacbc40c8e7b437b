// Calling into the game's code from tests with owned values as arguments: built-ins by id (and `new`),
// method values and compiled scripts, each handed the values' raw forms as the calling conventions take
// them; and reading the elements of an array value.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/compiled_script.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/method_value.h"
#include "engine/core/script_array.h"
#include "game/lang/lang_names.h"

namespace scriptcall {

using Args = std::initializer_list<ScriptValue>;

// The arguments' raw values, as the calls take them: a count and an array (null when empty).
class RawArgs {
  public:
    template <typename Values>
    explicit RawArgs(const Values& values) {
        for (const ScriptValue& v : values) m_pointers.push_back(const_cast<RValue*>(&v.Raw()));
    }
    int Count() const { return static_cast<int>(m_pointers.size()); }
    RValue** Data() { return m_pointers.empty() ? nullptr : m_pointers.data(); }

  private:
    std::vector<RValue*> m_pointers;
};

// Calls the built-in with that id with the global object as self and other.
inline ScriptValue Builtin(int32_t id, Args args) {
    RawArgs raw(args);
    ScriptValue out;
    PLObjectBase* global = Variable_GetGlobalObject();
    Builtin_CallByIndex(global, global, out.Raw(), raw.Count(), id, raw.Data());
    return out;
}

// `new` with a constructor (its function id, or the method value a script file bound).
inline ScriptValue New(const ScriptValue& constructor, Args args) {
    std::vector<ScriptValue> all{constructor};
    all.insert(all.end(), args.begin(), args.end());
    RawArgs raw(all);
    ScriptValue out;
    PLObjectBase* global = Variable_GetGlobalObject();
    Builtin_CallByIndex(global, global, out.Raw(), raw.Count(), lang::f_new.id, raw.Data());
    return out;
}

// Calls a value as a function (a method value, or a function id) with `self` as self and other.
inline ScriptValue Method(PLObjectBase* self, const ScriptValue& function, RawArgs raw) {
    ScriptValue out;
    Method_Call(self, self, out.Raw(), raw.Count(), &function.Raw(), raw.Data());
    return out;
}
inline ScriptValue Method(PLObjectBase* self, const ScriptValue& function, Args args) {
    return Method(self, function, RawArgs(args));
}
inline ScriptValue Method(PLObjectBase* self, const ScriptValue& function, const std::vector<ScriptValue>& args) {
    return Method(self, function, RawArgs(args));
}

// Runs a compiled script with `self` as self and other.
inline ScriptValue Script(CompiledScriptFunction script, PLObjectBase* self, Args args) {
    RawArgs raw(args);
    ScriptValue out;
    script(self, self, out.Raw(), raw.Count(), raw.Data());
    return out;
}

// The length of an array value; -1 for anything else.
inline int32_t Length(const ScriptValue& array) {
    const RefDynamicArrayOfRValue* a = RValue_GetArray(&array.Raw());
    return a ? a->length : -1;
}

// A copy of an array's element.
inline ScriptValue At(const ScriptValue& array, int32_t i) {
    return ScriptValue::Copy(*RValue_ArrayIndex(const_cast<RValue*>(&array.Raw()), i));
}

} // namespace scriptcall
