// The operator built-ins: the reserved-name entries of the built-in function table through which
// script code reaches the object layer (struct literals and new, array literals, typeof, instanceof,
// delete, for-in loops, self/other/global, statics of constructors, test and print hooks).
//
// Compiled scripts call `@@NewTWCObject@@` for every `new` and constructor call, `@@NewTWCArray@@` for
// every array literal and `@@This@@`, and call Object_CopyStatic directly at the start of each
// constructor; the rest serve bytecode. Every function below has the built-in signature (result
// initialised and undefined when the call begins; self, other; argc values in args, read only).
//
// Failures are script error objects thrown through the error throwers (engine/core/script/error_objects.h;
// with the object runtime off a TypeError is a runtime error) or runtime errors (PLTWCException).
//
// Main thread only.
#pragma once

#include <cstdint>

#include "engine/core/code/builtin_table.h"

struct RValue;
class PLObjectBase;

// Property id that marks a constructor's prototype object as holding the constructor's statics
// already. It lies below the first user variable id and is never given to a name.
inline constexpr int32_t kStaticsCopiedMarkerId = 99999;

// Registers the operator built-ins with Code_Function_Add, in their fixed order (names and declared
// argument counts are in the .cpp; the order fixes their ids in every build). Runs once at start-up
// for every game.
void JS_RegisterOperatorFunctions();

// Number of operator built-ins JS_RegisterOperatorFunctions adds, and the name of the i-th one in
// registration order (null outside 0 .. count - 1).
int32_t JS_OperatorFunctionCount();
const char* JS_OperatorFunctionName(int32_t index);

// Copies every entry of `statics` (except the marker id) into `prototype` as counted copies and marks
// the prototype with kStaticsCopiedMarkerId, then makes `prototype` self's prototype. A prototype that
// already carries the marker gets nothing copied again, so the statics are copied once per
// constructor and later changes to them (a counter of made structs) are kept. Null statics copy
// nothing; null self or prototype changes nothing.
void Object_CopyStatic(PLObjectBase* self, PLObjectBase* prototype, PLObjectBase* statics);

// "$PRINT": writes the text of argument 0 to the debug console.
void F_JS_Print(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
// "$FAIL", "$ERROR", "ERROR", "testFailed": raises a runtime error whose message is the text of
// argument 0.
void F_JS_Fail(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
// "@@typeof@@": "number", "string", "undefined", "function", "object", "boolean" or "[[unknown]]".
void F_JS_TypeOf(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
// "@@new@@" (function, arguments...): runs the function object's construct operation.
void F_JS_New(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
// "@@delete@@" (value): releases argument 0 in the caller's array and makes it undefined. Its table
// entry is marked as acting in place, so calls through the table release the caller's value itself.
void F_JS_Delete(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
// "exception_unhandled_handler" (handler): installs the unhandled-exception handler; the result is the
// handler installed before.
void F_JS_ExceptionUnhandledHandler(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc,
                                    RValue* args);
// "@@script_ref@@" (script id): a function object of the script; the result is unchanged when no
// script has that id.
void F_JS_ScriptRef(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
// "@@instanceof@@" (constructor, value): a bool.
void F_JS_InstanceOf(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
// "@@This@@", "@@Other@@", "@@Global@@", "@@GlobalScope@@": self, other, the global object and the
// current global-scope object as object values. "@@Null@@": null. "@@NullObject@@": an object value
// holding no object.
void F_JS_This(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_JS_Other(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_JS_Global(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_JS_GlobalScope(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_JS_Null(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_JS_NullObject(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
// "@@GetInstance@@" (id): the first instance the id selects as an object value (null object when
// none).
void F_JS_GetInstance(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
// "@@NewTWCArray@@" (values...): a new script array holding copies of the arguments.
void F_JS_NewTWCArray(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
// "@@NewArray@@" (values...): an array object of the object runtime (capacity at least 8) whose
// elements (attribute bits 7) are counted copies of the arguments, in order.
void F_JS_NewArray(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
// "@@NewObject@@" (name0, value0, ...): a plain "Object" struct whose members (attribute bits 7) are
// the pairs.
void F_JS_NewObject(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
// "@@NewTWCObject@@" (constructor, arguments...): a new struct made by a constructor. Argument 0 is a
// method value, or a script id (100000 + index) whose global method value is looked up (made and stored
// on the global object on first use). The struct's prototype is the method's static object; the
// constructor runs through Method_Call with the struct as self and the caller's self as other. The
// result is the struct.
void F_JS_NewTWCObject(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
// "@@NewProperty@@" (setter, getter): an accessor object.
void F_JS_NewProperty(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
// "@@CopyStatic@@" (script index or id): copies the static object of the script's code record into
// self's prototype once.
void F_JS_CopyStatic(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
// "@@ForInIterator@@" (value), "@@ForInIteratorGetNext@@" (iterator), "@@ForInIteratorDelete@@"
// (iterator): the three steps of a for-in loop.
void F_JS_ForInIterator(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void F_JS_ForInIteratorGetNext(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc,
                               RValue* args);
void F_JS_ForInIteratorDelete(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc,
                              RValue* args);
