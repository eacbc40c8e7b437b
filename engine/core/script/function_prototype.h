// The Function prototype of the object runtime (toString, apply, call, bind) and the Function
// constructor.
//
// Main thread only.
#pragma once

class PLObjectBase;
struct RValue;

// Makes the Function prototype (a method object of class "[[Function]]" whose call gives undefined,
// "length" 0) with toString, apply, call and bind, and the Function constructor (call and construct do
// nothing), defined on the global object (when there is one) as "Function". The Object prototype,
// made later, becomes the Function prototype's prototype.
void JS_InitFunctionPrototype();

// Function.prototype's methods (self the function object).
void JS_FunctionToString(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_FunctionApply(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_FunctionCall(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_FunctionBind(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
