// The callable test of the object runtime.
//
// First form: the object runtime completes it (the runtime error for the engine-only kinds).
#pragma once

struct RValue;

// True for an object value holding a method object (object type 3); false otherwise.
bool JS_IsCallable(const RValue* value);
