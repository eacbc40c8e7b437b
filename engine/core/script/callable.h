// The callable test of the object runtime.
#pragma once

struct RValue;
class PLObjectBase;

// True for an object value holding a method object (object type 3). False for the other script kinds
// (numbers, strings, undefined, null, bool, unset, other objects); the engine-only kinds (array,
// pointer, vectors, matrix, accessor, iterator) raise "unhandled type for JS_IsCallable %d" first.
bool JS_IsCallable(const RValue* value);
// The same test without the error: true exactly for an object value holding a method object. For the
// engine's own code, which meets every kind of value.
bool JS_IsMethodValue(const RValue* value);
// True when the object is a method object (object type 3).
bool Object_IsMethod(const PLObjectBase* object);
