// The decoded path's rarely-run entries and bodies, kept out of RunDecoded (vm_run_decoded.cpp) so that
// the way the compiler keeps that loop's locals in registers does not depend on them: the loop writes
// the stack's top and the frame's ip back to the machine and calls one of these, which say how it goes
// on. What each one does is what the loop did in their place.
#include "engine/core/gc.h"
#include "engine/library/array_builtins.h"
#include "game/lang/vm.h"
#include "game/lang/vm_decode.h"
#include "game/lang/vm_internal.h"
#include "game/lang/vm_ops.h"

namespace lang {

VirtualMachine::ColdOutcome VirtualMachine::RunColdEntry(ScriptStackFrame& record, CallFrame* frame,
                                                         DecodedOp* d, int32_t top, PLObjectBase* method) {
    int32_t ip = 0; // where the frame goes on: set by every entry that goes on
    RValue* stack = m_stack.data();
    const int32_t capacity = static_cast<int32_t>(m_stack.size());
    const RValue* code = frame->code ? frame->code->items : nullptr;
    DecodedStop stop = DecodedStop::kGeneral;
    int32_t steps = 0;
// The entry has run, standing for n dispatches: the loop goes on at ip.
#define DONE(n)                                                                                      \
    do {                                                                                             \
        steps = (n);                                                                                 \
        goto next;                                                                                   \
    } while (0)

    switch (d->kind) {
    case FastOp::kClosure:
        goto onClosure;
    case FastOp::kSetGlobal:
        goto onSetGlobal;
    case FastOp::kCall:
        goto onCall;
    case FastOp::kInvoke:
    case FastOp::kSuperInvoke:
        goto onInvoke;
    default:
        goto general;
    }

onClosure:
    // The general body, which may grow the stack: the frame's view of it is loaded again.
    if (top >= capacity) goto general;
    m_stackTop = top;
    frame->ip = d->next;
    record.line = kRunLineDispatch;
    {
        // Closure moves its own index past the operands (the run's ip stays in a register).
        int32_t at = d->next;
        Closure(*frame, code, frame->code->length, at);
        ip = at;
    }
    stack = m_stack.data();
    top = m_stackTop;
    DONE(d->steps);
onSetGlobal: {
    const RefDynamicArrayOfRValue* globals = RValue_GetArray(&m_globals.Raw());
    if (!globals || static_cast<uint32_t>(d->a) >= static_cast<uint32_t>(globals->length) || top <= 0)
        goto general;
    m_stackTop = top;
    frame->ip = d->next;
    record.line = kRunLineDispatch;
    {
        const ScriptValue value = ScriptValue::Copy(stack[top - 1]);
        SetGlobal(d->a, value.Raw());
    }
    ip = d->next;
    DONE(d->steps);
}
onCall: {
    // A call the loop could not make itself (the stack's top and the frame's ip written back): a
    // native without a quick call or one its quick call did not take, a class not called before,
    // anything else.
    const RValue& callee = stack[top - 1 - d->a];
    bool called;
    {
        // A native, or a class whose instance's constructor runs: anything may run.
        const HandOver handOver(m_constructors);
        called = CallValue(callee, d->a);
    }
    if (!called) {
        stop = DecodedStop::kFailed;
        goto leave;
    }
    goto entered;
}
onInvoke: {
    // An invoke whose method was found (`method`) but whose frame the loop could not open, or one
    // found by name (the stack's top and the frame's ip written back).
    bool invoked;
    if (method) {
        invoked = Call(method, d->a);
    } else {
        const HandOver handOver(m_constructors);
        invoked = VmOps::Invoke(*this, code[d->b], d->a, &d->c); // the code array holds the name for the run
    }
    if (!invoked) {
        stop = DecodedStop::kFailed;
        goto leave;
    }
    goto entered;
}

#undef DONE

next:
    m_stackTop = top;
    frame->ip = ip;
    return {ColdWay::kNext, steps};
general:
    return {ColdWay::kGeneral, 0};
entered:
    return {ColdWay::kEntered, 0};
leave:
    return {stop == DecodedStop::kFailed ? ColdWay::kFailed : ColdWay::kGeneral, 0};
}

bool VirtualMachine::CallKnownClass(int32_t calleeSlot, int argCount) {
    const ScriptValue klass = ScriptValue::Copy(m_stack[calleeSlot]);
    return CallClass(klass, calleeSlot, argCount);
}

bool VirtualMachine::RunOperatorBody(ScriptStackFrame& record, CallFrame* frame, int32_t top, int32_t next,
                                     int64_t op) {
    // Other operands: the operator's general body, run from here.
    m_stackTop = top;
    frame->ip = next;
    record.line = RunBodyLine(op);
    bool done;
    {
        const HandOver handOver(m_constructors);
        done = VmOps::Operator(*this, op);
    }
    if (!done) return false;
    record.line = kRunLineDispatch;
    return true;
}

void VirtualMachine::SetPropertyBody(ScriptStackFrame& record, int32_t top, const DecodedOp& e,
                                     PLObjectBase* fields, const RValue* cell) {
    const int32_t id = e.c;
    const RValue& value = m_stack[top - 1];
    m_stackTop = top;
    m_frames[m_frameCount - 1].ip = e.b + 1; // after the name
    record.line = kRunLineSetProperty;
    if (IsCompactInstance(fields)) {
        // A value or a field the instance's own cells do not take: its fields struct is made, and
        // the class's next instances start with theirs.
        NoteWideClass(CompactClass(fields));
        fields = MakeInstanceFields(fields);
        cell = nullptr;
    }
    if (id >= kBuiltinVariableIdLimit && !fields->Slots() && !fields->prototype &&
        !(cell && IsPropertyObject(cell))) {
        // The struct's own cell, found or added, takes a copy: no other code runs.
        SetMemberOf(fields, id, value);
    } else {
        const HandOver handOver(m_constructors);
        SetMemberOf(fields, id, value);
    }
    record.line = kRunLineDispatch;
}

bool VirtualMachine::LearnArrayGet(int32_t at) {
    const RefDynamicArrayOfRValue* globals = RValue_GetArray(&m_globals.Raw());
    if (!globals || static_cast<uint32_t>(at) >= static_cast<uint32_t>(globals->length)) return false;
    const NativeEntry* native = QuickNative(globals->items[at]);
    if (!native || native->quick != &Array_GetQuick) return false;
    m_arrayGetNative = native->native;
    return true;
}

} // namespace lang
