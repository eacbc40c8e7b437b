// Accessor properties and property descriptors of the object runtime.
//
// An accessor object is a PLObjectBase of object type 2 whose internal slot 0 holds the getter and slot
// 1 the setter, each a method object stored as a value of kind accessor (11); an unset slot means there
// is no getter or no setter. A getter or setter runs as a built-in (called with self as self and other)
// or through the native "[[Call_Cpp_Builtin]]" routine that a built-in variable's function object
// carries; one that runs as bytecode runs on the bytecode interpreter (engine/core/code/vm_exec.h).
//
// Main thread only.
#pragma once

struct RValue;
class PLObjectBase;

// A new accessor object: two unset slots, object type 2.
PLObjectBase* Accessor_Create();
// Stores a function into slot 0 (getter) or 1 (setter) of an accessor object: an object value holding
// an object is stored as an accessor value (kind 11) through the write barrier; anything else leaves
// the slot undefined.
void Accessor_StoreFunction(PLObjectBase* accessor, int slot, const RValue* function);

// Calls the getter of an accessor value with self; the getter's result goes into result (raw or
// initialised; it becomes undefined when the accessor has no getter). Nothing happens unless the value
// holds an accessor object.
void Accessor_CallGetter(PLObjectBase* self, RValue* result, const RValue* accessor);
// Calls the setter of an accessor value with self and value; the setter's result is dropped. An
// accessor without setter ignores the write (the accessor property itself is left as it is).
void Accessor_CallSetter(PLObjectBase* self, const RValue* value, const RValue* accessor);

// A named read that calls getters: out (raw) receives a counted copy of the property read through the
// chain (JS_GetProperty; unset when absent), which the caller releases. An accessor value is replaced
// by its getter's result, or by undefined when it has no getter.
void JS_GetPropertyValue(PLObjectBase* object, RValue* out, const char* name);

// Builds a property descriptor value from a descriptor object ("value", "enumerable", "configurable",
// "writable", "get", "set"): out (raw) becomes a copy of "value" or an accessor object, with the
// attribute bits in its flags word. Returns 0, or 1 when d is no object value or describes an invalid
// descriptor (a getter or setter that is not callable or undefined, or mixed with "value" or
// "writable"); the caller raises the error.
int JS_ToPropertyDescriptor(RValue* out, const RValue* d);

// The result (initialised) becomes a descriptor object for a property value (undefined for an
// undefined or unset value): "get"/"set" for an accessor, else "value"/"writable"; then "enumerable" and
// "configurable"; all with attribute bits 7.
void JS_FromPropertyDescriptor(RValue* result, const RValue* p);
