// Small helpers shared by the language scripts, on top of the compiled-script layer
// (engine/core/code/script_helpers.h): typed constants, the script operators (+, ==) with the value model's
// rules, direct calls of other game scripts, calls of engine built-ins by their names resolved once, and
// the once-per-constructor statics of a constructor's shared object.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/compiled_script.h"
#include "engine/core/code/script_helpers.h"
#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"
#include "engine/core/value_text.h"

namespace lang {

// A 64-bit integer value (token types and keyword types are stored as such).
ScriptValue Int64(int64_t n);
// A string value holding exactly these bytes (cut at a zero byte, as every string value is).
ScriptValue Text(std::string_view text);

// True when the built-in `string` would give the value's own text: a string that holds a text, converted
// while no array's or struct's text is being made (inside one, strings come out quoted). Such a value
// needs no conversion: a copy of it reads exactly as the built-in's result.
inline bool IsOwnText(const RValue& value) {
    return value.Kind() == VALUE_STRING && value.str && value.str->text && ValueText_GetDepth() == 0;
}

// a + b as compiled code adds (numbers add, strings join; a string plus anything else raises
// "unable to add a number to string").
ScriptValue Add(const ScriptValue& a, const ScriptValue& b);
// a - b as compiled code subtracts.
ScriptValue Sub(const ScriptValue& a, const ScriptValue& b);
// a == b as compiled code compares (the value comparison with the math epsilon, lenient mode).
bool Equal(const ScriptValue& a, const ScriptValue& b);
// a < b as compiled code orders (strict mode; not comparable counts as false).
bool Less(const ScriptValue& a, const ScriptValue& b);
// The value as a condition of compiled code (if, while).
bool Truth(const ScriptValue& value);

// Calls another compiled script of the game directly, as compiled code calls a global function: with
// the caller's self and other.
ScriptValue CallScript(CompiledScriptFunction function, const ScriptEntry& caller,
                       std::initializer_list<ScriptValue> args);

// A name in one of the engine's tables of built-ins, named once (game/lang/builtin_names.h): its id is
// found by name on first use and again only once the table has changed (as its version tells), so a
// use makes no look-up by name.
template <int32_t (*Find)(const char* name), uint32_t (*Version)()>
class ResolvedName {
public:
    constexpr explicit ResolvedName(const char* name) : m_ref{name, -1} {}
    ResolvedName(const ResolvedName&) = delete;
    ResolvedName& operator=(const ResolvedName&) = delete;

    const char* Name() const { return m_ref.name; }
    // The id; -1 while the table holds nothing of that name.
    int32_t Id() const {
        if (m_version != Version()) {
            m_ref.id = Find(m_ref.name);
            m_version = Version();
        }
        return m_ref.id;
    }
    // The name with its current id, as ScriptEntry::Call takes it.
    const NameIdRef& Ref() const {
        Id();
        return m_ref;
    }

private:
    mutable NameIdRef m_ref;
    mutable uint32_t m_version = 0; // the table version m_ref.id was found in; 0: never looked up
};

// The id of the built-in function of that name (only built-ins count: not a script or extension
// function of the name), or -1.
int32_t BuiltinFunctionId(const char* name);

// An engine built-in function the game's code calls, and a built-in variable it reads or writes.
using BuiltinRef = ResolvedName<BuiltinFunctionId, Code_Function_TableVersion>;
using BuiltinVariableRef = ResolvedName<Variable_BuiltIn_Find, Variable_BuiltIn_TableVersion>;

// Calls the built-in with the caller's self and other. One the engine has not registered raises
// "<script>: the built-in <name> is not available".
ScriptValue Builtin(const ScriptEntry& caller, const char* script, const BuiltinRef& builtin,
                    std::initializer_list<ScriptValue> args);

// A built-in variable (depth, alarm, image_alpha, room, fps_real...) of self, read or written as compiled
// code reads and writes it; index is the array index (kNoIndex for the whole variable). One the engine
// has not registered raises "<script>: the built-in variable <name> is not available".
ScriptValue GetBuiltinVariable(const ScriptEntry& s, const char* script, const BuiltinVariableRef& variable,
                               int32_t index = kNoIndex);
void SetBuiltinVariable(const ScriptEntry& s, const char* script, const BuiltinVariableRef& variable,
                        const ScriptValue& value, int32_t index = kNoIndex);
// The variable's id; -1, with that error raised, when the engine has not registered it.
int32_t BuiltinVariableId(const char* script, const BuiltinVariableRef& variable);

// The shared object of a constructor is the prototype of `self` (set by new). When its statics have
// not been stored yet, `fill` stores them into a new statics struct, which is then copied onto the
// shared object once (Object_CopyStatic); later constructions find them in place.
void EnsureStatics(PLObjectBase* self, void (*fill)(PLObjectBase* statics));
// Stores an unbound method value of a compiled function under a variable of an object.
void SetMethod(PLObjectBase* object, const NameIdRef& var, CompiledScriptFunction function);
// Stores a method value of a compiled function bound to `self` under a variable of self (how script
// files define their global functions when the global object runs their initialiser).
void DefineGlobalFunction(PLObjectBase* self, const NameIdRef& var, CompiledScriptFunction function);

} // namespace lang
