// Calling method objects from native code of the object runtime. A method that runs as bytecode runs
// on the bytecode interpreter (engine/core/code/vm_exec.h) with a new locals object whose outer scope is
// the method's environment (its `scope` object), so a closure reads the variables of the call that
// made it.
#pragma once

#include <cstdint>

struct RValue;
class CScriptRef;
class PLObjectBase;

// The method's "length" (its declared parameter count) as a count of values: 0 when it has none, when
// it is not above 0, and above 65536 (no sensible count: a call would ask for a huge block).
int32_t Method_DeclaredCount(PLObjectBase* method);

// Runs a method's bytecode with self and other and `argc` arguments from `args` (VM_ExecCode), in a new
// locals object linked to the method's environment; when its code asks for one
// (kCodeFlagArgumentsObject), the call's arguments object is built from the method and those arguments
// and passed on. The locals object is released when the run ends unless the code has one of the flags
// of `keepLocalsFlags` (a closure made in the call then keeps it; the collector frees it later).
// Nothing runs when the method has no bytecode.
void Method_RunBytecode(CScriptRef* method, PLObjectBase* self, PLObjectBase* other, RValue* result, int argc,
                        RValue* args, uint32_t keepLocalsFlags);

// Calls a method object with `argc` argument values in the contiguous array `args` (read, never
// freed): self is the method's bound object when it is bound, else `self`. Bytecode runs through
// Method_RunBytecode with the arguments padded with undefined values up to the method's "length" (the
// count it runs with); its locals are kept when the code builds an arguments object or keeps its
// locals. A built-in is called with the array, padded with undefined values up to its declared argument
// count (its body reads those whatever argc says), a compiled function with an array of pointers to the
// values; self is the collector's top root during the call. What the callee leaves in the arguments
// passed goes back to `args`. Returns 2 when the call ended with a script exception being unwound (the
// resume-pending flag is set), else 0. Runtime errors and script throws of the callee leave as
// PLTWCException.
int Method_Invoke(PLObjectBase* self, PLObjectBase* other, RValue* result, PLObjectBase* method, int argc,
                  RValue* args);

// Calls a method value through Method_Invoke with `self` as both self and other, `argc` arguments from
// the contiguous array `args`; `result` (initialised) is released and made undefined first. Returns 1
// when `value` is not an object value holding a method object (nothing is called), else the result of
// Method_Invoke.
int Method_TryCall(PLObjectBase* self, RValue* result, const RValue* value, int argc, RValue* args);
