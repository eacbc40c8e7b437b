// The run loop: fetch the element at the frame's ip, decode it as an opcode, run its body. An element
// that names no opcode is skipped. Engine errors raised inside the program become runtime errors.
//
// The run is linked into the script call stack as the machine's script, kRunScriptName, and records
// the line of that script it is at: 270 while it sets up, 272 as the loop starts, 273 while an element
// is fetched and decoded, then the line of the decoded opcode's body (kBodyLines), so that the call
// stack of an engine error raised inside a body names it.
#include <array>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/core/gc.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script_array.h"
#include "engine/core/script_call_stack.h"
#include "engine/core/value_conversion.h"
#include "game/lang/opcodes.h"
#include "game/lang/program_limits.h"
#include "game/lang/vm_captures.h"
#include "game/lang/vm_internal.h"
#include "game/lang/vm_ops.h"

namespace lang {

namespace {

// Lines of the machine's script recorded in the run's call-stack record.
constexpr int32_t kLineEntry = 270;    // the frame is set up
constexpr int32_t kLineLoop = 272;     // the loop starts
constexpr int32_t kLineDispatch = kRunLineDispatch; // an element is fetched and decoded
constexpr int32_t kLineJumpTest = 339; // jump-if-false tests its condition

// The line of each opcode's body, by opcode + 1 (entry 0: a skipped element). A body of one statement
// keeps its line throughout; a longer one records its first line (jump-if-false also records the line
// of its test). A body whose line is not listed keeps the dispatch line.
struct BodyLine {
    int64_t op;
    int32_t line;
};
constexpr BodyLine kKnownBodyLines[] = {
    {OP_NUMBER, 278},        {OP_STRING, 278},        {OP_CONSTANT, 278},      {OP_FALSE, 281},
    {OP_NIL, 279},           {OP_DUPLICATE, 283},     {OP_GET_LOCAL, 404},     {OP_GET_GLOBAL, 396},
    {OP_GET_UPVALUE, 410},   {OP_SET_PROPERTY, kRunLineSetProperty},  {OP_GREATER, 327},       {OP_LESS, 329},
    {OP_ADD, 288},           {OP_SUBTRACT, 299},      {OP_POWER, 302},         {OP_NOT, 321},
    {OP_NEGATE, 319},        {OP_BITWISE_AND, 307},   {OP_SHIFT_RIGHT, 311},   {OP_LOGICAL_AND, 314},
    {OP_LOGICAL_OR, 315},    {OP_LOGICAL_XOR, 316},   {OP_JUMP, 334},          {OP_JUMP_IF_FALSE, 338},
    {OP_LOOP, 343},          {OP_CLASS, 480},         {OP_INHERIT, 484},       {OP_METHOD, 495},
};
constexpr std::array<int32_t, kOpCodeCount + 1> MakeBodyLines() {
    std::array<int32_t, kOpCodeCount + 1> lines{};
    for (int32_t& line : lines) line = kLineDispatch;
    for (const BodyLine& known : kKnownBodyLines) lines[static_cast<size_t>(known.op) + 1] = known.line;
    return lines;
}
constexpr std::array<int32_t, kOpCodeCount + 1> kBodyLines = MakeBodyLines();

// The run's record in the script call stack, linked for the run and unlinked on every way out. The
// run counts as under way for the collection stress mode meanwhile.
struct RunRecord {
    ScriptStackFrame frame{ScriptStack_Head(), kRunScriptName, kLineEntry};
    RunRecord() {
        ScriptStack_RestoreHead(&frame);
        if (++g_runsUnderWay == 1) ForgetSurvivors();
    }
    ~RunRecord() {
        --g_runsUnderWay;
        ScriptStack_RestoreHead(frame.previous);
    }
    RunRecord(const RunRecord&) = delete;
    RunRecord& operator=(const RunRecord&) = delete;
};

// The opcode an element names, or -1 to skip it. Every opcode the compiler writes is an int64; the
// other kinds match when their number is within 1e-05 of an opcode (a string by the integer its text
// starts with); an unset element raises the comparison's error.
int64_t DecodeSlow(const RValue& element) {
    switch (element.Kind()) {
    case VALUE_REAL: {
        const double d = element.real;
        if (!std::isfinite(d)) return -1;
        const double n = std::round(d);
        return (std::fabs(d - n) <= 1e-05 && n >= 0 && n < kOpCodeCount) ? static_cast<int64_t>(n) : -1;
    }
    case VALUE_INT32:
        return element.i32 >= 0 && element.i32 < kOpCodeCount ? element.i32 : -1;
    case VALUE_BOOL: {
        const double d = std::trunc(element.real);
        return d >= 0 && d < kOpCodeCount ? static_cast<int64_t>(d) : -1;
    }
    case VALUE_STRING: {
        const char* text = RValue_GetCString(&element);
        if (!text) return -1;
        char* end = nullptr;
        const long long n = std::strtoll(text, &end, 10);
        return end != text && n >= 0 && n < kOpCodeCount ? n : -1;
    }
    case VALUE_UNSET:
        Error_Runtime("Cannot compare unset variables");
        return -1;
    default:
        return -1;
    }
}

// Releases a stack slot's value (numbers, nil and booleans hold nothing) and leaves it undefined.
__attribute__((always_inline)) inline void Release(RValue& v) {
    const uint32_t kind = v.Kind();
    if (kind == VALUE_REAL || kind == VALUE_UNDEFINED || kind == VALUE_INT64 || kind == VALUE_BOOL)
        RValue_SetUndefinedRaw(&v);
    else
        RValue_FreeToUndefined(&v);
}

// The running closure's upvalues array. A frame opened while its closure kept its captured values in
// itself reads it from the closure's field once they have been made.
const RefDynamicArrayOfRValue* FrameUpvalues(CallFrame* frame) {
    if (!frame->upvalues && frame->closure && !frame->closure->FieldsDeferred()) {
        const RValue* field = FieldAt(frame->closure, 3, v_upvalues);
        frame->upvalues = field ? RValue_GetArray(field) : nullptr;
    }
    return frame->upvalues;
}

// Raises the index error of upvalue i of `length` unless it lies within them.
void CheckUpvalueIndex(int32_t i, int32_t length) {
    if (i < 0 || i >= length) Error_Runtime("index out of bounds request %d maximum size is %d", i, length);
}

// Element i of the running closure's upvalues; an index outside them raises the index error.
const RValue* UpvalueAt(CallFrame* frame, int32_t i) {
    const RefDynamicArrayOfRValue* upvalues = FrameUpvalues(frame);
    CheckUpvalueIndex(i, upvalues ? upvalues->length : 0);
    return &upvalues->items[i];
}

// Captured value i of the running closure while it keeps them in itself (an index outside them raises
// the index error); null once its upvalues are made.
RValue* CapturedAt(CallFrame* frame, int32_t i) {
    if (frame->upvalues || !frame->closure || !frame->closure->FieldsDeferred()) return nullptr;
    const Captures captures = CapturesOf(frame->closure);
    CheckUpvalueIndex(i, captures.count);
    return &captures.cells[i];
}

} // namespace

void VirtualMachine::Closure(CallFrame& frame, const RValue* code, int32_t codeLength, int32_t& ip) {
    auto next = [&]() -> const RValue& {
        const int32_t i = ip;
        if (static_cast<uint32_t>(i) >= static_cast<uint32_t>(codeLength)) [[unlikely]]
            Error_Runtime("Variable Index [%d] out of range [%d]", i, codeLength);
        frame.ip = ++ip;
        return code[i];
    };
    // The code element itself: MakeClosure reads or copies it before anything else runs.
    const RValue& function = next();
    // The function's upvalueCount cell from the machine's function cache, when it has the function.
    PLObjectBase* functionObject = function.Kind() == VALUE_OBJECT ? function.obj : nullptr;
    const FunctionInfo* shared = functionObject ? FunctionInfoOf(functionObject) : nullptr;
    if (shared && DeferredClosure(frame, function, shared->upvalueCount, code, codeLength, ip)) return;
    NewClosure made = MakeClosure(m_constructors, function, shared ? shared->upvalueCount : nullptr, false);
    const int32_t count = made.upvalueCount;
    // The new closure moves onto the stack, which keeps it from here on.
    PLObjectBase* const closure = made.closure.Obj();
    PushMoved(made.closure);
    // The upvalues array: a closure made directly holds its own (the pushed closure keeps it alive,
    // and no one else sees it while it fills), otherwise a counted copy of the field.
    ScriptValue upvalues;
    RValue direct = RValue_MakeUndefined();
    if (made.direct) {
        direct.arr = made.array;
        direct.kind = VALUE_ARRAY;
    } else {
        upvalues = FieldCopy(closure, v_upvalues);
    }
    RValue& target = made.direct ? direct : upvalues.Raw();
    for (int32_t i = 0; i < count; ++i) {
        const bool isLocal = RValue_ToBool(&next());
        const int32_t at = RValue_ToInt32(&next());
        ScriptValue upvalue;
        if (isLocal) {
            const int32_t slot = frame.slots + at;
            if (slot < 0 || slot >= m_stackTop)
                Error_Runtime("index out of bounds request %d maximum size is %d", slot, m_stackTop);
            upvalue = CaptureUpvalue(slot);
        } else {
            // The enclosing closure's upvalue object is shared: made first when it has none yet.
            if (frame.closure && frame.closure->FieldsDeferred()) {
                const HandOver handOver(m_constructors);
                MakeUpvalueFields(frame.closure);
            }
            const RValue* held = UpvalueAt(&frame, at);
            if (held) upvalue = ScriptValue::Copy(*held);
        }
        if (!made.direct || !StoreNewUpvalue(made.array, i, upvalue)) {
            // The array the constructor made may hold a native property object there.
            const HandOver handOver(m_constructors);
            Array_SetValue(&target, &upvalue.Raw(), closure, i);
        }
    }
    if (made.direct) {
        // Storing the field's own array back changes nothing but reports it to the barrier.
        RefDynamicArrayOfRValue* array = made.array;
        if (array) GC_WriteBarrier(closure, array);
        // The function's cache entry read above, unless a collection has emptied the cache since.
        if (shared && shared->function == functionObject)
            RememberClosure(closure, *shared, array);
        else
            RememberClosure(closure, functionObject, array);
    } else {
        const HandOver handOver(m_constructors);
        SetField(closure, v_upvalues, upvalues.Raw());
    }
}

bool VirtualMachine::DeferredClosure(CallFrame& frame, const RValue& function, const RValue* countCell,
                                     const RValue* code, int32_t codeLength, int32_t& ip) {
    const int32_t count = DeferrableCount(countCell);
    if (count < 0 || count > (codeLength - ip) / 2) return false;
    // The operands read as the general loop reads them, without its errors: pairs of (1, slot) whose
    // slots lie on the stack and hold no array.
    int32_t slots[kMostDeferredValues];
    for (int32_t i = 0; i < count; ++i) {
        const RValue& isLocal = code[ip + 2 * i];
        const RValue& at = code[ip + 2 * i + 1];
        if (isLocal.Kind() != VALUE_REAL || isLocal.real != 1 || at.Kind() != VALUE_REAL) return false;
        const double slot = frame.slots + at.real;
        if (!(slot >= 0 && slot < m_stackTop) || slot != static_cast<int32_t>(slot)) return false;
        slots[i] = static_cast<int32_t>(slot);
        if (m_stack[slots[i]].Kind() == VALUE_ARRAY) return false;
    }
    if (!UpvaluesMadeDirectly(m_constructors)) return false;
    CScriptRef* method =
        DirectMethod(m_constructors, m_constructors.closure, {&v_type, &v_funktion, &v_upvalueCount, &v_upvalues});
    if (!method) return false;
    // The closure is made directly then (nothing runs between the checks and the making).
    NewClosure made = MakeDeferredClosure(method, function, *countCell);
    PLObjectBase* const closure = made.closure.Obj();
    if (!closure) return false;
    PushMoved(made.closure);
    const RValue* values[kMostDeferredValues];
    for (int32_t i = 0; i < count; ++i) values[i] = &m_stack[slots[i]];
    DeferCaptures(closure, count, values);
    ip += 2 * count;
    frame.ip = ip;
    // Not entered into the closure cache: a call reads what it needs from the closure's own cells
    // (the run loop's ClosureInfoOf), so that making many closures leaves the cache to those called.
    return true;
}

int32_t RunBodyLine(int64_t op) {
    return op >= -1 && op < kOpCodeCount ? kBodyLines[static_cast<size_t>(op + 1)] : kLineDispatch;
}

int64_t VirtualMachine::Run() {
    RunRecord record;
    if (m_frameCount <= 0)
        Error_Runtime("index out of bounds request %d maximum size is %d", -1, kMaxFrames);
    ForgetClosures();
    if (m_decoded.WantsTrim()) {
        std::vector<const DecodedOp*> inUse;
        for (int32_t i = 0; i < m_frameCount; ++i) inUse.push_back(m_frames[i].decoded);
        m_decoded.Trim(inUse.data(), static_cast<int>(inUse.size()));
    }
    int64_t result;
    try {
        result = RunLoop(record.frame);
    } catch (const ScriptRuntimeError& e) {
        // An engine error inside the program: a runtime error of the program, with the engine's text.
        RuntimeError(e.what());
        result = kRunRuntimeError;
    }
    ForgetClosures();
    return result;
}

int64_t VirtualMachine::RunLoop(ScriptStackFrame& record) {
    const auto started = std::chrono::steady_clock::now();
    const double stressBefore = g_collectionStressSeconds;
    // The stress mode collects at the clock's turns, which then come every g_collectionStress steps.
    const int32_t interval = static_cast<int32_t>(g_collectionStress != 0 ? g_collectionStress : kClockInterval);
    int32_t untilClock = interval;
    uint64_t steps = 0;
    bool overBudget = false; // the clock's turn found the program's data above its budget
    CallFrame* frame = nullptr;
    // The running frame's code, read in place (code arrays do not change while they run), and its
    // decoded form (null: every element takes the general path).
    const RValue* code = nullptr;
    DecodedOp* decoded = nullptr;
    int32_t codeLength = 0;
    // The frame's ip, kept here and written back after every read so that a report or a call sees it.
    int32_t ip = 0;
    auto enter = [&]() __attribute__((always_inline)) {
        // After a call: what the natives called did counts towards the clock.
        if (g_runWork != 0) [[unlikely]]
            untilClock -= TakeRunWork();
        frame = &m_frames[m_frameCount - 1];
        ip = frame->ip;
        code = frame->code ? frame->code->items : nullptr;
        codeLength = frame->code ? frame->code->length : 0;
        decoded = code ? frame->decoded : nullptr;
    };
    enter();

    // Counts `n` dispatches; true when the run has gone on too long (checked every few thousand).
    auto tooLong = [&](int32_t n) __attribute__((always_inline)) {
        untilClock -= n;
        // What the last element's natives, joins and texts did counts as well.
        if (g_runWork != 0) [[unlikely]]
            untilClock -= TakeRunWork();
        if (untilClock > 0) [[likely]]
            return false;
        steps += static_cast<uint64_t>(interval - untilClock);
        untilClock = interval;
        // Callers have written the stack's top and the ip back, so a collection sees them.
        if (!CollectAtTurn()) {
            overBudget = true;
            return true;
        }
        const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - started;
        const double running = spent.count() - (g_collectionStressSeconds - stressBefore);
        return running > m_runTimeLimit || (m_stepLimit != 0 && steps >= m_stepLimit);
    };
    auto endRun = [&]() {
        if (overBudget)
            return Fail("The program uses too much memory (more than " +
                        std::to_string(ProgramDataBudget() >> 20) + " MB).");
        return Fail("The program ran too long (more than " + std::to_string(static_cast<int>(m_runTimeLimit)) +
                    " seconds).");
    };
    auto next = [&]() __attribute__((always_inline)) -> const RValue& {
        const int32_t i = ip;
        if (static_cast<uint32_t>(i) >= static_cast<uint32_t>(codeLength)) [[unlikely]]
            Error_Runtime("Variable Index [%d] out of range [%d]", i, codeLength);
        frame->ip = ++ip;
        return code[i];
    };
    auto index = [&next]() __attribute__((always_inline)) { return RValue_ToInt32(&next()); };

    record.line = kLineLoop;
    // The clock's first turn comes before the first instruction: a run that starts with the program's
    // data above its budget (what earlier runs kept) ends at once, adding nothing to it.
    if (!CollectAtTurn()) {
        overBudget = true;
        return endRun();
    }
    for (;;) {
        // The decoded form first: entries whose operands allow it run there, one after the other;
        // the first that does not runs its element through the general path below.
        if (decoded && static_cast<uint32_t>(ip) < static_cast<uint32_t>(codeLength) &&
            decoded[ip].kind != FastOp::kGeneric) {
            const DecodedStop stop = RunDecoded(record, untilClock);
            if (stop == DecodedStop::kReturned) return kRunOk;
            if (stop == DecodedStop::kFailed) return kRunRuntimeError;
            enter();
            if (stop == DecodedStop::kClock) {
                if (tooLong(0)) [[unlikely]]
                    return endRun();
                continue;
            }
        }
        if (tooLong(1)) [[unlikely]]
            return endRun();
        // The dispatch line is recorded where the fetch or the decoding can fail, then the body's.
        if (static_cast<uint32_t>(ip) >= static_cast<uint32_t>(codeLength)) [[unlikely]]
            record.line = kLineDispatch;
        const RValue& element = next();
        int64_t op;
        if (element.Kind() == VALUE_INT64 && element.i64 >= 0 && element.i64 < kOpCodeCount) [[likely]] {
            op = element.i64;
        } else {
            record.line = kLineDispatch;
            op = DecodeSlow(element);
        }
        record.line = kBodyLines[static_cast<size_t>(op + 1)];
        // Two reals on top: the common arithmetic and comparisons without the general path. The
        // comparisons follow the value comparison's rule (equal within 1e-05); a NaN takes the
        // general path.
        if (((op >= OP_EQUAL && op <= OP_DIVIDE) || op == OP_MODULO) && m_stackTop >= 2) {
            RValue* b = &m_stack[m_stackTop - 1];
            RValue* a = b - 1;
            double r = 0;
            if (a->Kind() == VALUE_REAL && b->Kind() == VALUE_REAL && RealBinary(op, a->real, b->real, r)) {
                a->real = r;
                --m_stackTop;
                continue;
            }
        }
        switch (op) {
        case -1:
            break;
        case OP_NUMBER:
        case OP_STRING:
        case OP_CONSTANT: {
            const ScriptValue constant = ScriptValue::Copy(next());
            Push(constant);
            break;
        }
        case OP_TRUE:
            Push(RValue_MakeReal(1.0));
            break;
        case OP_FALSE:
            Push(RValue_MakeReal(0.0));
            break;
        case OP_NIL:
            Push(RValue_MakeUndefined());
            break;
        case OP_PRINT:
            VmOps::Print(*this);
            break;
        case OP_RETURN: {
            if (m_stackTop <= 0) Pop(); // raises the index error
            // The result moves out of its slot, and back onto the stack after the frame's slots.
            --m_stackTop;
            RValue result = m_stack[m_stackTop];
            RValue_SetUndefinedRaw(&m_stack[m_stackTop]);
            const int32_t slots = frame->slots;
            --m_frameCount;
            m_frames[m_frameCount] = CallFrame();
            while (m_stackTop > slots && m_stackTop > 0) {
                --m_stackTop;
                Release(m_stack[m_stackTop]);
            }
            if (m_frameCount == 0) {
                RValue_FreeToUndefined(&result);
                return kRunOk;
            }
            m_stack[m_stackTop++] = result; // below the old top: the slot exists
            enter();
            break;
        }
        case OP_POP:
            if (m_stackTop <= 0) Pop(); // raises the index error
            Drop();
            break;
        case OP_DUPLICATE: {
            const ScriptValue top = ScriptValue::Copy(Peek(0));
            Push(top);
            break;
        }
        case OP_GET_LOCAL: {
            const int32_t slot = frame->slots + index();
            if (slot < 0 || slot >= m_stackTop) Error_Runtime("index out of bounds request %d maximum size is %d", slot, m_stackTop);
            Push(m_stack[slot]);
            break;
        }
        case OP_SET_LOCAL: {
            const int32_t slot = frame->slots + index();
            if (slot < 0 || slot >= m_stackTop) Error_Runtime("index out of bounds request %d maximum size is %d", slot, m_stackTop);
            const int32_t top = m_stackTop - 1;
            // An assignment statement: set-local then pop. The value moves into the slot and the pop
            // is done here, one dispatch fewer.
            if (slot != top && ip < codeLength && code[ip].Kind() == VALUE_INT64 && code[ip].i64 == OP_POP) {
                RValue_FreeToUndefined(&m_stack[slot]);
                m_stack[slot] = m_stack[top];
                RValue_SetUndefinedRaw(&m_stack[top]);
                m_stackTop = top;
                frame->ip = ++ip;
                break;
            }
            m_stack[slot].Assign(m_stack[top]);
            break;
        }
        case OP_GET_GLOBAL: {
            const int32_t number = index();
            const RefDynamicArrayOfRValue* globals = RValue_GetArray(&m_globals.Raw());
            if (!globals || number < 0 || number >= globals->length) return Fail("Undefined variable.");
            Push(globals->items[number]);
            break;
        }
        case OP_DEFINE_GLOBAL: {
            const int32_t number = index();
            const ScriptValue value = Pop();
            if (number < 0) Error_Runtime("index out of bounds request %d", number);
            SetGlobal(number, value.Raw());
            break;
        }
        case OP_SET_GLOBAL: {
            const int32_t number = index();
            const RefDynamicArrayOfRValue* globals = RValue_GetArray(&m_globals.Raw());
            if (!globals || number < 0 || number >= globals->length) return Fail("Undefined variable.");
            const ScriptValue value = ScriptValue::Copy(Peek(0));
            SetGlobal(number, value.Raw());
            break;
        }
        case OP_GET_UPVALUE: {
            const int32_t i = index();
            if (const RValue* captured = CapturedAt(frame, i)) {
                const ScriptValue value = ScriptValue::Copy(*captured);
                Push(value);
                break;
            }
            const RValue* upvalue = UpvalueAt(frame, i);
            const ScriptValue value = upvalue && upvalue->Kind() == VALUE_OBJECT ? FieldCopy(upvalue->obj, v_value) : ScriptValue();
            Push(value);
            break;
        }
        case OP_SET_UPVALUE: {
            const int32_t i = index();
            const ScriptValue value = ScriptValue::Copy(Peek(0));
            if (CapturedAt(frame, i)) {
                if (value.Kind() != VALUE_ARRAY) {
                    StoreCaptured(frame->closure, i, value.Raw());
                    break;
                }
                // An array is held by upvalue objects only: they are made first.
                const HandOver handOver(m_constructors);
                MakeUpvalueFields(frame->closure);
            }
            const RValue* upvalue = UpvalueAt(frame, i);
            if (upvalue && upvalue->Kind() == VALUE_OBJECT) SetField(upvalue->obj, v_value, value.Raw());
            break;
        }
        case OP_CLOSE_UPVALUE:
            if (m_stackTop <= 0) Pop();
            Drop();
            break;
        case OP_GET_PROPERTY: {
            const RValue& name = next(); // the code array holds it for the run
            if (!VmOps::GetProperty(*this, name)) return kRunRuntimeError;
            break;
        }
        case OP_SET_PROPERTY: {
            if (!InstanceOf(Peek(1))) return Fail("Only instances have fields.");
            const RValue& name = next(); // the code array holds it for the run
            if (!VmOps::SetProperty(*this, name)) return kRunRuntimeError;
            break;
        }
        case OP_GET_SUPER: {
            const RValue& name = next(); // the code array holds it for the run
            if (!VmOps::GetSuper(*this, name)) return kRunRuntimeError;
            break;
        }
        case OP_EQUAL:
        case OP_NOT_EQUAL:
        case OP_GREATER:
        case OP_LESS:
        case OP_GREATER_EQUAL:
        case OP_LESS_EQUAL:
        case OP_ADD:
        case OP_SUBTRACT:
        case OP_MULTIPLY:
        case OP_DIVIDE:
        case OP_POWER:
        case OP_MODULO:
        case OP_INTEGER_DIVIDE:
        case OP_NOT:
        case OP_NEGATE:
        case OP_BITWISE_AND:
        case OP_BITWISE_OR:
        case OP_BITWISE_XOR:
        case OP_BITWISE_NOT:
        case OP_SHIFT_LEFT:
        case OP_SHIFT_RIGHT:
        case OP_LOGICAL_AND:
        case OP_LOGICAL_OR:
        case OP_LOGICAL_XOR:
            if (!VmOps::Operator(*this, op)) return kRunRuntimeError;
            break;
        case OP_JUMP: {
            const int32_t distance = index();
            frame->ip = ip += distance;
            break;
        }
        case OP_JUMP_IF_FALSE: {
            const int32_t distance = index();
            record.line = kLineJumpTest;
            if (IsFalsey(Peek(0))) frame->ip = ip += distance;
            // Both ways the compiler's code pops the condition next: done here, one dispatch fewer.
            if (ip >= 0 && ip < codeLength && code[ip].Kind() == VALUE_INT64 && code[ip].i64 == OP_POP) {
                Drop();
                frame->ip = ++ip;
            }
            break;
        }
        case OP_LOOP: {
            const int32_t distance = index();
            frame->ip = ip -= distance;
            break;
        }
        case OP_INVOKE: {
            const RValue& name = next(); // the code array holds it for the run
            const int32_t argCount = index();
            if (!VmOps::Invoke(*this, name, argCount)) return kRunRuntimeError;
            enter();
            break;
        }
        case OP_SUPER_INVOKE: {
            const RValue& name = next(); // the code array holds it for the run
            const int32_t argCount = index();
            if (!VmOps::SuperInvoke(*this, name, argCount)) return kRunRuntimeError;
            enter();
            break;
        }
        case OP_CLOSURE:
            Closure(*frame, code, codeLength, ip);
            break;
        case OP_CLASS: {
            const RValue& name = next(); // the code array holds it for the run
            VmOps::Class(*this, name);
            break;
        }
        case OP_INHERIT:
            if (!VmOps::Inherit(*this)) return kRunRuntimeError;
            break;
        case OP_METHOD: {
            const RValue& name = next(); // the code array holds it for the run
            VmOps::Method(*this, name);
            break;
        }
        case OP_CALL: {
            const int32_t argCount = index();
            if (!CallValue(Peek(argCount), argCount)) return kRunRuntimeError;
            enter();
            break;
        }
        default: // every opcode has its body above; a new opcode without one cannot run on silently
            return Fail("unknown opcode " + std::to_string(op));
        }
    }
}

} // namespace lang
