// The Array prototype of the object runtime and the Array constructor.
//
// The prototype is a plain object of class "[[Array]]" (so it is no array itself) whose prototype is
// the Object prototype. Its methods follow the edition 5 Array methods: join, toLocaleString, pop,
// push (with more than one value), reverse, shift, slice and splice are generic and address elements
// through decimal index names and "length" on any object; the others work on the element store of an
// array object directly, skip holes and leave any other self unchanged (with an undefined result, or
// the result that an empty array gives).
//
// Main thread only.
#pragma once

struct RValue;
class PLObjectBase;

// Makes the Array prototype and constructor (with isArray) and defines "Array" on the global object.
void JS_InitArrayPrototype();

void JS_Array_ToString(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Array_ToLocaleString(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Array_Concat(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Array_Join(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Array_Pop(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Array_Push(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Array_Reverse(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Array_Shift(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Array_Slice(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Array_Sort(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Array_Splice(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Array_Unshift(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Array_IndexOf(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Array_LastIndexOf(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Array_Every(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Array_Some(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Array_ForEach(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Array_Map(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Array_Filter(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Array_Reduce(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Array_ReduceRight(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
