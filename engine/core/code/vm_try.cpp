#include "engine/core/code/vm_try.h"

#include <string>

#include "engine/core/argument_readers.h"
#include "engine/core/code/argument_variables.h"
#include "engine/core/code/vm_buffer.h"
#include "engine/core/code/vm_exec.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/script_exception.h"
#include "engine/core/script/type_conversion.h"

namespace {

bool g_uncatchable = false;

bool HasTarget(const VMTryRecord* record) {
    return record && (record->catchTarget != -1 || record->finallyTarget != -1);
}

// No try anywhere handles the exception in flight: the runtime error that says so.
[[noreturn]] void NoHandler() {
    CurrentException.resumePending = false;
    RValue text = RValue_MakeUndefined();
    JS_ToString(&text, &CurrentException.value);
    const std::string what = text.Kind() == VALUE_STRING ? RValue_GetCString(&text) : "";
    RValue_FreeToUndefined(&text);
    const char* callstack = Exception_GetStringMember(&CurrentException.value, "callstack");
    Error_Runtime("Unable to find a handler for exception %s\n%s\n", what.c_str(), callstack ? callstack : "NO CALLSTACK");
    throw ScriptRuntimeError("Unable to find a handler for exception");
}

// Throws the value as a script exception for the runs' handlers, or raises the no-handler error.
[[noreturn]] void ThrowOn(const RValue& value) {
    if (!VM_HasTryHandler()) {
        CurrentException_SetValue(&value);
        NoHandler();
    }
    throw PLTWCException(value);
}

} // namespace

void VMTry_Hook(RValue&, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    VMState* st = VM_CurrentState();
    if (!st || argc < 2) return;
    VMFrame& frame = VM_CurrentFrame(st);
    auto* record = new VMTryRecord{};
    record->savedSelf = st->self;
    record->savedOther = st->other;
    // The arguments are the call's top cells: above them is the stack as it was before they were pushed.
    record->stackOffset = static_cast<int32_t>(st->BlockEnd() - (args + argc));
    record->catchTarget = Arg_GetInt32(args, 0);
    record->finallyTarget = Arg_GetInt32(args, 1);
    record->savedPassed = st->passedCount;
    record->argumentsOffset = static_cast<int32_t>(st->BlockEnd() - st->arguments);
    record->next = frame.tryRecord;
    frame.tryRecord = record;
}

void VMTry_Unhook(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) {
    VMState* st = VM_CurrentState();
    if (!st) return;
    VMFrame& frame = VM_CurrentFrame(st);
    VMTryRecord* record = frame.tryRecord;
    if (!record) return;
    st->self = record->savedSelf;
    st->other = record->savedOther;
    frame.tryRecord = record->next;
    delete record;
}

void VMTry_Throw(RValue&, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    const RValue undefined = RValue_MakeUndefined();
    ThrowOn(argc > 0 ? args[0] : undefined);
}

void VMTry_FinishCatch(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) {
    CurrentException.inFlight = false;
    CurrentException.handlingRun = nullptr;
    RValue_FreeToUndefined(&CurrentException.value);
}

void VMTry_FinishFinally(RValue&, PLObjectBase*, PLObjectBase*, int, RValue*) {
    // A finally block entered by a throw passes the exception on outward.
    if (!CurrentException.inFlight) return;
    RValue value;
    RValue_Copy(&value, &CurrentException.value);
    const PLTWCException exception(value);
    RValue_FreeToUndefined(&value);
    if (!VM_HasTryHandler()) NoHandler();
    throw exception;
}

bool VM_HasTryHandler() {
    if (g_uncatchable) return false;
    for (VMState* st = VM_CurrentState(); st; st = st->older) {
        // The innermost call of the run that has a record decides for the run.
        for (int32_t depth = st->callDepth; depth >= 0; --depth) {
            if (const VMTryRecord* record = VM_RunFrame(st, depth).tryRecord) {
                if (HasTarget(record)) return true;
                break;
            }
        }
    }
    return false;
}

bool VMTry_Resume(VMState* st, const RValue& value) {
    if (!VM_HasTryHandler()) return false;
    CurrentException_SetValue(&value);
    CurrentException.resumePending = true;
    RValue* sp = st->sp;
    while (!VM_CurrentFrame(st).tryRecord) {
        if (st->callDepth == 0) return false; // the exception leaves this run
        sp = VM_Return(sp, st);
        st->sp = sp;
    }
    const VMTryRecord* record = VM_CurrentFrame(st).tryRecord;
    const int32_t target = record->catchTarget != -1 ? record->catchTarget : record->finallyTarget;
    if (target == -1) return false;
    // The check of the code reached the handler with the stack as the hook found it and the exception
    // value on it; only such a handler is entered (a try block that popped below the hook's stack, or a
    // target the check did not reach with that stack, cannot be resumed).
    RValue* resume = st->BlockEnd() - record->stackOffset;
    const int32_t cells = record->stackOffset - st->base + 1;
    const int32_t index = st->prepared->InstructionAt(target);
    if (index < 0 || sp > resume || !st->prepared->HasTryHandler(target, cells)) return false;
    VM_FreeCells(sp, resume);
    sp = resume - 1;
    // The handler's cell gets a copy: the exception keeps its value while it is in flight, so that a
    // finally block can pass it on; the end of a catch block lets it go.
    RValue_Copy(sp, &CurrentException.value);
    st->arguments = st->BlockEnd() - record->argumentsOffset;
    st->passedCount = record->savedPassed;
    Argument_SetCurrent(st->arguments, st->passedCount, st->argumentCount);
    st->index = index;
    st->sp = sp;
    CurrentException.resumePending = false;
    CurrentException.handlingRun = st;
    // Going to a handler counts as a branch: a handler that leads back into its try turns the clock.
    if ((++st->clock & (kClockInterval - 1)) == 0) VM_Turn(st, sp);
    return true;
}

void VMTry_FreeRecords(VMFrame* frame) {
    while (VMTryRecord* record = frame->tryRecord) {
        frame->tryRecord = record->next;
        delete record;
    }
}

void VMTry_MarkUncatchable() { g_uncatchable = true; }

void VMTry_RunsEnded() { g_uncatchable = false; }
