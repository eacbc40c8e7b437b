// The property operations of script objects by name: the default get-own, define and delete
// operations that nearly every object of the object runtime carries (installed as its native property
// callbacks), the dispatchers that find an object's operation up its prototype chain, the read through
// the chain and assignment ([[Put]] with its [[CanPut]] test).
//
// Properties are keyed by the name's variable id. Attribute bits live in the flags word of the stored
// value: kValueFlagEnumerable (1), kValueFlagConfigurable (2), kValueFlagWritable (4). A value passed as
// a property descriptor carries the wanted attribute bits in the same word. A property whose value is
// an accessor object (object type 2: slot 0 getter, slot 1 setter) is an accessor property.
//
// Storing a copy always follows the value rules: strings and arrays gain a reference (arrays are
// claimed by the current owner), objects pass the write barrier, the old contents are released first.
//
// Array objects carry their own get-own and put operations, digit names addressing elements
// (engine/core/script/array_objects.h); so do arguments objects (engine/core/script/arguments_object.h),
// whose assignment JS_Put routes by their class name.
//
// Main thread only.
#pragma once

#include <cstdint>

struct RValue;
class PLObjectBase;

// Results of a put (define) operation.
inline constexpr int kPutRejected = 0;
inline constexpr int kPutDefined = 1;
inline constexpr int kPutRejectedThrow = 2;

// A raw destination becomes an object value holding a new plain object: a struct with the Object
// prototype (none while the object runtime is off), extensible, class name "Object" (not locked) and
// the three default operations. Returns the object.
PLObjectBase* JS_NewPlainObject(RValue* destination);
// In one go, the object that JS_NewPlainObject followed by these steps makes: the prototype becomes
// `prototype` (null included), a non-null one passing the write barrier with the object as holder,
// and a non-null className replaces "Object" (still not locked). Every barrier of that sequence is
// passed in the same order, so a collection in progress sees the same stores. Returns the object.
PLObjectBase* JS_NewPlainObjectWithPrototype(RValue* destination, PLObjectBase* prototype, const char* className);
// True when the object exists and its class name is exactly `name`.
bool JS_IsClass(const PLObjectBase* object, const char* name);
// Stores in the object's internal slot 0 (attribute bits 6) a new plain object whose "constructor"
// (attribute bits 6) is the object itself, as wrapper and error objects carry.
void JS_AttachConstructorLink(PLObjectBase* object);
// Gives an object the three default operations.
void JS_SetDefaultPropertyOperations(PLObjectBase* object);

// True for every value except unset and an object value holding an accessor object.
bool JS_IsDataDescriptor(const RValue* value);
// True for an object value holding an accessor object.
bool JS_IsAccessorValue(const RValue* value);

// The default get-own operation: the result becomes unset; when the object's own property map holds
// the name's id, the result takes that property's value bit for bit (kind, payload and flags word; no
// reference is taken).
void JS_DefaultGetOwnProperty(PLObjectBase* object, RValue* result, const char* name);
// The default define operation (see the .cpp for the attribute rules). Returns kPutDefined, or
// kPutRejected / kPutRejectedThrow (with the throw flag); it raises nothing itself, except the runtime
// error "these are both accessors i guess??" when an accessor is redefined by an accessor.
int JS_DefaultDefineOwnProperty(PLObjectBase* object, const char* name, RValue* descriptor, bool throwFlag);
// The default delete operation: the result (initialised) becomes a bool. On an "Array" or "Arguments"
// object a name of one or more digits deletes an element: below the length it becomes undefined (the
// length unchanged) and the result is true, past it nothing changes and the result is false. Otherwise
// a non-configurable property
// is kept (false); with the strict flag that raises the TypeError "Trying to delete a non-configurable
// variable in a strict mode script.". An absent name gives true.
void JS_DefaultDeleteProperty(PLObjectBase* object, RValue* result, const char* name, bool strict);

// The first get-own operation found from the object up its chain, applied to the object; the result
// (raw or plain) becomes unset when there is none.
void JS_GetOwnProperty(PLObjectBase* object, RValue* result, const char* name);
// The first put operation found from the object up its chain (the default define when none).
int JS_DefineOwnPropertyByName(PLObjectBase* object, const char* name, RValue* descriptor, bool throwFlag);
// The same with the name given as a string value (the empty name for any other kind).
int JS_DefineOwnProperty(PLObjectBase* object, const RValue* name, RValue* descriptor, bool throwFlag);
// The first delete operation found from the object up its chain (the default when none).
void JS_DeleteProperty(PLObjectBase* object, RValue* result, const char* name, bool strict);
// Reads through the chain: the first own property found from the object up that is not unset, bit for
// bit (no reference taken); unset when none. Returns the found value's kind.
uint32_t JS_GetProperty(PLObjectBase* object, RValue* result, const char* name);

// [[CanPut]]: whether an assignment of the name may proceed.
bool JS_CanPut(PLObjectBase* object, const char* name);
// [[Put]]: assignment. An inherited accessor's setter is called with the object as self; a new
// property gets attribute bits 7, an existing one keeps its bits. When the assignment may not proceed:
// with the throw flag the TypeError "NoMessage", else 0. Returns 1, 0, or the define operation's code.
int JS_Put(PLObjectBase* object, const char* name, const RValue* value, bool throwFlag);
