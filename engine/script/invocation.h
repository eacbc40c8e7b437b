// Calling method values from native code of the object runtime.
//
// First form: the object runtime completes it (bytecode methods with their locals and arguments
// objects); until then Method_Invoke runs built-ins and compiled functions, and Method_TryCall goes
// through Method_Call.
#pragma once

struct RValue;
class PLObjectBase;

// Calls a method object with `argc` argument values in the contiguous array `args` (read, never
// freed): self is the method's bound object when it is bound, else `self`. A built-in is called with
// the array, a compiled function with an array of pointers to the values; self is the collector's top
// root during the call. First form: a method that runs as bytecode runs nothing. Returns 2 when the
// call ended with a script exception being unwound (the resume-pending flag is set), else 0.
int Method_Invoke(PLObjectBase* self, PLObjectBase* other, RValue* result, PLObjectBase* method, int argc,
                  RValue* args);

// Calls a method value with `self` as both self and other, `argc` arguments from the contiguous array
// `args`, the result in `result` (initialised). Returns 1 when `value` is not an object value holding a
// method object (nothing is called), else 0, or 2 when the call ended with a script exception being
// unwound.
int Method_TryCall(PLObjectBase* self, RValue* result, const RValue* value, int argc, RValue* args);
