// Small helpers shared by the language scripts, on top of the compiled-script layer
// (engine/core/code/script_helpers.h): typed constants, the script operators (+, ==) with the value model's
// rules, direct calls of other game scripts, calls of built-ins that a later subsystem registers, and
// the once-per-constructor statics of a constructor's shared object.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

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

// Calls the built-in of that name, looked up when the call is made. For built-ins that the engine
// registers only once a later subsystem has landed; a missing one raises
// "<script>: the built-in <name> is not available".
ScriptValue CallLateBuiltin(const ScriptEntry& caller, const char* script, const char* name,
                            std::initializer_list<ScriptValue> args);
// The short name the game's scripts call it by.
inline ScriptValue Builtin(const ScriptEntry& caller, const char* script, const char* name,
                           std::initializer_list<ScriptValue> args) {
    return CallLateBuiltin(caller, script, name, args);
}

// A built-in variable (depth, alarm, image_alpha, room, fps_real...) of self, by name, read or written as
// compiled code reads and writes it; index is the array index (kNoIndex for the whole variable). A name
// the engine has not registered raises "<script>: the built-in variable <name> is not available".
ScriptValue GetBuiltinVariable(const ScriptEntry& s, const char* script, const char* name, int32_t index = kNoIndex);
void SetBuiltinVariable(const ScriptEntry& s, const char* script, const char* name, const ScriptValue& value,
                        int32_t index = kNoIndex);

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
