// Method values: a script value of kind object whose object is a CScriptRef, a callable that names one
// function (a compiled script function, a built-in, or a script that runs as bytecode) and optionally
// binds the self it runs with. Compiled scripts call them through Method_Call; constructors give their
// new structs the script's shared static object through Method_FromScriptId.
//
// Shared static object of a script: one plain struct per script (and per code record of a function
// that is not a script), made on first use, whose "toString" gives the struct text of its own
// properties. It is the prototype of the structs the script builds as a constructor and the static
// object of the script's method values, so statics and methods declared in a constructor are shared by
// all its structs. The global object container keeps every static object alive for the whole run.
#pragma once

#include <cstdint>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/compiled_script.h"
#include "engine/core/object_base.h"

class CScript;

// The has-instance operation that instanceof calls on a function object of the object runtime:
// 0 false, 1 true, 2 the function's prototype slot holds no object.
using HasInstanceFn = int (*)(PLObjectBase* function, const RValue* value);

class CScriptRef : public PLObjectBase {
public:
    // Object type 3, the game's instance-variable count as slot count (no slot array), unset as
    // default kind; no function, unbound (scope and boundSelf unset); registered with the collector.
    CScriptRef();
    // Owns none of the objects it points at.
    ~CScriptRef() override = default;

    // Marks the method and queues its scope, bound self and static object.
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;

    CScript* vmScript = nullptr;                 // a script that runs as bytecode
    BuiltinFunctionPtr builtinFn = nullptr;      // a built-in
    int32_t builtinArgumentCount = 0;            // its declared argument count (-1: any number)
    CompiledScriptFunction compiledFn = nullptr; // a compiled script function
    RValue scope;                                // environment object of a bytecode closure, else unset
    RValue boundSelf;                            // the object bound as self; unset when unbound
    PLObjectBase* staticObject = nullptr;        // the shared static object of the method's script
    HasInstanceFn hasInstanceFn = nullptr;       // instanceof on function objects of the object runtime
    BuiltinFunctionPtr constructFn = nullptr;    // new on such function objects
    const char* functionName = nullptr;          // the script's name, not owned
};

// True when calling the method runs something: a bytecode script, a built-in or a compiled function.
// A bound function object of the object runtime carries none of them.
inline bool Method_HasCode(const CScriptRef* method) {
    return method->vmScript || method->builtinFn || method->compiledFn;
}

// Calls a method value with `argc` arguments given as an array of pointers; returns `result`, whose old
// contents are released first (it is undefined unless the callee sets it).
//  - A number (real, int32, int64, bool) is a function id: a built-in's table index or 100000 + a
//    script index is turned into an unbound method value of that function first; any other number
//    raises "attempting to call invalid function with script index %d".
//  - Any other value that holds no method object raises "argument is not a method, unable to call".
//  - A compiled function is called with the bound object as self when the method is bound (else the
//    caller's self), the caller's other and the caller's pointer array unchanged.
//  - Built-ins and bytecode scripts get counted copies of the arguments in a contiguous array (through
//    Method_Invoke); the copies are released when the call returns or raises.
RValue& Method_Call(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, const RValue* method,
                    RValue** args);

// The shared static object of the script with that function id (100000 + index), made on first use
// with class name "[[Method]]"; null for ids below 100000 and for ids that name no script.
PLObjectBase* Method_FromScriptId(int32_t id);

// A new shared static object: an extensible plain struct with no prototype, class name "[[Method]]",
// a native "toString" giving its struct text (attribute flags 6) and the default get-own-property
// callback, added to the global object container. Callers may rename it (the class name is not locked).
PLObjectBase* Method_CreatePrototype();

// Gives a method the static object of its script (made on first use, with `name` as class name) and
// the script's constructor flag.
void Method_BindScript(CScriptRef* method, CScript* script, const char* name);

// The "toString" of method values: "function", or "function " followed by the method's functionName.
void Method_ToString(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);

// The shared prototype of method values made from function ids: class "[[Method]]", "toString" is
// Method_ToString; made on first use and kept alive by the global object container.
PLObjectBase* Method_GetPrototype();

// What the built-in `method` (target, function id) makes: the result (initialised) becomes a method
// value of class "method" with the shared method prototype, naming the built-in (an id below the number
// of built-ins) or the script (100000 + index) and bound to the target's object when the target is an
// object value holding one (else unbound). A script's method carries its static object (made on first
// use with the script's name as class name), its name and the constructor flag from bit 31 of its code
// index. False, with the result unchanged, when the id names no built-in and no script.
bool Method_MakeFromFunctionId(RValue* result, const RValue* target, int32_t id);

// A raw destination becomes an object value holding a new method object. Returns the method object
// (null when it could not be made; the destination is then an object value holding null).
CScriptRef* RValue_NewMethodRef(RValue* destination);

// A raw destination becomes an object value holding a new method object of the compiled function,
// bound to `self` when one is given. When a script is bound to that function, the method gets the
// script's static object (made on first use, with the script's name as class name) and, for a script
// whose code index has bit 31 set, the constructor flag.
void RValue_MakeMethod(RValue* destination, CompiledScriptFunction function, PLObjectBase* self);
