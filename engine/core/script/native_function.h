// Function objects of the object runtime: native function objects (the methods of the standard
// prototypes, native class methods, accessors of built-in variables and array lengths), the
// has-instance and construct operations of function objects, and the value-sameness test that
// property definition uses.
//
// A native function object is a method object (CScriptRef) with the Function prototype (none while the
// object runtime is off), extensible, class name "Function", the default property operations, the
// routine as its built-in, has-instance Function_HasInstance, construct Function_ConstructPlain when it
// can be constructed, and a "length" property (the declared argument count, no attribute bits).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/core/code/builtin_table.h"

struct RValue;
class CScriptRef;
class PLObjectBase;

// A new native function object of the routine; `length` is the declared argument count. Without
// `constructible` it has no construct operation (it cannot be used with new).
CScriptRef* Function_CreateNative(BuiltinFunctionPtr routine, int length, bool constructible);

// Defines a method on the target: a new native function object (not constructible) of the routine
// with that "length", as the named property with the attribute bits (6 for the standard prototypes).
void Function_DefineMethod(PLObjectBase* target, const char* name, BuiltinFunctionPtr routine, int length,
                           uint32_t attributes = 6);
// A constructor: a native function object whose call operation is `call` and construct operation
// `construct`, with that "length"; its prototype slot (internal slot 0, attribute bits 6) refers to
// `prototype`, and the prototype's "constructor" becomes the constructor with `linkAttributes`.
CScriptRef* Function_CreateConstructor(BuiltinFunctionPtr call, BuiltinFunctionPtr construct, int length,
                                       PLObjectBase* prototype, uint32_t linkAttributes);

// The default construct operation of native functions: the result becomes a new plain object.
void Function_ConstructPlain(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);

// A function object wrapping a getter (length 0, a BuiltinVariableGetter) or a setter (length 1, a
// BuiltinVariableSetter) of a built-in variable: the routine is kept in its "[[Call_Cpp_Builtin]]"
// property as a pointer value, which the accessor calls go through.
CScriptRef* Function_CreateForBuiltinAccessor(void* routine, int length);
// An accessor object (object type 2) whose slots hold function objects of the built-in variable's
// getter and setter (each may be null: its slot stays unset).
PLObjectBase* Accessor_CreateForBuiltinVariable(void* getter, void* setter);
// An accessor object whose slots hold native function objects ("length" 0, not constructible) of the
// two routines (each may be null: its slot stays unset).
PLObjectBase* Accessor_CreateNative(BuiltinFunctionPtr getter, BuiltinFunctionPtr setter);

// Whether two values are the same for property redefinition: false when the kinds differ or lie above
// null; numbers by numeric value (NaN differs from NaN, 0 equals -0); strings by text; undefined and
// null always; objects by identity; anything else false.
bool JS_SameValue(const RValue* a, const RValue* b);

// The has-instance operation of function objects: 0 when the value is no object value (or its chain
// does not reach the function's prototype object), 1 when it does, 2 when the function's prototype slot
// (internal slot 0) holds no object.
int Function_HasInstance(PLObjectBase* function, const RValue* value);

// The construct operation of script function objects (self is the function object): the result
// becomes a new plain object whose prototype is the function's prototype slot object (none when the
// slot holds no object); a function that runs as bytecode runs with the new object as self.
void Function_Construct(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
