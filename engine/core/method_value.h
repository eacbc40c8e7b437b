// Method values: a script value of kind object whose object is a CScriptRef, a callable that names
// one function and optionally binds the self it runs with. Compiled scripts call them through
// Method_Call.
//
// First form: a CScriptRef names a compiled script function only; the method-value code completes it
// (built-ins and bytecode scripts, closures' scope, the shared static objects, the method prototype,
// function ids turned into method values).
#pragma once

#include <cstdint>

#include "engine/code/compiled_script.h"
#include "engine/core/object_base.h"

class CScriptRef : public PLObjectBase {
  public:
    // Object type 3, the game's instance-variable count as slot count, unset as default kind,
    // registered with the collector; no function, unbound.
    CScriptRef();

    CompiledScriptFunction compiledFn = nullptr; // the compiled function called
    RValue boundSelf;                            // the object bound as self; unset when unbound
    const char* functionName = nullptr;          // the script's name, not owned
};

// Calls a method value with `argc` arguments given as an array of pointers; returns `result`.
// A bound method runs with its bound object as self, an unbound one with the caller's self.
// Errors: "argument is not a method, unable to call" for a value that holds no method object;
// "attempting to call invalid function with script index %d" for a number (in this first form no
// number names a built-in or a script yet).
RValue& Method_Call(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, const RValue* method,
                    RValue** args);
