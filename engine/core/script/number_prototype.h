// Number objects of the object runtime: the Number prototype (toString with a radix, toFixed,
// toExponential, toPrecision, valueOf, toLocaleString), the Number constructor and its constants, and
// the Number wrapper objects that ToObject makes of numbers.
//
// Main thread only.
#pragma once

class PLObjectBase;
struct RValue;

// Makes the Number prototype (class "Number", prototype the Object prototype, own
// "[[PrimitiveValue]]" 0) and the Number constructor (its own prototype the Object prototype; MAX_VALUE,
// MIN_VALUE, NaN, NEGATIVE_INFINITY, POSITIVE_INFINITY), defined on the global object as "Number".
void JS_InitNumberPrototype();

// new Number(v): a Number object whose "[[PrimitiveValue]]" is ToNumber(v) (0 without arguments).
void JS_NewNumberObject(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
// Number(v) called: ToNumber of the argument (0 without one); a failure raises the TypeError "Could
// not convert to a number".
void JS_NumberFunction(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);

// The prototype's methods (self a Number object).
void JS_NumberToString(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_NumberToLocaleString(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_NumberValueOf(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_NumberToFixed(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_NumberToExponential(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_NumberToPrecision(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
