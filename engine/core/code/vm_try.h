// Script try blocks in bytecode: the try records that the operator built-ins "@@try_hook@@" and
// "@@try_unhook@@" keep in a call's frame, the throw and the ends of catch and finally blocks, and the
// interpreter's resumption at a handler.
//
// A script exception travels as a PLTWCException. A run that catches one looks for a try record in its
// current call and, failing that, returns from its calls one by one; at the first call with a record
// it resumes at the record's catch target (its finally target when there is no catch), with the stack
// as it was before the hook's arguments and the exception value pushed on it. A run without a handler
// lets the exception go on to the run that called it. What the turn hook raises (the run limit) is
// never caught by a script.
//
// Main thread only.
#pragma once

#include <cstdint>

struct RValue;
struct VMFrame;
struct VMState;
class PLObjectBase;

// "@@try_hook@@" (catchTarget, finallyTarget), "@@try_unhook@@" (), "@@throw@@" (value),
// "@@finish_catch@@" () and "@@finish_finally@@" (): the built-in signature.
void VMTry_Hook(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void VMTry_Unhook(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void VMTry_Throw(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void VMTry_FinishCatch(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void VMTry_FinishFinally(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);

// Whether any active run has a call with a try record that has a target.
bool VM_HasTryHandler();

// The interpreter's side (vm_exec.cpp): the run caught a script exception carrying `value`. True when
// a try of this run handles it: the run is ready to go on at the handler. False: the exception leaves
// the run (its calls up to the last one examined are already returned from).
bool VMTry_Resume(VMState* state, const RValue& value);
// Frees a frame's try records (the frame is being left).
void VMTry_FreeRecords(VMFrame* frame);
// The exception now under way was raised by the turn hook: no script try catches it until the
// outermost run has ended (VMTry_RunsEnded).
void VMTry_MarkUncatchable();
void VMTry_RunsEnded();
