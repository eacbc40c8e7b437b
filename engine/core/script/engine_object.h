// The engine object of the object runtime ("tw" on the global object): every built-in function of the
// built-in table as a native function object, the named constants (except one named "global") and the
// exposed built-in variables as accessors of their get and set routines, all with attribute bits 1.
//
// The set-up makes it empty and links the global object's scope chain to it at once, so that look-ups
// through the global scope reach it; it is filled on first use: the first read of "tw" (the set-up
// defines "tw" as an accessor whose getter fills the object and replaces "tw" by it, attribute bits 1)
// or the first look-up, store or delete through the global scope chain.
//
// Main thread only.
#pragma once

class PLObjectBase;
struct RValue;

// Makes the empty engine object, links the global object's scope chain to it and defines the lazy
// "tw" on the global object (nothing without one).
void JS_DefineEngineObjectAccessor();
// The engine object, made and filled now when the object runtime is set up and that has not
// happened yet; null without the object runtime.
PLObjectBase* JS_GetEngineObject();

// Whether the set-up's engine object still waits to be filled.
extern bool g_EngineObjectPending;
// Fills a waiting engine object before something walks the global scope chain.
inline void JS_PrepareGlobalScope() {
    if (g_EngineObjectPending) [[unlikely]]
        JS_GetEngineObject();
}
// True when the built-in variable of that name is among the ones the engine object exposes.
bool String_IsGlobalBuiltinName(const char* name);
// Defines every built-in variable whose name is (globalNames) or is not (!globalNames) among those as
// an accessor property of its get and set routines on the target, with attribute bits 1.
void JS_AddBuiltinVariableAccessors(PLObjectBase* target, bool globalNames);
