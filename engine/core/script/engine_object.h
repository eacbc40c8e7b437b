// The engine object of the object runtime ("tw" on the global object): every built-in function of the
// built-in table as a native function object, the named constants (except one named "global") and the
// exposed built-in variables as accessors of their get and set routines, all with attribute bits 1.
//
// It is made on first use, not at start-up: the set-up defines "tw" on the global object as an
// accessor whose getter makes the engine object, replaces "tw" by it (attribute bits 1) and links the
// global object's scope chain to it.
//
// Main thread only.
#pragma once

class PLObjectBase;
struct RValue;

// Defines the lazy "tw" on the global object (nothing without one).
void JS_DefineEngineObjectAccessor();
// The engine object, made now when the object runtime is set up and it does not exist yet; null
// without the object runtime.
PLObjectBase* JS_GetEngineObject();
// True when the built-in variable of that name is among the ones the engine object exposes.
bool String_IsGlobalBuiltinName(const char* name);
// Defines every built-in variable whose name is (globalNames) or is not (!globalNames) among those as
// an accessor property of its get and set routines on the target, with attribute bits 1.
void JS_AddBuiltinVariableAccessors(PLObjectBase* target, bool globalNames);
