// The seven standard error types of the object runtime: for each a prototype (class "[[Error]]",
// "name", "message" "" and toString) and a constructor that makes error objects of the type.
//
// Main thread only.
#pragma once

class PLObjectBase;
struct RValue;

// Makes Error, EvalError, RangeError, ReferenceError, SyntaxError, TypeError and URIError in this
// order (Error's prototype under the Object prototype, the others under Error's), then defines each
// constructor on the global object (when there is one) under the type's name, attribute bits 0.
void JS_InitErrorTypes();

// The error types' toString: self must be an error object (class "Error"), else the TypeError
// "NoMessage"; "name: message", or only the one that is not empty.
void JS_ErrorToString(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
