// The Object prototype (the root of every prototype chain) and the Object constructor with its static
// functions.
//
// Main thread only.
#pragma once

class PLObjectBase;
struct RValue;

// Makes the Object prototype (class "[[Object]]", no prototype) and the Object constructor; links the
// Function prototype, the global object and (when made) the engine object to the Object prototype;
// defines "Object" on the global object.
void JS_InitObjectConstructor();

// Object called and new Object.
void JS_ObjectFunction(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_ObjectConstruct(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);

// The static functions of the Object constructor (argument 0 the object operated on).
void JS_Object_GetPrototypeOf(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Object_GetOwnPropertyDescriptor(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Object_GetOwnPropertyNames(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Object_Create(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Object_DefineProperty(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Object_DefineProperties(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Object_Seal(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Object_Freeze(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Object_PreventExtensions(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Object_IsSealed(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Object_IsFrozen(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Object_IsExtensible(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Object_Keys(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);

// The Object prototype's functions (self the object).
void JS_Object_ToString(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Object_ToLocaleString(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Object_ValueOf(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Object_HasOwnProperty(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Object_IsPrototypeOf(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_Object_PropertyIsEnumerable(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
