// Calling method values from native code of the object runtime.
//
// First form: the object runtime completes it (Method_Invoke with native functions, bytecode methods,
// their locals and arguments objects); until then a call goes through Method_Call.
#pragma once

struct RValue;
class PLObjectBase;

// Calls a method value with `self` as both self and other, `argc` arguments from the contiguous array
// `args`, the result in `result` (initialised). Returns 1 when `value` is not an object value holding a
// method object (nothing is called), else 0, or 2 when the call ended with a script exception being
// unwound.
int Method_TryCall(PLObjectBase* self, RValue* result, const RValue* value, int argc, RValue* args);
