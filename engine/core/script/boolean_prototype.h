// Boolean objects of the object runtime: the Boolean prototype and constructor, and the Boolean
// wrapper objects that ToObject makes of bools.
//
// Main thread only.
#pragma once

class PLObjectBase;
struct RValue;

// Makes the Boolean prototype (class "Boolean", prototype the Object prototype, own
// "[[PrimitiveValue]]" false) with toString and valueOf, and the Boolean constructor (call: ToBoolean;
// new: a Boolean object), defined on the global object (when there is one) as "Boolean".
void JS_InitBooleanPrototype();

// new Boolean(v): a plain "Object" given the Boolean prototype and class name "Boolean", its own
// "[[PrimitiveValue]]" (attribute bits 0) the bool ToBoolean(v) (false without arguments), with the
// constructor link in internal slot 0.
void JS_BooleanConstruct(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
