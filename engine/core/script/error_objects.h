// Error objects of the object runtime and the throwers that raise them.
//
// An error object is a plain "Object" struct turned into an error: the prototype of its error type,
// extensible, class name "Error", the string members "message", "name" and "callstack" (always "") with
// attribute bits 0, and in internal slot 0 (attribute bits 6) a link object whose "constructor"
// (attribute bits 6) is the error object.
//
// A thrower builds an error object and throws it as a script exception: a PLTWCException carrying the
// error object, which script try/catch catches as that value. JS_ThrowTypeError raises a plain runtime
// error with the message instead while the object runtime is off (g_HeaderObjectRuntime clear).
//
// Main thread only.
#pragma once

#include <cstdint>

struct RValue;
class PLObjectBase;

// The result (initialised) becomes an error object of that type; the message is the text of argument
// 0 (argument text reader), "" without arguments.
void JS_CreateErrorObject(const char* typeName, PLObjectBase* typePrototype, RValue& result, PLObjectBase* self,
                          PLObjectBase* other, int argc, RValue* args);

// Throw a new error object of the type with the message. They return only while runtime errors are
// suppressed (a TypeError with the object runtime off); the caller then stops its work and returns.
void JS_ThrowRangeError(const char* message);
void JS_ThrowReferenceError(const char* message);
void JS_ThrowSyntaxError(const char* message);
void JS_ThrowTypeError(const char* message);

// Built-in signature: always throws the TypeError "NoMessage" (getter and setter of the "caller" and
// "arguments" properties of bound functions).
void JS_ThrowerAccessor(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
