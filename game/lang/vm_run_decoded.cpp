// The run loop's decoded path: the entries of a frame's decoded form (vm_decode.h) run here one after
// the other while their operands allow, with the stack's top, the ip and the clock's count held in
// locals of this function (the general loop is too large to keep them in registers). Each entry ends
// with its own jump to the next entry's body, so that every kind of entry has its own branch history.
//
// An entry that cannot run its values stops the path at its own index, with nothing done, and the
// general loop runs its element. The clock counts the dispatches each entry stands for, as the
// general loop would count its elements; when the count runs out the path stops after the entry
// and the general loop looks at the clock. Calls, invokes and returns are made by the functions the
// general loop uses; the path then goes on in the frame they leave running.
#include <cmath>
#include <cstring>
#include <iterator>
#include <type_traits>

#include "engine/core/gc.h"
#include "engine/core/ref_string.h"
#include "engine/core/script_array.h"
#include "engine/core/shared_texts.h"
#include "engine/core/value_compare.h"
#include "engine/library/array_builtins.h"
#include "engine/library/array_quick.h"
#include "game/lang/program_limits.h"
#include "game/lang/text_limits.h"
#include "game/lang/vm.h"
#include "game/lang/vm_captures.h"
#include "game/lang/vm_decode.h"
#include "game/lang/vm_decode_expressions.h"
#include "game/lang/vm_decode_numbers.h"
#include "game/lang/vm_internal.h"
#include "game/lang/vm_invoke_sites.h"
#include "game/lang/vm_native_arguments.h"
#include "game/lang/vm_ops.h"
#include "game/lang/vm_run_loops.h"
#include "game/lang/vm_string_joins.h"

namespace lang {

namespace {

// Kinds whose words are the whole value: nothing to release or to report to the collector.
__attribute__((always_inline)) inline bool IsPlainWords(const RValue& v) {
    const uint32_t kind = v.Kind();
    return kind == VALUE_REAL || kind == VALUE_UNDEFINED || kind == VALUE_INT64 || kind == VALUE_BOOL;
}
// Kinds the value comparison calls not comparable with nil (so unequal to it), or nil itself.
__attribute__((always_inline)) inline bool IsNilComparable(uint32_t kind) {
    return kind == VALUE_UNDEFINED || kind == VALUE_REAL || kind == VALUE_OBJECT || kind == VALUE_INT32 ||
           kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// The direct construction of closures, upvalues, instances and bound methods may reuse what its
// checks found while the loop runs only its own steps (vm_construct.h): on from here to the loop's
// end (also when an error leaves it), with a new epoch at both ends.
class TrustScope {
public:
    explicit TrustScope(const Constructors& constructors) : m_constructors(constructors), m_was(constructors.trusting) {
        constructors.Outside();
        constructors.trusting = true;
    }
    ~TrustScope() {
        m_constructors.trusting = m_was;
        m_constructors.Outside();
    }
    TrustScope(const TrustScope&) = delete;
    TrustScope& operator=(const TrustScope&) = delete;

private:
    const Constructors& m_constructors;
    bool m_was;
};

// The helpers of the entries' bodies below take the run's state as arguments: a lambda that another
// lambda calls would have the run's locals (the stack's top, the ip) kept in memory rather than in
// registers throughout the loop.

// The stack's slot as a real; null outside [0, top) or for another kind.
__attribute__((always_inline)) inline RValue* RealSlot(RValue* stack, int32_t top, int32_t slot) {
    if (static_cast<uint32_t>(slot) >= static_cast<uint32_t>(top)) return nullptr;
    RValue* v = &stack[slot];
    return v->Kind() == VALUE_REAL ? v : nullptr;
}
// The slot takes the words of `from` with the real replaced, as the operator's result stored by
// set-local then pop would be; false outside [0, top).
__attribute__((always_inline)) inline bool StoreReal(RValue* stack, int32_t top, int32_t slot, const RValue& from,
                                                     double r) {
    if (static_cast<uint32_t>(slot) >= static_cast<uint32_t>(top)) return false;
    RValue& target = stack[slot];
    if (!IsPlainWords(target)) RValue_FreeToUndefined(&target);
    RValue_CopyWords(&target, &from);
    target.real = r;
    return true;
}
// The cell of the value upvalue i of the frame's closure holds where the closure keeps it (in itself,
// or in its upvalue object's value field); null when the general path has to read it.
__attribute__((always_inline)) inline RValue* CapturedValue(const CallFrame* frame, int32_t i) {
    if (const RefDynamicArrayOfRValue* upvalues = frame->upvalues) {
        if (static_cast<uint32_t>(i) >= static_cast<uint32_t>(upvalues->length)) return nullptr;
        const RValue& upvalue = upvalues->items[i];
        if (upvalue.Kind() != VALUE_OBJECT || !upvalue.obj) return nullptr;
        RValue* cell = FieldCellAt(upvalue.obj, 1, v_value);
        return cell && cell->Kind() != VALUE_UNSET ? cell : nullptr;
    }
    PLObjectBase* closure = frame->closure;
    if (!closure || !closure->FieldsDeferred()) return nullptr;
    const Captures captures = CapturesOf(closure);
    return static_cast<uint32_t>(i) < static_cast<uint32_t>(captures.count) ? &captures.cells[i] : nullptr;
}
// An unowned array in the value is claimed, as a pushed copy of the value would claim it.
__attribute__((always_inline)) inline void ClaimUnowned(const RValue& value) {
    if (value.Kind() == VALUE_ARRAY && value.arr) Array_ClaimIfUnowned(value.arr);
}
// The value of the kLocalLocal or kLocalNumber entry e (slot a (op) slot b or k) as its push gives it,
// in `value`; false when its operands are not reals, or for an entry of another kind (nothing read
// but slot a's kind).
__attribute__((always_inline)) inline bool OperatorValue(const DecodedOp& e, RValue* stack, int32_t base,
                                                         int32_t top, RValue& value) {
    const RValue* x = RealSlot(stack, top, base + e.a);
    const RValue* y = e.kind == FastOp::kLocalLocal ? RealSlot(stack, top, base + e.b) : nullptr;
    double r = 0;
    if (!x || !(y || e.kind == FastOp::kLocalNumber) || !RealBinary(e.op, x->real, y ? y->real : e.k, r))
        return false;
    RValue_CopyWords(&value, x);
    value.real = r;
    return true;
}
// The values of the native call entry `call`'s first `count` argument entries, from index `at` on
// (kGetLocal, kNumber, kReal, kLocalLocal, kLocalNumber), of the frame whose slot 0 is at `base`, as their
// pushes would give them: the locals' own words, the numbers, the operators' results; `at` moves past
// them. False when one cannot be taken here; every array among them is claimed as its pushed copy
// would claim it (also when a later one is not taken: the pushes that then run claim it too).
__attribute__((always_inline)) inline bool NativeArguments(const DecodedOp& call, const DecodedOp* decoded,
                                                           const RValue* code, RValue* stack, int32_t base,
                                                           int32_t top, int32_t count, int32_t& at,
                                                           RValue* arguments) {
    if (call.flags & kPlainArguments) {
        // Locals and numbers, read through the entry's own operands (each entry two elements).
        for (int32_t n = 0; n < count; ++n) {
            const int32_t operand = PlainArgument(call, n);
            if (operand < 0) {
                RValue_CopyWords(&arguments[n], &code[-1 - operand]);
                continue;
            }
            const int32_t slot = base + operand;
            if (static_cast<uint32_t>(slot) >= static_cast<uint32_t>(top)) return false;
            const RValue& value = stack[slot];
            RValue_CopyWords(&arguments[n], &value);
            ClaimUnowned(value);
        }
        at += 2 * count;
        return true;
    }
    for (int32_t n = 0; n < count; ++n) {
        const DecodedOp& e = decoded[at];
        RValue& argument = arguments[n];
        if (e.kind == FastOp::kGetLocal) {
            const int32_t slot = base + e.a;
            if (static_cast<uint32_t>(slot) >= static_cast<uint32_t>(top)) return false;
            RValue_CopyWords(&argument, &stack[slot]);
        } else if (e.kind == FastOp::kNumber) {
            RValue_CopyWords(&argument, &code[at + 1]); // the number operand, as pushed
        } else if (!OperatorValue(e, stack, base, top, argument)) {
            if (e.kind != FastOp::kReal) return false;
            argument = RValue_MakeReal(e.k); // true or false, as pushed
        }
        at = e.next;
    }
    for (int32_t n = 0; n < count; ++n) ClaimUnowned(arguments[n]);
    return true;
}

// Argument n of the kPlainArguments entry e where it is (the slot or the number element); null
// outside the stack.
__attribute__((always_inline)) inline const RValue* PlainValue(const DecodedOp& e, int32_t n, const RValue* code,
                                                               const RValue* stack, int32_t base, int32_t top) {
    const int32_t operand = PlainArgument(e, n);
    if (operand < 0) return &code[-1 - operand];
    const int32_t slot = base + operand;
    return static_cast<uint32_t>(slot) < static_cast<uint32_t>(top) ? &stack[slot] : nullptr;
}

// The kPlainArguments entry e (not nested) calling the array get or set, run on its arguments where
// they are in the common cases of their quick calls (array_quick.h); false, having done nothing but
// claim the array as the arguments' copies would, for everything else.
__attribute__((always_inline)) inline bool ArrayCall(NativeQuickCall quick, const DecodedOp& e, RValue& result,
                                                     const RValue* code, const RValue* stack, int32_t base,
                                                     int32_t top) {
    if (quick == &Array_GetQuick) {
        const RValue* array = e.b == 2 ? PlainValue(e, 0, code, stack, base, top) : nullptr;
        const RValue* index = array ? PlainValue(e, 1, code, stack, base, top) : nullptr;
        return index && Array_GetItemQuick<true>(*array, *index, result);
    }
    if (quick != &Array_SetQuick || e.b != 3) return false;
    const RValue* array = PlainValue(e, 0, code, stack, base, top);
    const RValue* index = PlainValue(e, 1, code, stack, base, top);
    const RValue* value = PlainValue(e, 2, code, stack, base, top);
    if (!array || !index || !value) return false;
    ClaimUnowned(*array);
    return Array_SetItemQuick(*array, *index, *value);
}

// The array get whose arguments are a local and a local plus or minus a number (get(a, i - 1)), run
// in Array_GetItemQuick's common case with the index as the second argument's push gives it, the
// item's words in `result`; false, having done nothing, for every other call and case.
__attribute__((always_inline)) inline bool ArrayGetAtOffset(const DecodedOp& call, const DecodedOp* decoded,
                                                            const RValue* stack, int32_t base, int32_t top,
                                                            RValue& result) {
    const DecodedOp& first = decoded[call.c];
    const DecodedOp& second = decoded[first.next];
    if (first.kind != FastOp::kGetLocal || second.kind != FastOp::kLocalNumber ||
        (second.op != OP_ADD && second.op != OP_SUBTRACT))
        return false;
    const int32_t array = base + first.a;
    const int32_t at = base + second.a;
    if (static_cast<uint32_t>(array) >= static_cast<uint32_t>(top) ||
        static_cast<uint32_t>(at) >= static_cast<uint32_t>(top) || stack[at].Kind() != VALUE_REAL)
        return false;
    const double x = stack[at].real;
    const RValue index = RValue_MakeReal(second.op == OP_ADD ? x + second.k : x - second.k);
    return Array_GetItemQuick(stack[array], index, result);
}

// The value is the native `known` (found in this run; null: none found) and quick calls stand for
// the bridge installed.
__attribute__((always_inline)) inline bool KnownNative(const RValue& value, const PLObjectBase* known) {
    return value.Kind() == VALUE_OBJECT && value.obj == known && known && g_nativeQuickCallsOn;
}
// Global `at` of the machine's globals (null: none) holds the native `known`.
__attribute__((always_inline)) inline bool KnownGlobal(const RefDynamicArrayOfRValue* globals, int32_t at,
                                                       const PLObjectBase* known) {
    return globals && static_cast<uint32_t>(at) < static_cast<uint32_t>(globals->length) &&
           KnownNative(globals->items[at], known);
}

// A native's quick call; the array get and set run inline in their common cases.
__attribute__((always_inline)) inline bool QuickCall(NativeQuickCall quick, PLObjectBase* self, int32_t count,
                                                     RValue* arguments, RValue& result) {
    return (quick == &Array_GetQuick && Array_GetQuickCommon(count, arguments, result)) ||
           (quick == &Array_SetQuick && Array_SetQuickCommon(count, arguments)) ||
           quick(self, count, arguments, result);
}

// The kInnerSet entry d with its kOperandSet entry `set` on the frame whose slot 0 is at `base`: with
// reals in every slot the two read, slot a with its real replaced by the statement's result goes
// into the set-local's slot, as the push and the store leave it: true. False, with nothing done,
// otherwise. Out of line: the run loop's own code stays as it is.
__attribute__((noinline)) bool InnerSet(const DecodedOp& d, const DecodedOp& set, RValue* stack, int32_t base,
                                        int32_t top) {
    const bool innerLocal = (d.flags & kInnerLocal) != 0;
    const bool outerLocal = (set.flags & kInnerLocal) != 0;
    const RValue* x = RealSlot(stack, top, base + d.a);
    const RValue* y = RealSlot(stack, top, base + d.b);
    const RValue* z = innerLocal ? RealSlot(stack, top, base + d.c) : nullptr;
    const RValue* w = outerLocal ? RealSlot(stack, top, base + set.a) : nullptr;
    const int32_t slot = base + set.c;
    double inner, pushed, r;
    if (!x || !y || (innerLocal && !z) || (outerLocal && !w) || slot < 0 || slot >= top ||
        !RealBinary(d.op2, y->real, z ? z->real : d.k, inner) || !RealBinary(d.op, x->real, inner, pushed) ||
        !RealBinary(set.op, pushed, w ? w->real : set.k, r))
        return false;
    RValue& target = stack[slot];
    if (&target != x) {
        const RValue words = *x;
        if (!IsPlainWords(target)) RValue_FreeToUndefined(&target);
        RValue_CopyWords(&target, &words);
    }
    target.real = r;
    return true;
}

// Whether a write of a field of the instance lands in the fields struct's own cell (SetMemberOf): the
// struct has no prototype, or the instance keeps its fields in itself.
__attribute__((always_inline)) inline bool WritesOwnCells(const InstanceInfo& info) {
    return info.fields == info.instance || !info.fields->prototype;
}

// The own field `id` of an instance the machine made directly, found from the instance itself (as
// ReadInstance reads it) without the instance cache, whose entries, spread over a large table, miss
// the processor's caches where a walk over many instances has just read the instance's own word: the
// instance keeps `type`, `klass` and `fields` inline in that order (neither map nor slot array), its
// type is an instance's, and its fields struct has no slot array nor deferred fields; or the instance
// keeps its fields in itself (vm_instances.h). Null for anything else and for a field the struct lacks
// (the cache's path then decides).
__attribute__((always_inline)) inline const RValue* DirectField(const RValue& value, uint64_t instanceKeys, int32_t id,
                                                                int32_t& hint) {
    if (value.Kind() != VALUE_OBJECT) return nullptr;
    PLObjectBase* object = value.obj;
    if (!object || object->properties || object->slotCount != 0 || object->objectType != OBJECT_TYPE_PLAIN)
        return nullptr;
    if (object->flags & kObjectFlagFieldsDeferred) {
        // An instance keeping its fields in itself (its first cell, the class, no id finds).
        if (!IsCompactInstance(object)) return nullptr;
        const RValue* cell = InstanceInfo::CellIn(object, nullptr, id, hint);
        return cell && cell->Kind() != VALUE_UNSET ? cell : nullptr;
    }
    if (object->inlineCount != 3) return nullptr;
    // The three keys in one compare (instanceKeys: InstanceKeys; an object's keys are distinct ids).
    uint64_t keys;
    std::memcpy(&keys, object->inlineKeys, sizeof keys);
    if ((keys & 0xFFFFFFFFFFFFull) != instanceKeys) return nullptr;
    const RValue& type = object->inlineCells[0];
    const RValue& fieldsCell = object->inlineCells[2];
    if (type.Kind() != VALUE_INT64 || type.i64 != OBJ_INSTANCE || fieldsCell.Kind() != VALUE_OBJECT) return nullptr;
    PLObjectBase* fields = fieldsCell.obj;
    if (!fields || fields->slotCount != 0 || (fields->flags & kObjectFlagFieldsDeferred)) return nullptr;
    const RValue* cell = InstanceInfo::CellIn(fields, fields->properties, id, hint);
    return cell && cell->Kind() != VALUE_UNSET ? cell : nullptr;
}

// An array item's copy (Array_GetItemQuick<true>) that goes unused: a string's record gets its
// reference back. (The value itself is not written: it stays in registers.)
__attribute__((always_inline)) inline void DropItemCopy(const RValue& copy) {
    if (copy.Kind() == VALUE_STRING && copy.str) [[unlikely]]
        copy.str->ReleaseOnMainThread();
}

// The values of a returning frame, from the top down to its slot 0 (`slots`, at least 0), released
// as ReleaseDownTo releases them: only strings, arrays and pointers hold anything to let go.
__attribute__((always_inline)) inline void ReleaseFrameValues(RValue* stack, int32_t& top, int32_t slots) {
    RValue* v = stack + top;
    RValue* const end = stack + slots;
    if (v <= end) return;
    do {
        --v;
        if (static_cast<uint32_t>(v->Kind() - VALUE_STRING) <= VALUE_PTR - VALUE_STRING) [[unlikely]]
            RValue_FreeToUndefined(v);
        else
            RValue_SetUndefinedRaw(v);
    } while (v != end);
    top = slots;
}

// A switch's case test: the subject against the case's constant as the value comparison's equality
// takes them (vm_ops_numbers.cpp): 1 equal, 0 not, -1 when the general path has to decide (other
// kinds, such as a string against a number, which the comparison reads as a number; a NaN).
__attribute__((always_inline)) inline int CaseEquals(const RValue& subject, const RValue& constant) {
    const uint32_t ks = subject.Kind(), kc = constant.Kind();
    if (ks == VALUE_STRING && kc == VALUE_STRING) return RValue_StringsEqual(&subject, &constant) ? 1 : 0;
    if (ks == VALUE_REAL && kc == VALUE_REAL) {
        const double d = subject.real - constant.real;
        if (std::isnan(d)) return -1;
        return std::fabs(d) <= 1e-05 ? 1 : 0;
    }
    return -1;
}

} // namespace

// A closure that keeps its captured values in itself (vm_captures.h) has `type` and `funktion` in its
// first two inline cells, where the field look-ups would find them: with its function in the function
// cache, its entry is written here at once.
__attribute__((always_inline)) inline const ClosureInfo* VirtualMachine::ClosureInfoOf(const RValue& value) {
    if (value.Kind() == VALUE_OBJECT && value.obj && value.obj->FieldsDeferred()) {
        PLObjectBase* closure = value.obj;
        const RValue& type = closure->inlineCells[0];
        const RValue& function = closure->inlineCells[1];
        if (type.Kind() == VALUE_INT64 && type.i64 == OBJ_CLOSURE && function.Kind() == VALUE_OBJECT &&
            function.obj) {
            const FunctionInfo& shared = FunctionEntry(function.obj);
            if (shared.function == function.obj) [[likely]] {
                ClosureInfo& info = ClosureEntry(closure);
                info.closure = closure;
                info.function = shared.function;
                info.code = shared.code;
                info.upvalues = nullptr;
                info.decoded = shared.decoded;
                info.arity = shared.arity;
                return &info;
            }
        }
    }
    return ObjKindOf(value) == OBJ_CLOSURE ? InfoOf(value.obj) : nullptr;
}

// GCC's manual advises against its global common-subexpression pass in a loop of computed gotos;
// without it the loop runs a few per cent fewer instructions.
#if defined(__GNUC__) && !defined(__clang__)
#define DECODED_LOOP __attribute__((optimize("no-gcse")))
#else
#define DECODED_LOOP
#endif

// The clock's count in a callee-saved register of its own: left to the allocator it lives in the
// function's frame, and every entry subtracts its count there and reads it back.
#if defined(__GNUC__) && !defined(__clang__) && defined(__x86_64__)
#define CLOCK_REGISTER register
#define CLOCK_REGISTER_NAME asm("r13")
#else
#define CLOCK_REGISTER
#define CLOCK_REGISTER_NAME
#endif

DECODED_LOOP VirtualMachine::DecodedStop VirtualMachine::RunDecoded(ScriptStackFrame& record,
                                                                    int32_t& clockInOut) {
    const TrustScope trust(m_constructors);
    // The innermost frame and what the entries read of it, loaded again after a call or a return.
    CallFrame* frame = nullptr;
    const RValue* code = nullptr;
    DecodedOp* decoded = nullptr;
    RValue* stack = nullptr;
    int32_t capacity = 0;
    int32_t base = 0;
    int32_t top = m_stackTop;
    int32_t ip = 0;
    CLOCK_REGISTER int32_t untilClock CLOCK_REGISTER_NAME = clockInOut;
    DecodedStop stop = DecodedStop::kGeneral;
    DecodedOp* d = nullptr;
    // Where the operator's general body goes on, and the dispatches it counts.
    int32_t operatorNext = 0;
    int32_t operatorSteps = 0;
    // How the loop goes on after an entry run outside it.
    ColdOutcome cold{};
    // Loads the innermost frame; false when its elements take the general path.
    auto enter = [&]() __attribute__((always_inline)) {
        frame = &m_frames[m_frameCount - 1];
        ip = frame->ip;
        code = frame->code ? frame->code->items : nullptr;
        decoded = code ? frame->decoded : nullptr;
        stack = m_stack.data();
        capacity = static_cast<int32_t>(m_stack.size());
        base = frame->slots;
        top = m_stackTop;
        return decoded != nullptr && static_cast<uint32_t>(ip) < static_cast<uint32_t>(frame->code->length);
    };
    enter();

    // The index of the entry running: the ip is only written from here on (the entry's next, a
    // branch's target), so it need not be kept in a register through the entries' bodies.
    auto here = [&]() __attribute__((always_inline)) {
        return static_cast<int32_t>(d - decoded);
    };
    // The frame's slot `offset` as a real; null outside the stack or for another kind.
    auto real = [&](int32_t offset) __attribute__((always_inline)) -> RValue* {
        return RealSlot(stack, top, base + offset);
    };
    // Slot `offset` takes the words of `from` with the real replaced, as the operator's result
    // stored by set-local then pop would be; false outside the stack.
    auto store = [&](int32_t offset, const RValue& from, double r) __attribute__((always_inline)) {
        return StoreReal(stack, top, base + offset, from, r);
    };
    auto branch = [&](bool holds, const DecodedOp& e) __attribute__((always_inline)) { Branch(ip, holds, e); };
    auto push = [&](const RValue& value) __attribute__((always_inline)) {
        const uint32_t kind = value.Kind();
        if (kind == VALUE_REAL || kind == VALUE_UNDEFINED || kind == VALUE_INT64 || kind == VALUE_BOOL) {
            RValue_CopyWords(&stack[top], &value);
        } else if (kind == VALUE_OBJECT) {
            // The object copy's words and its report to the write barrier, inline.
            RValue_CopyWords(&stack[top], &value);
            if (value.obj) GC_WriteBarrier(GC_TopRoot(), value.obj);
        } else {
            RValue_Copy(&stack[top], &value);
        }
        ++top;
    };
    // The fused operator entries: slot a (op) slot b or k, then pushed, stored into slot c, or
    // branched on (shape 0, 1, 2). False when the general path has to run.
    auto fused = [&](auto localTag, auto shapeTag, const DecodedOp& e) __attribute__((always_inline)) {
        constexpr bool local = decltype(localTag)::value;
        constexpr int shape = decltype(shapeTag)::value;
        RValue* x = RealSlot(stack, top, base + e.a);
        if (!x) return false;
        double y = e.k;
        if constexpr (local) {
            const RValue* b = RealSlot(stack, top, base + e.b);
            if (!b) return false;
            y = b->real;
        }
        if constexpr (shape == 2) {
            bool ok;
            const bool holds = RealCompare(e.op, x->real, y, ok);
            if (!ok) return false;
            Branch(ip, holds, e);
            return true;
        }
        double r;
        if (!RealBinary(e.op, x->real, y, r)) return false;
        if constexpr (shape == 1) {
            if (e.c == e.a)
                x->real = r; // a real slot keeps its other words
            else if (!StoreReal(stack, top, base + e.c, *x, r))
                return false;
            ip = e.next;
        } else {
            if (top >= capacity) return false;
            RValue& target = stack[top++];
            RValue_CopyWords(&target, x);
            target.real = r;
            ip = e.next;
        }
        return true;
    };
    // A loop's step then its condition on the stepped slot (slot c (op2) slot b or k2). When the
    // condition cannot run here the step stands alone and its condition's own entry comes next:
    // the count is then the step's alone.
    auto step = [&](auto localTag, auto byLocalTag, const DecodedOp& e) __attribute__((always_inline)) -> int32_t {
        constexpr bool byLocal = decltype(byLocalTag)::value;
        const bool local = byLocal ? (e.flags & kLimitLocal) != 0 : decltype(localTag)::value;
        RValue* x = RealSlot(stack, top, base + e.a);
        if (!x) return 0;
        double by = e.k;
        if constexpr (byLocal) {
            const RValue* operand = RealSlot(stack, top, base + StepOperand(e));
            if (!operand) return 0;
            by = operand->real;
        }
        double r;
        if (!RealBinary(e.op, x->real, by, r)) return 0;
        if (e.c == e.a)
            x->real = r;
        else if (!StoreReal(stack, top, base + e.c, *x, r))
            return 0;
        double y = e.k2;
        bool ok = true;
        if (local) {
            const RValue* b = RealSlot(stack, top, base + e.b);
            if (b)
                y = b->real;
            else
                ok = false;
        }
        if (ok) {
            const bool holds = RealCompare(e.op2, r, y, ok);
            if (ok) [[likely]] {
                Branch(ip, holds, e);
                return e.steps;
            }
        }
        ip = e.condition;
        return e.stepSteps;
    };
    // The free helpers above for the innermost frame.
    auto nativeArguments = [&](const DecodedOp& call, int32_t count, int32_t& at, RValue* arguments)
                               __attribute__((always_inline)) {
        return NativeArguments(call, decoded, code, stack, base, top, count, at, arguments);
    };
    auto plainValue = [&](const DecodedOp& e, int32_t n) __attribute__((always_inline)) {
        return PlainValue(e, n, code, stack, base, top);
    };
    // The same where the entry's slots were found within the frame whose slot 0 is at `slots`.
    auto plainAt = [&](const DecodedOp& e, int32_t n, const RValue* slots) __attribute__((always_inline)) {
        return PlainArgumentAt(e, n, code, slots);
    };
    auto arrayCall = [&](const NativeEntry& native, const DecodedOp& e, RValue& result)
                         __attribute__((always_inline)) { return ArrayCall(native.quick, e, result, code, stack, base, top); };
    auto quickCall = [&](const NativeEntry& native, int32_t count, RValue* arguments, RValue& result)
                         __attribute__((always_inline)) {
        return QuickCall(native.quick, native.quickSelf, count, arguments, result);
    };
    // The call of the kNativeCall entry e (one without kNestedCall) run by its native's quick call,
    // its result in `result`; false, having done nothing, when it cannot run so.
    auto nativeResult = [&](const DecodedOp& e, RValue& result) __attribute__((always_inline)) {
        const RefDynamicArrayOfRValue* globals = RValue_GetArray(&m_globals.Raw());
        if (!globals || static_cast<uint32_t>(e.a) >= static_cast<uint32_t>(globals->length)) return false;
        const NativeEntry* native = QuickNative(globals->items[e.a]);
        if (!native) return false;
        RValue_SetUndefinedRaw(&result);
        if ((e.flags & kPlainArguments) && ArrayCall(native->quick, e, result, code, stack, base, top)) return true;
        RValue arguments[kNativeCallArguments];
        int32_t at = e.c;
        if (!NativeArguments(e, decoded, code, stack, base, top, e.b, at, arguments)) return false;
        m_stackTop = top;
        return QuickCall(native->quick, native->quickSelf, e.b, arguments, result);
    };
    // Opens the frame of a call of the closure `known` (its arity checked, a frame to spare) with
    // argCount arguments on top, the caller's frame going on at its ip once it returns, and makes
    // it the one the entries run: the stack stays where it is.
    auto openFrame = [&](const ClosureInfo& known, int32_t argCount) __attribute__((always_inline)) {
        m_stackTop = top;
        frame = &PushFrame(known, argCount);
        ip = 0;
        base = frame->slots;
        decoded = known.decoded; // (a decoded form comes with its code array)
        code = decoded ? known.code->items : nullptr;
    };
    // The instance in slot a of entry e, which names its field by the string at index b (e.c: the
    // name's id, known from here), with room on the stack for `room` more values; null when the
    // slot lies outside the stack or holds no instance.
    auto localInstance = [&](DecodedOp& e, int32_t room) __attribute__((always_inline)) -> const InstanceInfo* {
        const int32_t slot = base + e.a;
        if (static_cast<uint32_t>(slot) >= static_cast<uint32_t>(top) || top + room > capacity) return nullptr;
        const InstanceInfo* info = InstanceOf(stack[slot]);
        if (!info || !info->fields) return nullptr;
        if (e.c < 0) e.c = NameId(code[e.b]);
        return info;
    };
    // The own field of that instance (localInstance's checks), looking first where `hint` says; null
    // when the instance lacks it or the slot holds none. A method's receiver (slot 0) is looked up in
    // the instance cache, whose entry the invoke that opened the frame has just read; other locals
    // are read directly.
    auto localField = [&](DecodedOp& e, int32_t room, int32_t& hint) __attribute__((always_inline)) -> const RValue* {
        const int32_t slot = base + e.a;
        if (e.a != 0 && e.c >= 0 && static_cast<uint32_t>(slot) < static_cast<uint32_t>(top) && top + room <= capacity)
            if (const RValue* field = DirectField(stack[slot], m_instanceKeys, e.c, hint)) return field;
        const InstanceInfo* info = localInstance(e, room);
        return info ? info->FieldNear(e.c, hint) : nullptr;
    };
    // Slot `offset` is within the stack and holds a real.
    auto isReal = [&](int32_t offset) __attribute__((always_inline)) {
        const int32_t slot = base + offset;
        return static_cast<uint32_t>(slot) < static_cast<uint32_t>(top) && stack[slot].Kind() == VALUE_REAL;
    };
    using Local = std::true_type;
    using Number = std::false_type;
    using Push = std::integral_constant<int, 0>;
    using Set = std::integral_constant<int, 1>;
    using Branch = std::integral_constant<int, 2>;

    // Every entry's body, by FastOp.
    static const void* const kBodies[] = {
        &&onGeneric,          &&onGetLocal,         &&onNumber,          &&onGetGlobal,
        &&onLocalProperty,    &&onJump,             &&onJumpIfFalse,     &&onPop,
        &&onSetLocalPop,      &&onLocalLocal,       &&onLocalNumber,     &&onLocalLocalSet,
        &&onLocalNumberSet,   &&onLocalLocalBranch, &&onLocalNumberBranch, &&onStepLocalBranch,
        &&onStepNumberBranch, &&onLoopLocalSet,     &&onLoopNumberSet,    &&onCall,
        &&onReturn,           &&onInvoke,           &&onClosure,         &&onGetUpvalue,
        &&onSetGlobal,        &&onNil,              &&onOperator,        &&onProperty,
        &&onSetProperty,      &&onOperatorSet,      &&onNumber,          &&onJoinConstant,
        &&onLocalJoin,        &&onNestedNumberSet,  &&onSetUpvalue,      &&onSuperInvoke,
        &&onNativeCall,       &&onNilBranch,        &&onLocalAndProperty, &&onFieldUpdate,
        &&onReal,             &&onNot,              &&onDuplicate,        &&onFieldBranch,
        &&onOperatorLocal,    &&onOperatorNumber,   &&onArrayGet,        &&onArraySet,
        &&onArraySetGet,      &&onArraySetCall,     &&onArrayLength,     &&onLocalInner,
        &&onOperandSet,       &&onInnerOperator,    &&onFieldOperator,   &&onInnerSet,
        &&onArrayPush,        &&onArrayPop,
        &&onOperatorUpvalue,  &&onUpvalueUpdate,
        &&onOperandChain,
        &&onClosureCall,
        &&onOperatorPair,
        &&onCaseTest,
        &&onExpression,       &&onExpressionSet,    &&onExpressionBranch,
        &&onStepByLocalBranch, &&onArrayGetBranch,   &&onPops,
    };
    static_assert(std::size(kBodies) == kFastOpCount);

// The entry at ip runs next.
#define DISPATCH()                                                                                   \
    do {                                                                                             \
        d = &decoded[ip];                                                                            \
        goto* kBodies[static_cast<size_t>(d->kind)];                                                 \
    } while (0)
// The entry has run, standing for n dispatches: the next one runs unless the clock's count ran out.
// The next entry is found before the clock is looked at, so that the ip need not live on past it.
#define DONE(n)                                                                                      \
    do {                                                                                             \
        untilClock -= (n);                                                                           \
        d = &decoded[ip];                                                                            \
        if (untilClock <= 0) [[unlikely]]                                                            \
            goto clockBefore;                                                                        \
        goto* kBodies[static_cast<size_t>(d->kind)];                                                 \
    } while (0)
// The array entry's global `at` holds the native `known` this run found, with room for a push; else
// the native call's body runs, and the entry is one again when the global holds another value.
#define ARRAY_NATIVE(at, known)                                                                      \
    do {                                                                                             \
        if (top >= capacity) goto onNativeCall;                                                      \
        ARRAY_NATIVE_NO_PUSH(at, known);                                                             \
    } while (0)
// The same for an entry that pushes nothing.
#define ARRAY_NATIVE_NO_PUSH(at, known)                                                              \
    do {                                                                                             \
        if (!KnownGlobal(RValue_GetArray(&m_globals.Raw()), at, known)) {                            \
            d->kind = FastOp::kNativeCall;                                                           \
            goto onNativeCall;                                                                       \
        }                                                                                            \
    } while (0)
#define FUSED(localTag, shapeTag)                                                                    \
    do {                                                                                             \
        if (!fused(localTag, shapeTag, *d)) goto general;                                            \
        DONE(d->steps);                                                                              \
    } while (0)

    DISPATCH();

onGeneric:
    goto general;
onGetLocal: {
    const int32_t slot = base + d->a;
    if (static_cast<uint32_t>(slot) >= static_cast<uint32_t>(top) || top >= capacity) goto general;
    push(stack[slot]);
    ip = d->next;
    DONE(d->steps);
}
onNumber:
    if (top >= capacity) goto general;
    push(code[here() + 1]);
    ip = d->next;
    DONE(d->steps);
onGetGlobal: {
    const RefDynamicArrayOfRValue* globals = RValue_GetArray(&m_globals.Raw());
    if (!globals || d->a < 0 || d->a >= globals->length || top >= capacity) goto general;
    push(globals->items[d->a]);
    ip = d->next;
    DONE(d->steps);
}
onNativeCall: {
    // A native with a quick call takes the argument values where they are (nativeArguments), the
    // last one with kNestedCall the result of the inner native's call run here too. Anything else,
    // or a call the quick call does not take, runs the global's push and goes on with the
    // arguments' own entries; when only the outer call is not taken, after the inner one ran, the
    // stack is left as the instructions up to the outer call leave it and its own entry goes on.
    const RefDynamicArrayOfRValue* globals = RValue_GetArray(&m_globals.Raw());
    if (!globals || static_cast<uint32_t>(d->a) >= static_cast<uint32_t>(globals->length) || top >= capacity)
        goto general;
    const RValue& callee = globals->items[d->a];
    const bool nested = (d->flags & kNestedCall) != 0;
    if (const NativeEntry* native = QuickNative(callee); native && (!nested || top + d->b + 1 <= capacity)) {
        if ((d->flags & (kPlainArguments | kNestedCall)) == kPlainArguments) {
            RValue result;
            RValue_SetUndefinedRaw(&result);
            if (arrayCall(*native, *d, result)) {
                if (!(d->flags & kPopAfterSet))
                    RValue_CopyWords(&stack[top++], &result);
                else
                    DropItemCopy(result);
                // The entry runs as what it called from now on (arrayCall takes only those two).
                if (native->quick == &Array_GetQuick) {
                    m_arrayGetNative = callee.obj;
                    d->kind = FastOp::kArrayGet;
                } else {
                    m_arraySetNative = callee.obj;
                    d->kind = FastOp::kArraySet;
                }
                ip = d->next;
                DONE(d->steps);
            }
        } else if (nested && (d->flags & kPlainArguments) && d->b == 3 && native->quick == &Array_SetQuick) {
            // An array set whose value is the inner call's: the array and the index where they are.
            const RValue* array = plainValue(*d, 0);
            const RValue* index = plainValue(*d, 1);
            RValue value;
            if (array && index && nativeResult(decoded[d->c + 4], value)) {
                ClaimUnowned(*array);
                if (Array_SetItemQuick(*array, *index, value)) {
                    const DecodedOp& inner = decoded[d->c + 4];
                    if (inner.b == 2 && static_cast<uint32_t>(inner.a) < static_cast<uint32_t>(globals->length)) {
                        if (const NativeEntry* get = QuickNative(globals->items[inner.a]);
                            get && get->quick == &Array_GetQuick) {
                            m_arrayGetNative = get->native;
                            m_arraySetNative = callee.obj;
                            d->kind = FastOp::kArraySetGet;
                        }
                    }
                    ip = d->next;
                    DONE(d->steps);
                }
                // The stack as the instructions up to the set's own call leave it.
                push(callee);
                push(*array);
                push(*index);
                RValue_CopyWords(&stack[top++], &value); // the result moves onto the stack
                ip = d->condition;
                DONE(d->stepSteps);
            }
        }
        RValue arguments[kNativeCallArguments];
        const int32_t plain = nested ? d->b - 1 : d->b;
        int32_t at = d->c;
        bool ready = nativeArguments(*d, plain, at, arguments);
        bool innerRan = false;
        if (ready && nested) {
            innerRan = nativeResult(decoded[at], arguments[plain]);
            // A result of plain words needs no holder while the outer call runs.
            ready = innerRan && IsPlainWords(arguments[plain]);
        }
        if (ready) {
            RValue result;
            RValue_SetUndefinedRaw(&result);
            m_stackTop = top;
            if (quickCall(*native, d->b, arguments, result)) {
                if (!nested && d->b == 2 && native->quick == &Array_GetQuick) {
                    m_arrayGetNative = callee.obj;
                    d->kind = FastOp::kArrayGet;
                } else if (!nested && d->b == 1 && (d->flags & kPlainArguments) &&
                           native->quick == &Array_LengthQuick) {
                    m_arrayLengthNative = callee.obj;
                    d->kind = FastOp::kArrayLength;
                } else if (!nested && d->b == 2 && (d->flags & kPlainArguments) &&
                           native->quick == &Array_PushQuickWithinLimit) {
                    m_arrayPushNative = callee.obj;
                    d->kind = FastOp::kArrayPush;
                } else if (!nested && d->b == 3 && (d->flags & kPlainArguments) &&
                           native->quick == &Array_SetQuick) {
                    // (A set the first time of an object, which arrayCall does not take.)
                    m_arraySetNative = callee.obj;
                    d->kind = FastOp::kArraySet;
                } else if (!nested && d->b == 1 && (d->flags & kPlainArguments) &&
                           native->quick == &Array_PopQuick) {
                    m_arrayPopNative = callee.obj;
                    d->kind = FastOp::kArrayPop;
                }
                if (d->flags & kPopAfterSet)
                    RValue_FreeToUndefined(&result);
                else
                    RValue_CopyWords(&stack[top++], &result);
                ip = d->next;
                DONE(d->steps);
            }
        }
        if (innerRan) {
            push(callee);
            for (int32_t n = 0; n < plain; ++n) push(arguments[n]);
            RValue_CopyWords(&stack[top++], &arguments[plain]); // the result moves onto the stack
            ip = d->condition;
            DONE(d->stepSteps);
        }
    }
    if (!nested) {
        // A closure known from this run that takes these arguments: the entry runs as a call of it
        // from now on (onClosureCall), with the call's own next and the dispatches before it.
        const ClosureInfo* known = KnownClosure(callee);
        if (known && known->arity->Kind() == VALUE_REAL && known->arity->real == d->b) {
            int32_t at = d->c;
            int32_t steps = 1;
            for (int32_t n = 0; n < d->b; ++n) {
                steps += decoded[at].steps;
                at = decoded[at].next;
            }
            d->condition = decoded[at].next;
            d->stepSteps = static_cast<uint8_t>(steps);
            d->kind = FastOp::kClosureCall;
            goto onClosureCall;
        }
    }
    push(callee);
    ip = d->c;
    DONE(1);
}
onLocalProperty: {
    // The instance's own field; a method (bound by the general path), another kind or a missing
    // instance take the general path.
    const RValue* field = localField(*d, 1, d->jump);
    if (!field) goto general;
    push(*field);
    ip = d->next;
    DONE(d->steps);
}
onLocalAndProperty: {
    // The instance in the slot, then its own field, as onGetLocal and onLocalProperty push them.
    const RValue* field = localField(*d, 2, d->jump);
    if (!field) goto general;
    push(stack[base + d->a]);
    push(*field);
    ip = d->next;
    DONE(d->steps);
}
onFieldUpdate: {
    // A real in the instance's own field and a real from the value's entry: the field's cell takes
    // the result in place, as the read, the operator and the write of a number over a number leave
    // it (the field's words with the real replaced). Anything else runs the get-local's general path
    // and the entries after it.
    const InstanceInfo* info = localInstance(*d, 3);
    if (!info || d->c < kBuiltinVariableIdLimit || !WritesOwnCells(*info)) goto general;
    RValue* cell = info->CellNear(d->c, d->jump);
    if (!cell || cell->Kind() != VALUE_REAL) goto general;
    const DecodedOp& e = decoded[d->condition];
    double y;
    if (e.kind == FastOp::kNumber) {
        y = e.k;
    } else {
        const RValue* x = real(e.a);
        if (!x) goto general;
        y = x->real;
        if (e.kind != FastOp::kGetLocal) {
            const RValue* z = e.kind == FastOp::kLocalLocal ? real(e.b) : nullptr;
            if (e.kind == FastOp::kLocalLocal && !z) goto general;
            if (!RealBinary(e.op, y, z ? z->real : e.k, y)) goto general;
        }
    }
    double r;
    if (!RealBinary(d->op, cell->real, y, r)) goto general;
    cell->real = r;
    ip = d->next;
    DONE(d->steps);
}
onReal: {
    if (top >= capacity) goto general;
    const RValue value = RValue_MakeReal(d->k);
    RValue_CopyWords(&stack[top++], &value);
    ip = d->next;
    DONE(d->steps);
}
onNot:
    // A real gives a new real (the truth rule's 1 or 0); other kinds take the general path.
    if (top <= 0 || stack[top - 1].Kind() != VALUE_REAL) goto general;
    stack[top - 1] = RValue_MakeReal(stack[top - 1].real > 0.5 ? 0.0 : 1.0);
    ip = d->next;
    DONE(d->steps);
onDuplicate:
    if (top <= 0 || top >= capacity) goto general;
    push(stack[top - 1]);
    ip = d->next;
    DONE(d->steps);
onFieldBranch: {
    // The instance's own field, as onLocalProperty finds it, then the branch on it: tested against
    // nil as onNilBranch tests it, or its truth as onJumpIfFalse takes it, pushed only on the way
    // whose pop the code does not have. Anything else runs the property's general path.
    const RValue* field = localField(*d, 1, d->condition);
    if (!field) goto general;
    const uint32_t kind = field->Kind();
    if (d->op != 0) {
        if (!IsNilComparable(kind)) goto general;
        branch((d->op == OP_EQUAL) == (kind == VALUE_UNDEFINED), *d);
        DONE(d->steps);
    }
    bool falsey;
    if (kind == VALUE_REAL || kind == VALUE_BOOL)
        falsey = !(field->real > 0.5);
    else if (kind == VALUE_UNDEFINED)
        falsey = true;
    else
        goto general;
    if (!(d->flags & (falsey ? kPopOnJump : kPopOnFallThrough))) push(*field);
    branch(!falsey, *d);
    DONE(d->steps);
}
onNilBranch: {
    // The value on top against nil, as onOperator compares them (the kinds it compares with nil;
    // equal only when it is nil); the value goes and the branch follows, as onJumpIfFalse takes it.
    if (top <= 0) goto general;
    RValue& value = stack[top - 1];
    const uint32_t kind = value.Kind();
    if (!IsNilComparable(kind)) goto general;
    const bool isNil = kind == VALUE_UNDEFINED;
    RValue_FreeToUndefined(&value);
    --top;
    branch((d->op == OP_EQUAL) == isNil, *d);
    DONE(d->steps);
}
onProperty: {
    // As onLocalProperty, for the instance on top, which its field replaces.
    if (top <= 0) goto general;
    const RValue* field = d->c >= 0 ? DirectField(stack[top - 1], m_instanceKeys, d->c, d->jump) : nullptr;
    if (!field) {
        const InstanceInfo* info = InstanceOf(stack[top - 1]);
        if (!info || !info->fields) goto general;
        if (d->c < 0) d->c = NameId(code[d->b]);
        field = info->FieldNear(d->c, d->jump);
        if (!field) goto general;
    }
    // The instance's value holds nothing to release (an object): the field's copy takes its place.
    --top;
    push(*field);
    ip = d->next;
    DONE(d->steps);
}
onSetProperty: {
    if (top < 2) goto general;
    const InstanceInfo* info = InstanceOf(stack[top - 2]);
    if (!info || !info->fields) goto general;
    if (d->c < 0) d->c = NameId(code[d->b]);
    RValue& value = stack[top - 1];
    // A number over a number in a field the instance has, where SetMemberOf would write the
    // field's own cell: the write is the value's words.
    RValue* cell = nullptr;
    bool added = false;
    if (d->c >= kBuiltinVariableIdLimit && WritesOwnCells(*info)) {
        cell = info->CellNear(d->c, d->jump);
        // A field the struct does not hold yet (an initializer's first writes): a new inline cell,
        // which holds nothing to release, as SetMemberOf would add it (or a cell of the instance
        // keeping its fields in itself, while it has one).
        if (!cell && !info->fieldMap && (IsPlainWords(value) || value.Kind() == VALUE_OBJECT) &&
            !info->fields->Slots()) {
            cell = info->fields == info->instance ? AddCompactField(info->fields, d->c)
                                                  : info->fields->AddInlineSlot(d->c);
            added = cell != nullptr;
        }
    }
    if (cell && IsPlainWords(*cell) && IsPlainWords(value)) {
        RValue_CopyWords(cell, &value);
    } else if (added ||
               (cell && (IsPlainWords(*cell) || (cell->Kind() == VALUE_OBJECT && !IsPropertyObject(cell))) &&
                (IsPlainWords(value) || value.Kind() == VALUE_OBJECT))) {
        // An object or a number over an object or a number (neither holds anything to release): the
        // value's words, an object reported to the write barrier with the fields struct as holder,
        // as SetMemberOf's copy does.
        RValue_CopyWords(cell, &value);
        if (value.Kind() == VALUE_OBJECT) GC_WriteBarrierInto(info->fields, value.obj);
    } else {
        SetPropertyBody(record, top, *d, info->fields, cell);
    }
    if (d->flags & kPopAfterSet) {
        // The value and the instance go.
        RValue_FreeToUndefined(&stack[top - 1]);
        RValue_FreeToUndefined(&stack[top - 2]);
        top -= 2;
    } else {
        // The value moves down over the instance.
        RValue_FreeToUndefined(&stack[top - 2]);
        stack[top - 2] = value;
        RValue_SetUndefinedRaw(&stack[top - 1]);
        --top;
    }
    ip = d->next;
    DONE(d->steps);
}
onNil:
    if (top >= capacity) goto general;
    RValue_SetUndefinedRaw(&stack[top++]);
    ip = d->next;
    DONE(d->steps);
onOperatorSet: {
    // Two reals: the result goes straight into the slot (as set-local then pop would move it),
    // and both operands go. Other operands run the operator's body, and the set-local's own entry
    // comes next.
    if (top < 2) goto general;
    RValue& x = stack[top - 2];
    const RValue& y = stack[top - 1];
    const int32_t slot = base + d->c;
    if (x.Kind() == VALUE_REAL && y.Kind() == VALUE_REAL && slot >= 0 && slot < top - 2) {
        double r;
        if (!RealBinary(d->op, x.real, y.real, r)) goto general;
        RValue& target = stack[slot];
        if (!IsPlainWords(target)) RValue_FreeToUndefined(&target);
        RValue_CopyWords(&target, &x);
        target.real = r;
        RValue_SetUndefinedRaw(&stack[top - 1]);
        RValue_SetUndefinedRaw(&x);
        top -= 2;
        ip = d->next;
        DONE(d->steps);
    }
    operatorNext = d->jump;
    operatorSteps = 1;
    goto operatorBody;
}
onNestedNumberSet: {
    // Reals in both slots: both operators at once, the result stored as set-local then pop would
    // store the left operand with its real replaced.
    RValue* x = real(d->a);
    const RValue* y = real(d->b);
    if (!x || !y) goto general;
    double inner, r;
    if (!RealBinary(d->op2, y->real, d->k, inner) || !RealBinary(d->op, x->real, inner, r)) goto general;
    if (d->c == d->a)
        x->real = r;
    else if (!store(d->c, *x, r))
        goto general;
    ip = d->next;
    DONE(d->steps);
}
onJoinConstant: {
    // The string on top takes the constant's text after its own; anything else on top, or a join
    // past the string limit, runs the push and the addition one by one.
    if (top <= 0 || stack[top - 1].Kind() != VALUE_STRING || !JoinFits(stack[top - 1].str, code[d->b].str))
        goto general;
    VmOps::AppendString(stack[top - 1], code[d->b].str);
    ip = d->next;
    DONE(d->steps + TakeRunWork());
}
onLocalJoin: {
    // A string in the slot: the join is pushed as a new string, neither text's holders changed. A join
    // past the string limit takes the general path, which reports it.
    const int32_t slot = base + d->a;
    if (static_cast<uint32_t>(slot) >= static_cast<uint32_t>(top) || top >= capacity ||
        stack[slot].Kind() != VALUE_STRING || !JoinFits(stack[slot].str, code[d->b].str))
        goto general;
    RValue& target = stack[top++];
    // Not looked up among the kept short texts: a local joined with a constant is how a text is built
    // up piece by piece (s = s + ...), and the joins after this one then extend its record in place.
    target.str = RefString::Join(stack[slot].str, code[d->b].str);
    if (target.str) CountTextWork(target.str->length);
    target.flags = 0;
    target.kind = VALUE_STRING;
    ip = d->next;
    DONE(d->steps + TakeRunWork());
}
onOperator:
    operatorNext = d->next;
    operatorSteps = d->steps;
operatorBody: {
    if (top < 2) goto general;
    RValue& x = stack[top - 2];
    const RValue& y = stack[top - 1];
    const uint32_t kx = x.Kind(), ky = y.Kind();
    if (kx == VALUE_REAL && ky == VALUE_REAL) {
        double r;
        if (!RealBinary(d->op, x.real, y.real, r)) goto general;
        x.real = r; // as the general path: the left operand's other words stay
        --top;
    } else if ((d->op == OP_EQUAL || d->op == OP_NOT_EQUAL) && kx == VALUE_STRING && ky == VALUE_STRING) {
        // Two strings: the value comparison of their texts; both go.
        const bool same = RValue_StringsEqual(&x, &y);
        RValue_FreeToUndefined(&x);
        x = RValue_MakeReal((d->op == OP_EQUAL) == same ? 1.0 : 0.0);
        RValue_FreeToUndefined(&stack[--top]);
    } else if (d->op == OP_EQUAL || d->op == OP_NOT_EQUAL) {
        // The value comparison of nil with nil, a number, a boolean or an object (equal only to
        // nil), and of two objects (by address); nothing to release.
        const bool nilX = kx == VALUE_UNDEFINED, nilY = ky == VALUE_UNDEFINED;
        bool same;
        if (kx == VALUE_OBJECT && ky == VALUE_OBJECT)
            same = x.obj == y.obj;
        else if ((nilX && IsNilComparable(ky)) || (nilY && IsNilComparable(kx)))
            same = nilX && nilY;
        else
            goto operatorInPlace;
        x = RValue_MakeReal((d->op == OP_EQUAL) == same ? 1.0 : 0.0);
        RValue_SetUndefinedRaw(&stack[--top]);
    } else if (d->op == OP_ADD && kx == VALUE_STRING && ky == VALUE_STRING && JoinFits(x.str, y.str)) {
        VmOps::AppendString(x, y.str);
        RValue_FreeToUndefined(&stack[--top]);
    } else if (d->op == OP_ADD && (kx == VALUE_STRING || ky == VALUE_STRING) && JoinStringAndNumber(x, y)) {
        RValue_FreeToUndefined(&stack[--top]);
    } else {
    operatorInPlace:
        // Other operands: the operator's general body.
        if (!RunOperatorBody(record, frame, top, operatorNext, d->op)) {
            stop = DecodedStop::kFailed;
            goto leave;
        }
        top = m_stackTop;
    }
    ip = operatorNext;
    // A join or a value's text counts its bytes towards the clock.
    if (g_runWork != 0) [[unlikely]]
        operatorSteps += TakeRunWork();
    DONE(operatorSteps);
}
onOperatorLocal:
onOperatorNumber: {
    // Reals on top and in the slot (or the number): the top takes the result, its other words
    // staying as the operator's general body leaves them. Anything else pushes the operand and
    // goes on with the operator's own entry.
    const bool local = d->kind == FastOp::kOperatorLocal;
    const RValue* y = local ? real(d->a) : nullptr;
    double r;
    if (top > 0 && stack[top - 1].Kind() == VALUE_REAL && (y || !local) &&
        RealBinary(d->op, stack[top - 1].real, y ? y->real : d->k, r)) {
        stack[top - 1].real = r;
        ip = d->next;
        DONE(d->steps);
    }
    const int32_t slot = base + d->a;
    if (top >= capacity || (local && static_cast<uint32_t>(slot) >= static_cast<uint32_t>(top))) goto general;
    push(local ? stack[slot] : code[here() + 1]);
    ip = d->next - 1;
    DONE(1);
}
onLocalInner: {
    // Reals in the three slots (or two and the number): the push of slot a with its real replaced,
    // as the get-local, the inner operator's push and the operator leave it. Anything else pushes
    // slot a and goes on with the inner operator's own entry.
    const RValue* x = real(d->a);
    const RValue* y = real(d->b);
    const RValue* z = (d->flags & kInnerLocal) ? real(d->c) : nullptr;
    double inner, r;
    if (x && y && (z || !(d->flags & kInnerLocal)) && top < capacity &&
        RealBinary(d->op2, y->real, z ? z->real : d->k, inner) && RealBinary(d->op, x->real, inner, r)) {
        RValue& target = stack[top++];
        RValue_CopyWords(&target, x);
        target.real = r;
        ip = d->next;
        DONE(d->steps);
    }
    const int32_t slot = base + d->a;
    if (static_cast<uint32_t>(slot) >= static_cast<uint32_t>(top) || top >= capacity) goto general;
    push(stack[slot]);
    ip = d->condition;
    DONE(1);
}
onInnerSet: {
    // The whole statement at once (InnerSet); anything else runs kLocalInner's body, and the store's
    // entry after it.
    const DecodedOp& set = decoded[d->next];
    if (!InnerSet(*d, set, stack, base, top)) goto onLocalInner;
    ip = set.next;
    DONE(d->steps + set.steps);
}
onOperandSet: {
    // A real on top and in the slot (or the number): the result goes straight into slot c, as the
    // operator and set-local then pop would move it there. Anything else pushes the operand and goes
    // on with the operator's own entry.
    const bool local = (d->flags & kInnerLocal) != 0;
    const RValue* y = local ? real(d->a) : nullptr;
    const int32_t slot = base + d->c;
    double r;
    if (top > 0 && stack[top - 1].Kind() == VALUE_REAL && (y || !local) && slot >= 0 && slot < top - 1 &&
        RealBinary(d->op, stack[top - 1].real, y ? y->real : d->k, r)) {
        RValue& value = stack[--top];
        RValue& target = stack[slot];
        if (!IsPlainWords(target)) RValue_FreeToUndefined(&target);
        RValue_CopyWords(&target, &value);
        target.real = r;
        RValue_SetUndefinedRaw(&value);
        ip = d->next;
        DONE(d->steps);
    }
    const int32_t operand = base + d->a;
    if (top >= capacity || (local && static_cast<uint32_t>(operand) >= static_cast<uint32_t>(top))) goto general;
    push(local ? stack[operand] : code[here() + 1]);
    ip = d->condition - 1;
    DONE(1);
}
onInnerOperator: {
    // Reals on top and in the slots (or the slot and the number): the top takes the result, its
    // other words staying, as the inner operator's push and the operator leave it. Otherwise the
    // inner operator's push when it can run, then the operator's own entry.
    const bool local = (d->flags & kInnerLocal) != 0;
    const RValue* x = real(d->a);
    const RValue* y = local ? real(d->b) : nullptr;
    double inner, r;
    if (!x || (local && !y) || !RealBinary(d->op2, x->real, y ? y->real : d->k, inner)) goto general;
    if (top > 0 && stack[top - 1].Kind() == VALUE_REAL && RealBinary(d->op, stack[top - 1].real, inner, r)) {
        stack[top - 1].real = r;
        ip = d->next;
        DONE(d->steps);
    }
    if (top >= capacity) goto general;
    RValue& target = stack[top++];
    RValue_CopyWords(&target, x);
    target.real = inner;
    ip = d->condition;
    DONE(d->stepSteps);
}
onOperandChain: {
    // A real on top: each entry of the run takes it in turn while its operand (the slot or the
    // number) lets it, as their bodies one after the other leave it; the rest of the run goes on
    // through its own entries. When the first cannot run here its operand is pushed and the
    // operator's own entry goes on, as kOperatorLocal and kOperatorNumber do.
    if (top > 0 && stack[top - 1].Kind() == VALUE_REAL) {
        double v = stack[top - 1].real;
        const DecodedOp* e = d;
        bool local = (d->flags & kInnerLocal) != 0;
        int32_t at = here(), steps = 0;
        for (int32_t n = d->c; n > 0; --n) {
            const RValue* y = local ? real(e->a) : nullptr;
            double r;
            if ((local && !y) || !RealBinary(e->op, v, y ? y->real : e->k, r)) break;
            v = r;
            steps += e->steps;
            at = e->next;
            e = &decoded[at];
            local = e->kind == FastOp::kOperatorLocal;
        }
        if (steps != 0) {
            stack[top - 1].real = v;
            ip = at;
            DONE(steps);
        }
    }
    const bool local = (d->flags & kInnerLocal) != 0;
    const int32_t slot = base + d->a;
    if (top >= capacity || (local && static_cast<uint32_t>(slot) >= static_cast<uint32_t>(top))) goto general;
    push(local ? stack[slot] : code[here() + 1]);
    ip = d->next - 1;
    DONE(1);
}
onFieldOperator: {
    // The instance's own field, as onLocalProperty finds it: with reals on top and in the field the
    // top takes the result, its other words staying, as the field's push and the operator leave it;
    // otherwise the field is pushed and the operator's own entry goes on.
    const RValue* field = localField(*d, 1, d->jump);
    if (!field) goto general;
    double r;
    if (top > 0 && field->Kind() == VALUE_REAL && stack[top - 1].Kind() == VALUE_REAL &&
        RealBinary(d->op, stack[top - 1].real, field->real, r)) {
        stack[top - 1].real = r;
        ip = d->next;
        DONE(d->steps);
    }
    push(*field);
    ip = d->condition;
    DONE(d->stepSteps);
}
onJump:
    ip = d->jump;
    DONE(d->steps);
onJumpIfFalse: {
    if (top <= 0) goto general;
    const RValue& value = stack[top - 1];
    const uint32_t kind = value.Kind();
    bool falsey;
    if (kind == VALUE_REAL || kind == VALUE_BOOL)
        falsey = !(value.real > 0.5);
    else if (kind == VALUE_UNDEFINED)
        falsey = true;
    else
        goto general;
    if (d->flags & (falsey ? kPopOnJump : kPopOnFallThrough)) RValue_SetUndefinedRaw(&stack[--top]);
    branch(!falsey, *d);
    DONE(d->steps);
}
onPop:
    if (top <= 0) goto general;
    RValue_FreeToUndefined(&stack[--top]);
    ip = d->next;
    DONE(d->steps);
onPops:
    // The values go one after the other, as the pops' own entries take them.
    if (top < d->a) goto general;
    for (int32_t n = d->a; n > 0; --n) RValue_FreeToUndefined(&stack[--top]);
    ip = d->next;
    DONE(d->steps);
onSetLocalPop: {
    const int32_t slot = base + d->a;
    if (slot < 0 || slot >= top - 1) goto general;
    --top;
    // The value moves into the slot word by word: the entry before usually wrote its words with
    // 8-byte stores, which one 16-byte load would wait on.
    RValue& target = stack[slot];
    if (!IsPlainWords(target)) RValue_FreeToUndefined(&target);
    RValue_CopyWords(&target, &stack[top]);
    RValue_SetUndefinedRaw(&stack[top]);
    if (d->flags & kPopAfterSet) RValue_FreeToUndefined(&stack[--top]);
    ip = d->next;
    DONE(d->steps);
}
onLocalLocal:
    FUSED(Local{}, Push{});
onLocalNumber:
    FUSED(Number{}, Push{});
onLocalLocalSet:
    if (!fused(Local{}, Set{}, *d)) goto general;
    if (d->flags & kPopAfterSet) RValue_FreeToUndefined(&stack[--top]);
    DONE(d->steps);
onLocalNumberSet:
    if (!fused(Number{}, Set{}, *d)) goto general;
    if (d->flags & kPopAfterSet) RValue_FreeToUndefined(&stack[--top]);
    DONE(d->steps);
onLocalLocalBranch:
    FUSED(Local{}, Branch{});
onLocalNumberBranch:
    FUSED(Number{}, Branch{});
onStepLocalBranch: {
    const int32_t n = step(Local{}, Number{}, *d);
    if (n == 0) goto general;
    if ((d->flags & kNumberLoop) && ip == d->next) {
        untilClock -= n;
        if (untilClock <= 0) goto clock;
        goto numberLoop;
    }
    DONE(n);
}
onStepNumberBranch: {
    const int32_t n = step(Number{}, Number{}, *d);
    if (n == 0) goto general;
    if ((d->flags & kNumberLoop) && ip == d->next) {
        untilClock -= n;
        if (untilClock <= 0) goto clock;
        goto numberLoop;
    }
    DONE(n);
}
onStepByLocalBranch: {
    // (Loops of numbers take no such step: their turns run entry by entry.)
    const int32_t n = step(Number{}, Local{}, *d);
    if (n == 0) goto general;
    DONE(n);
}
    // A loop of numbers going round again: its turns run in RunNumberLoop once its locals are
    // ready (then they stay so), else one entry after the other, as from now on every time.
numberLoop: {
    const NumberLoopStop turns =
        RunNumberLoop(decoded, static_cast<int32_t>(d - decoded), stack, base, top, untilClock);
    ip = turns.ip;
    untilClock = turns.untilClock;
    if (turns.general) goto stopAt;
    if (untilClock <= 0) goto clock;
    DISPATCH();
}

    // A loop of one statement: the body d (slot c = slot a (op) slot b or k), then the step and
    // condition entry s at d's next, which comes back to d while the condition holds. With every
    // slot the turns touch a real within the stack, they stay so (each store writes a real over a
    // real), so the kinds are looked at once; each turn then does what the two entries do, with
    // the same counts, stopping where either one would stop.
onLoopLocalSet:
onLoopNumberSet: {
    const DecodedOp& s = decoded[d->next];
    const bool local = d->kind == FastOp::kLoopLocalSet;
    const bool stepByLocal = s.kind == FastOp::kStepByLocalBranch;
    const bool stepLocal = s.kind == FastOp::kStepLocalBranch || (stepByLocal && (s.flags & kLimitLocal));
    if (!isReal(d->a) || (local && !isReal(d->b)) || !isReal(d->c) || !isReal(s.a) || !isReal(s.c) ||
        (stepLocal && !isReal(s.b)) || (stepByLocal && !isReal(StepOperand(s)))) {
        if (local) FUSED(Local{}, Set{});
        FUSED(Number{}, Set{});
    }
    RValue* const x = &stack[base + d->a];
    const double* const y = local ? &stack[base + d->b].real : &d->k;
    RValue* const target = &stack[base + d->c];
    RValue* const stepX = &stack[base + s.a];
    RValue* const stepTarget = &stack[base + s.c];
    const double* const limit = stepLocal ? &stack[base + s.b].real : &s.k2;
    const double* const stepBy = stepByLocal ? &stack[base + StepOperand(s)].real : &s.k;
    const RealComparison& compare = kRealComparisons[s.op2 - OP_EQUAL];
    const int32_t body = here();
    for (;;) {
        double r;
        if (!RealBinary(d->op, x->real, *y, r)) goto general;
        if (target == x) {
            x->real = r;
        } else {
            RValue words = *x;
            words.real = r;
            *target = words;
        }
        untilClock -= d->steps;
        ip = d->next;
        if (untilClock <= 0) [[unlikely]]
            goto clock;
        double stepped;
        if (!RealBinary(s.op, stepX->real, *stepBy, stepped)) goto stopAt;
        if (stepTarget == stepX) {
            stepX->real = stepped;
        } else {
            RValue words = *stepX;
            words.real = stepped;
            *stepTarget = words;
        }
        const double difference = stepped - *limit;
        if (std::isnan(difference)) [[unlikely]] {
            // The condition runs through its own entry.
            ip = s.condition;
            DONE(s.stepSteps);
        }
        untilClock -= s.steps;
        if (((difference >= compare.lo) & (difference <= compare.hi)) == compare.invert) {
            ip = s.jump;
            if (untilClock <= 0) goto clock;
            DISPATCH();
        }
        ip = body;
        if (untilClock <= 0) [[unlikely]]
            goto clock;
    }
}

    // A call, an invoke and a return as the general path makes them; the frame they leave running goes on
    // here when it has a decoded form.
onCall: {
    if (d->a < 0 || d->a >= top) goto general; // the general path raises the index error
    m_stackTop = top;
    frame->ip = d->next;
    record.line = kRunLineDispatch;
    // A closure known from this run that takes that many arguments opens its frame here, as
    // CallValue would; anything else is CallValue's.
    const RValue& callee = stack[top - 1 - d->a];
    const ClosureInfo* known = KnownClosure(callee);
    // A closure not met before in the run (one of many) is read into the cache here; a native met
    // before is none.
    if (!known && !QuickNative(callee)) known = ClosureInfoOf(callee);
    if (known && known->arity->Kind() == VALUE_REAL && known->arity->real == d->a && m_frameCount < kMaxFrames) {
        openFrame(*known, d->a);
        goto resumed;
    }
    // A class called before in this run makes its instance and opens its init's frame here: the
    // instance's constructor runs no other code unless it hands over itself.
    if (KnownClass(callee)) {
        if (!CallKnownClass(top - 1 - d->a, d->a)) {
            stop = DecodedStop::kFailed;
            goto leave;
        }
        goto entered;
    }
    // A native with a quick call for these arguments runs here, in this frame (the array set's entry
    // runs it from now on).
    if (const NativeEntry* set = d->a == 3 ? QuickNative(callee) : nullptr; set && set->quick == &Array_SetQuick) {
        m_arraySetNative = callee.obj;
        d->kind = FastOp::kArraySetCall;
    }
    if (CallNativeQuickly(callee, d->a)) {
        top = m_stackTop;
        if (d->flags & kPopAfterSet) {
            // A call statement: its result goes at once, as the pop's own entry would drop it.
            const DecodedOp& pop = decoded[d->next];
            RValue_FreeToUndefined(&stack[--top]);
            ip = pop.next;
            DONE(1 + pop.steps);
        }
        ip = d->next;
        DONE(1);
    }
    // Anything else runs outside the loop.
    cold = RunColdEntry(record, frame, d, top, nullptr);
    goto afterCold;
}
onInvoke: {
    m_stackTop = top;
    frame->ip = d->next;
    record.line = kRunLineDispatch;
    // A method found before on an instance that has no field of its name is called at once: through
    // the site's cache when it knows the instance's class (vm_invoke_sites.h), else found as before
    // and learned by the site. Anything else is VmOps::Invoke's.
    const int32_t receiver = top - 1 - d->a;
    const InstanceInfo* info = d->c >= 0 && d->a >= 0 && receiver >= 0 ? InstanceOf(stack[receiver]) : nullptr;
    PLObjectBase* method = nullptr;
    if (info && info->fields) {
        InvokeSite& site = InvokeSiteOf(m_invokeSites.get(), d);
        InvokeWay* way = SiteWay(site, m_instanceRun, d->c, info->methods);
        if (!way || !LayoutHolds(*way, info->fields)) {
            const RValue* field = info->FieldNear(d->c, d->jump);
            if (field && field->Kind() != VALUE_UNDEFINED) goto invokeCold;
            if (!way) {
                method = KnownMethod(info->methods, d->c);
                if (method) way = LearnInvoke(site, d->c, info->methods, method);
            }
            if (way && !field && info->fields->inlineCount != 0) LearnLayout(*way, info->fields, d->c);
        }
        if (way) {
            const ClosureInfo& known = way->method;
            if (known.arity->Kind() == VALUE_REAL && known.arity->real == d->a && m_frameCount < kMaxFrames) {
                openFrame(known, d->a);
                goto resumed;
            }
            method = known.closure;
        }
    }
invokeCold:
    cold = RunColdEntry(record, frame, d, top, method);
    goto afterCold;
}
onSuperInvoke: {
    // The superclass on top goes, and its method found before (or now) is called: through the site's
    // cache when it knows the superclass, else found and learned by the site. A superclass without
    // it, or with something else under its name, takes the general path and its error.
    if (d->a < 0 || top < d->a + 2) goto general;
    const RValue& superclass = stack[top - 1];
    if (superclass.Kind() != VALUE_OBJECT || !superclass.obj) goto general;
    if (d->c < 0) d->c = NameId(code[d->b]);
    InvokeSite& site = InvokeSiteOf(m_invokeSites.get(), d);
    const InvokeWay* way = SiteWay(site, m_instanceRun, d->c, superclass.obj);
    PLObjectBase* method = way ? way->method.closure : nullptr;
    if (!way) {
        PLObjectBase* methods = FieldObject(superclass.obj, v_methods);
        if (!methods) goto general;
        method = KnownMethod(methods, d->c);
        if (!method) {
            const RValue* found = MemberOf(methods, d->c);
            if (!found || ObjKindOf(*found) != OBJ_CLOSURE) goto general;
            MethodEntry& entry = MethodEntryOf(methods, d->c);
            entry.methods = methods;
            entry.closure = found->obj;
            entry.id = d->c;
            entry.run = m_instanceRun;
            method = found->obj;
        }
        way = LearnInvoke(site, d->c, superclass.obj, method);
    }
    const ClosureInfo* known = way ? &way->method : nullptr;
    // (A class is an object: nothing to release.)
    RValue_SetUndefinedRaw(&stack[--top]);
    m_stackTop = top;
    frame->ip = d->next;
    record.line = kRunLineDispatch;
    if (known && known->arity->Kind() == VALUE_REAL && known->arity->real == d->a && m_frameCount < kMaxFrames) {
        openFrame(*known, d->a);
        goto resumed;
    }
    cold = RunColdEntry(record, frame, d, top, method);
    goto afterCold;
}
onGetUpvalue: {
    // The upvalue's value field; an index outside the upvalues or another kind take the general path.
    const RefDynamicArrayOfRValue* upvalues = frame->upvalues;
    if (!upvalues) {
        // A closure that keeps its captured values in itself reads them in place.
        PLObjectBase* closure = frame->closure;
        if (!closure || !closure->FieldsDeferred() || top >= capacity) goto general;
        const Captures captures = CapturesOf(closure);
        if (static_cast<uint32_t>(d->a) >= static_cast<uint32_t>(captures.count)) goto general;
        push(captures.cells[d->a]);
        ip = d->next;
        DONE(d->steps);
    }
    if (static_cast<uint32_t>(d->a) >= static_cast<uint32_t>(upvalues->length) || top >= capacity)
        goto general;
    const RValue& upvalue = upvalues->items[d->a];
    if (upvalue.Kind() != VALUE_OBJECT || !upvalue.obj) goto general;
    const RValue* value = FieldAt(upvalue.obj, 1, v_value);
    if (value)
        push(*value);
    else
        RValue_SetUndefinedRaw(&stack[top++]);
    ip = d->next;
    DONE(d->steps);
}
onSetUpvalue: {
    // A number over a number in the upvalue's own value field: the write is the value's words, as
    // the field's store gives it. Anything else takes the general path.
    const RefDynamicArrayOfRValue* upvalues = frame->upvalues;
    RValue* cell = nullptr;
    if (!upvalues) {
        // A closure that keeps its captured values in itself writes them in place.
        PLObjectBase* closure = frame->closure;
        if (!closure || !closure->FieldsDeferred() || top <= 0) goto general;
        const Captures captures = CapturesOf(closure);
        if (static_cast<uint32_t>(d->a) >= static_cast<uint32_t>(captures.count)) goto general;
        cell = &captures.cells[d->a];
    } else {
        if (static_cast<uint32_t>(d->a) >= static_cast<uint32_t>(upvalues->length) || top <= 0) goto general;
        const RValue& upvalue = upvalues->items[d->a];
        if (upvalue.Kind() != VALUE_OBJECT || !upvalue.obj) goto general;
        cell = FieldCellAt(upvalue.obj, 1, v_value);
    }
    const RValue& value = stack[top - 1];
    if (!cell || !IsPlainWords(*cell) || !IsPlainWords(value)) goto general;
    RValue_CopyWords(cell, &value);
    if (d->flags & kPopAfterSet) RValue_SetUndefinedRaw(&stack[--top]);
    ip = d->next;
    DONE(d->steps);
}
onOperatorUpvalue: {
    // Reals on top and in the upvalue: as kOperatorLocal. Anything else pushes the upvalue and goes
    // on with the operator's own entry.
    const RValue* y = CapturedValue(frame, d->a);
    double r;
    if (y && y->Kind() == VALUE_REAL && top > 0 && stack[top - 1].Kind() == VALUE_REAL &&
        RealBinary(d->op, stack[top - 1].real, y->real, r)) {
        stack[top - 1].real = r;
        ip = d->next;
        DONE(d->steps);
    }
    if (!y || top >= capacity) goto general;
    push(*y);
    ip = d->next - 1;
    DONE(1);
}
onUpvalueUpdate: {
    // Reals in the upvalue and the operand: the upvalue's real replaced, as the set-upvalue stores the
    // operator's result. Anything else pushes the upvalue and goes on with the operand's own entry.
    RValue* x = CapturedValue(frame, d->a);
    const RValue* y = d->op2 == kUpdateByUpvalue ? CapturedValue(frame, d->b)
                      : d->op2 == kUpdateByLocal ? real(d->b)
                                                 : nullptr;
    double r;
    if (x && x->Kind() == VALUE_REAL && (y ? y->Kind() == VALUE_REAL : d->op2 == kUpdateByNumber) &&
        RealBinary(d->op, x->real, y ? y->real : d->k, r)) {
        x->real = r;
        ip = d->next;
        DONE(d->steps);
    }
    if (!x || top >= capacity) goto general;
    push(*x);
    ip = here() + 2;
    DONE(1);
}
onSetGlobal: {
    // A number over a number (a postfix step's kept value, for one): the item takes the value's words,
    // as the general store's copy would leave it. Anything else is the general store's.
    if (top > 0) {
        const RefDynamicArrayOfRValue* globals = RValue_GetArray(&m_globals.Raw());
        if (globals && static_cast<uint32_t>(d->a) < static_cast<uint32_t>(globals->length) &&
            !(globals->arrayFlags & kArrayFlagImmutable) && IsPlainWords(globals->items[d->a]) &&
            IsPlainWords(stack[top - 1])) {
            RValue_CopyWords(&globals->items[d->a], &stack[top - 1]);
            ip = d->next;
            DONE(d->steps);
        }
    }
    cold = RunColdEntry(record, frame, d, top, nullptr);
    goto afterCold;
}
onClosure:
    cold = RunColdEntry(record, frame, d, top, nullptr);
    goto afterCold;
onReturn: {
    if (top <= 0) goto general;
    // The result moves out of its slot, and back onto the stack after the frame's slots.
    --top;
    // Copied word by word: the entry before usually wrote the value's words with 8-byte stores, and
    // one 16-byte load of them would wait for the stores to retire.
    RValue result;
    RValue_CopyWords(&result, &stack[top]);
    RValue_SetUndefinedRaw(&stack[top]);
    const int32_t slots = frame->slots;
    --m_frameCount; // (frames past the count are never read: the next call's fills every field)
    ReleaseFrameValues(stack, top, slots);
    if (m_frameCount == 0) {
        m_stackTop = top;
        RValue_FreeToUndefined(&result);
        clockInOut = untilClock - 1;
        return DecodedStop::kReturned;
    }
    RValue_CopyWords(&stack[top++], &result); // below the old top: the slot exists
    // The caller's frame lies below (the frames do not move while a run goes on); the stack has
    // not moved either.
    --frame;
    ip = frame->ip;
    base = frame->slots;
    decoded = frame->decoded; // (a decoded form comes with its code array)
    code = decoded ? frame->code->items : nullptr;
    // The caller's next entry, from here: its own dispatch (`resumed` takes everything else).
    if (g_runWork != 0 || !decoded || static_cast<uint32_t>(ip) >= static_cast<uint32_t>(frame->code->length))
        [[unlikely]] goto resumed;
    DONE(1);
}
// The frame that a call, an invoke or a return leaves running goes on here when it has a decoded form
// (each of the three counts as one step): from `entered` with everything loaded from the machine,
// from `resumed` with the locals already describing the frame and the stack. A frame `resumed` goes on
// at an ip within [0, length] (a new frame's 0, or where a caller's call left it: the index after
// the call's elements), and the decoded form has an entry there (at length, one that takes the
// general path); a frame loaded at `entered` is looked at.
entered:
    if (!enter()) decoded = nullptr;
resumed:
    // What the natives called did counts towards the clock.
    if (g_runWork != 0) [[unlikely]]
        untilClock -= TakeRunWork();
    if (!decoded) [[unlikely]] {
        m_stackTop = top;
        untilClock -= 1;
        if (untilClock <= 0) stop = DecodedStop::kClock;
        goto leave;
    }
    DONE(1);

onArrayGet: {
    // The array get's common case (array_quick.h) on the arguments where they are; anything else,
    // a global that is no longer the array get included, runs the native call's body.
    ARRAY_NATIVE(d->a, m_arrayGetNative);
    RValue result;
    if (!(d->flags & kPlainArguments)) {
        if (!ArrayGetAtOffset(*d, decoded, stack, base, top, result)) {
            RValue arguments[2];
            int32_t at = d->c;
            if (!nativeArguments(*d, 2, at, arguments) ||
                !Array_GetItemQuick<true>(arguments[0], arguments[1], result))
                goto onNativeCall;
        }
    } else if (const RValue* slots = stack + base; !PlainArgumentsWithin(*d, base, top) ||
               !Array_GetItemQuick<true>(*plainAt(*d, 0, slots), *plainAt(*d, 1, slots), result)) {
        goto onNativeCall;
    }
    if (!(d->flags & kPopAfterSet))
        RValue_CopyWords(&stack[top++], &result);
    else
        DropItemCopy(result);
    ip = d->next;
    DONE(d->steps);
}
onArrayGetBranch: {
    // The array get's common case (as Array_GetItemQuick: the index error cleared, the array claimed)
    // on a real item, tested (negated with op) without pushing it. Anything else pushes the global and
    // goes on with the entries of the call's arguments; a run that has not met the array get yet
    // looks for it first.
    const RefDynamicArrayOfRValue* globals = RValue_GetArray(&m_globals.Raw());
    if (KnownGlobal(globals, d->a, m_arrayGetNative) && base + d->op2 <= top) {
        const RValue& arrayValue = stack[base + d->b];
        const RValue& index = d->c >= 0 ? stack[base + d->c] : code[-1 - d->c];
        RefDynamicArrayOfRValue* array = arrayValue.arr;
        if (arrayValue.Kind() == VALUE_ARRAY && index.Kind() == VALUE_REAL && array &&
            index.real >= 0 && index.real < static_cast<double>(array->length)) {
            const RValue& item = array->items[static_cast<int32_t>(index.real)];
            if (item.Kind() == VALUE_REAL) {
                g_ArrayIndexError.failed = 0;
                Array_ClaimIfUnowned(array);
                if ((item.real > 0.5) != (d->op != 0)) {
                    ip = d->next;
                    DONE(d->steps);
                }
                ip = d->jump;
                DONE(d->stepSteps);
            }
        }
    } else if (!m_arrayGetNative && LearnArrayGet(d->a)) {
        goto onArrayGetBranch;
    }
    if (!globals || static_cast<uint32_t>(d->a) >= static_cast<uint32_t>(globals->length) || top >= capacity)
        goto general;
    push(globals->items[d->a]);
    ip = d->condition;
    DONE(1);
}
onArraySet: {
    // The array set's common case, as onArrayGet runs the get's; its result is nil.
    ARRAY_NATIVE(d->a, m_arraySetNative);
    if (!PlainArgumentsWithin(*d, base, top)) goto onNativeCall;
    const RValue* slots = stack + base;
    const RValue* array = plainAt(*d, 0, slots);
    const RValue* index = plainAt(*d, 1, slots);
    const RValue* value = plainAt(*d, 2, slots);
    if (!Array_SetItemQuick(*array, *index, *value) &&
        (value->Kind() != VALUE_OBJECT || !Array_SetObjectItemQuick(*array, *index, *value)))
        goto onNativeCall;
    // The claim the argument's copy would make (the native call's body makes it when not taken).
    Array_ClaimIfUnowned(array->arr);
    if (!(d->flags & kPopAfterSet)) RValue_SetUndefinedRaw(&stack[top++]);
    ip = d->next;
    DONE(d->steps);
}
onArraySetGet: {
    // The array set of the array get's result, both in their common cases. When the set is not
    // taken after the get ran, the native call's body runs both again: the get's claim of its array
    // and its clearing of the index error give the same state a second time.
    const DecodedOp& inner = decoded[d->c + 4];
    if (const RefDynamicArrayOfRValue* globals = RValue_GetArray(&m_globals.Raw());
        !KnownGlobal(globals, d->a, m_arraySetNative) || !KnownGlobal(globals, inner.a, m_arrayGetNative)) {
        d->kind = FastOp::kNativeCall;
        goto onNativeCall;
    }
    if (!PlainArgumentsWithin(*d, base, top)) goto onNativeCall;
    const RValue* slots = stack + base;
    const RValue* array = plainAt(*d, 0, slots);
    const RValue* index = plainAt(*d, 1, slots);
    RValue value;
    if (inner.flags & kPlainArguments) {
        if (!PlainArgumentsWithin(inner, base, top) ||
            !Array_GetItemQuick(*plainAt(inner, 0, slots), *plainAt(inner, 1, slots), value))
            goto onNativeCall;
    } else if (!ArrayGetAtOffset(inner, decoded, stack, base, top, value)) {
        RValue arguments[2];
        int32_t at = inner.c;
        if (!nativeArguments(inner, 2, at, arguments) || !Array_GetItemQuick(arguments[0], arguments[1], value))
            goto onNativeCall;
    }
    if (!Array_SetItemQuick(*array, *index, value)) goto onNativeCall;
    Array_ClaimIfUnowned(array->arr);
    ip = d->next;
    DONE(d->steps);
}
onArraySetCall: {
    // The array set's common case on the three values on top, as CallNativeQuickly runs it: they and
    // the callee go, nil (the result) takes the callee's slot. Anything else runs the call's body.
    if (d->a != 3 || top < 4) goto onCall;
    RValue* callee = &stack[top - 4];
    if (!KnownNative(*callee, m_arraySetNative)) {
        d->kind = FastOp::kCall;
        goto onCall;
    }
    if (!Array_SetItemQuick(callee[1], callee[2], callee[3]) &&
        (callee[3].Kind() != VALUE_OBJECT || !Array_SetObjectItemQuick(callee[1], callee[2], callee[3])))
        goto onCall;
    // The index and the value are plain words or an object, the array value holds a reference, the native
    // (an object) nothing to release.
    RValue_SetUndefinedRaw(&callee[3]);
    RValue_SetUndefinedRaw(&callee[2]);
    if (callee[1].arr) RValue_FreeArrayRef(&callee[1]);
    RValue_SetUndefinedRaw(&callee[1]);
    RValue_SetUndefinedRaw(callee);
    top -= 3;
    if (d->flags & kPopAfterSet) {
        // A call statement: its result goes at once, as the pop's own entry would drop it.
        const DecodedOp& pop = decoded[d->next];
        --top;
        ip = pop.next;
        DONE(1 + pop.steps);
    }
    ip = d->next;
    DONE(1);
}

onArrayLength: {
    // The array length of an array value, as its quick call gives it, the array claimed as the
    // argument's copy would claim it; anything else runs the native call's body.
    ARRAY_NATIVE(d->a, m_arrayLengthNative);
    const RValue* array = plainValue(*d, 0);
    if (!array || array->Kind() != VALUE_ARRAY || !array->arr) goto onNativeCall;
    ClaimUnowned(*array);
    if (!(d->flags & kPopAfterSet)) {
        const RValue length = RValue_MakeReal(static_cast<double>(array->arr->length));
        RValue_CopyWords(&stack[top++], &length);
    }
    ip = d->next;
    DONE(d->steps);
}

onArrayPush: {
    // The push of a value of plain words into spare room below the item limit, as its quick call
    // makes it (its result is nil), the array claimed as the argument's copy would claim it. Other
    // values go to the quick call itself, on the arguments as the native call's body gathers them
    // (the quick call reads no `self`); what it does not take runs that body.
    ARRAY_NATIVE(d->a, m_arrayPushNative);
    if (!PlainArgumentsWithin(*d, base, top)) goto onNativeCall;
    const RValue* slots = stack + base;
    const RValue* array = plainAt(*d, 0, slots);
    const RValue* value = plainAt(*d, 1, slots);
    if (Array_PushItemQuick(*array, *value, MaxArrayItems())) {
        Array_ClaimIfUnowned(array->arr);
    } else {
        RValue arguments[2];
        RValue_CopyWords(&arguments[0], array);
        RValue_CopyWords(&arguments[1], value);
        ClaimUnowned(arguments[0]);
        ClaimUnowned(arguments[1]);
        RValue result;
        RValue_SetUndefinedRaw(&result);
        m_stackTop = top;
        if (!Array_PushQuickWithinLimit(nullptr, 2, arguments, result)) goto onNativeCall;
    }
    if (!(d->flags & kPopAfterSet)) RValue_SetUndefinedRaw(&stack[top++]);
    ip = d->next;
    DONE(d->steps);
}
onArrayPop: {
    // The pop of an array value's last item (nil for an empty array), as its quick call gives it,
    // the array claimed as the argument's copy would claim it; anything else runs the native call's
    // body.
    ARRAY_NATIVE(d->a, m_arrayPopNative);
    const RValue* array = plainValue(*d, 0);
    RValue result;
    RValue_SetUndefinedRaw(&result);
    if (!array || !Array_PopItemQuick(*array, result)) goto onNativeCall;
    ClaimUnowned(*array);
    if (d->flags & kPopAfterSet)
        RValue_FreeToUndefined(&result);
    else
        RValue_CopyWords(&stack[top++], &result); // the item moves onto the stack
    ip = d->next;
    DONE(d->steps);
}
onClosureCall: {
    // The call of a closure known from this run, which the global held when the entry became one
    // (onNativeCall): the callee and the arguments are pushed as their entries push them, and the
    // call's frame opens here as the call's own entry opens it. An argument that cannot be taken
    // here leaves the entries from its own on to run, with what was pushed before it; a global that
    // holds anything else runs the native call's body, and the entry is one again.
    const RefDynamicArrayOfRValue* globals = RValue_GetArray(&m_globals.Raw());
    const ClosureInfo* known = globals && static_cast<uint32_t>(d->a) < static_cast<uint32_t>(globals->length)
                                   ? KnownClosure(globals->items[d->a])
                                   : nullptr;
    if (!known || known->arity->Kind() != VALUE_REAL || known->arity->real != d->b) {
        d->kind = FastOp::kNativeCall;
        goto onNativeCall;
    }
    const RValue& callee = globals->items[d->a];
    if (m_frameCount >= kMaxFrames || top + 1 + d->b > capacity) [[unlikely]] {
        // The entries one by one: the call's own raises the error of one frame too many.
        if (top >= capacity) goto general;
        push(callee);
        ip = d->c;
        DONE(1);
    }
    // The callee, an object, as push copies one.
    RValue_CopyWords(&stack[top++], &callee);
    GC_WriteBarrier(GC_TopRoot(), callee.obj);
    if ((d->flags & kPlainArguments) && PlainArgumentsWithin(*d, base, top - 1)) {
        const RValue* slots = stack + base;
        for (int32_t n = 0; n < d->b; ++n) push(*plainAt(*d, n, slots));
    } else {
        const int32_t count = d->b;
        int32_t at = d->c;
        int32_t n = 0;
        for (; n < count; ++n) {
            const DecodedOp& e = decoded[at];
            if (e.kind == FastOp::kGetLocal) {
                const int32_t slot = base + e.a;
                if (static_cast<uint32_t>(slot) >= static_cast<uint32_t>(top)) break;
                push(stack[slot]);
            } else if (e.kind == FastOp::kNumber) {
                push(code[at + 1]);
            } else if (OperatorValue(e, stack, base, top, stack[top])) {
                ++top;
            } else if (e.kind == FastOp::kReal) {
                stack[top++] = RValue_MakeReal(e.k); // true or false, as pushed
            } else {
                break;
            }
            at = e.next;
        }
        if (n < count) [[unlikely]] {
            // The dispatches of the callee's push and of the arguments pushed.
            int32_t steps = 1;
            for (int32_t taken = d->c; taken != at; taken = decoded[taken].next) steps += decoded[taken].steps;
            ip = at;
            DONE(steps);
        }
    }
    frame->ip = d->condition;
    record.line = kRunLineDispatch;
    untilClock -= d->stepSteps; // the call's own dispatch is counted as the frame starts
    openFrame(*known, d->b);
    // The callee's first entry, from here: its own dispatch (`resumed` takes everything else).
    if (g_runWork != 0 || !decoded || known->code->length <= 0) [[unlikely]]
        goto resumed;
    DONE(1);
}

onOperatorPair: {
    // Three reals on top: both operators at once, the result stored as onOperatorSet stores it (the
    // left operand's words with the real replaced), the slots above the top as the two entries leave
    // them. Anything else runs the operator's body, and the set's own entry comes next.
    const int32_t slot = base + d->c;
    if (top >= 3 && slot >= 0 && slot < top - 3) {
        RValue& x = stack[top - 3];
        RValue& y = stack[top - 2];
        const RValue& z = stack[top - 1];
        double inner, r;
        if (x.Kind() == VALUE_REAL && y.Kind() == VALUE_REAL && z.Kind() == VALUE_REAL &&
            RealBinary(d->op, y.real, z.real, inner) && RealBinary(d->op2, x.real, inner, r)) {
            RValue& target = stack[slot];
            if (!IsPlainWords(target)) RValue_FreeToUndefined(&target);
            RValue_CopyWords(&target, &x);
            target.real = r;
            RValue_SetUndefinedRaw(&y);
            RValue_SetUndefinedRaw(&x);
            top -= 3;
            ip = d->condition;
            DONE(d->stepSteps);
        }
    }
    goto onOperator;
}

onCaseTest: {
    // The subject on top against each case's constant in turn: while the tests fail and the next
    // one is a case test too they run here, the clock's count allowing. A test the general path has
    // to decide runs there, those before it counted.
    if (top <= 0) goto general;
    const RValue& subject = stack[top - 1];
    int32_t steps = 0;
    for (;;) {
        const int same = CaseEquals(subject, code[d->b]);
        if (same < 0) {
            if (steps == 0) goto general;
            ip = here();
            DONE(steps);
        }
        steps += d->steps;
        if (same) {
            ip = d->next;
            DONE(steps);
        }
        ip = d->jump;
        if (decoded[ip].kind != FastOp::kCaseTest || steps >= untilClock) DONE(steps);
        d = &decoded[ip];
    }
}
onExpression: {
    // The program's value pushed (vm_decode_expressions.h); when it cannot run, its first operand.
    ExpressionProgram& p = ProgramOf(*d);
    if (top >= capacity) goto expressionFirst;
    const ExpressionResult run = RunExpression(p, stack + base, top - base);
    if (!run.ran) goto expressionFirst;
    const ExpressionRegister value = run.value;
    const RValue pushed = ExpressionValue(p, value, stack + base);
    RValue_CopyWords(&stack[top++], &pushed);
    ip = d->next;
    DONE(d->steps);
}
onExpressionSet: {
    // The program's value stored into the slot, as set-local then pop move it there.
    ExpressionProgram& p = ProgramOf(*d);
    const int32_t slot = base + d->c;
    if (static_cast<uint32_t>(slot) >= static_cast<uint32_t>(top)) goto expressionFirst;
    const ExpressionResult run = RunExpression(p, stack + base, top - base);
    if (!run.ran) goto expressionFirst;
    const ExpressionRegister value = run.value;
    const RValue stored = ExpressionValue(p, value, stack + base); // (its words may be the slot's own)
    RValue& target = stack[slot];
    if (!IsPlainWords(target)) RValue_FreeToUndefined(&target);
    RValue_CopyWords(&target, &stored);
    if (d->flags & kPopAfterSet) RValue_FreeToUndefined(&stack[--top]);
    ip = d->next;
    DONE(d->steps);
}
onExpressionBranch: {
    // The program's value tested: on where the tests and jumps it meets take it, pushed only on a way
    // whose code keeps it.
    ExpressionProgram& p = ProgramOf(*d);
    if (top >= capacity) goto expressionFirst;
    const ExpressionResult run = RunExpression(p, stack + base, top - base);
    if (!run.ran) goto expressionFirst;
    const ExpressionRegister value = run.value;
    const bool holds = ExpressionTruth(p, value);
    if (d->flags & (holds ? kPushWhenTrue : kPushWhenFalse)) [[unlikely]] {
        const RValue pushed = ExpressionValue(p, value, stack + base);
        RValue_CopyWords(&stack[top++], &pushed);
    }
    if (holds) {
        ip = d->next;
        DONE(d->steps);
    }
    ip = d->jump;
    DONE(d->stepSteps);
}
expressionFirst: {
    // The expression's first instruction alone; the entries of the instructions after it go on. An
    // expression whose array gets found no array get in this run yet looks for it first; one that
    // mostly cannot run gives its place back to the entry it took (vm_decode_expressions.h).
    if (ExpressionProgram& p = ProgramOf(*d); p.gets != 0 && !m_arrayGetNative && LearnArrayGet(p.getGlobals[0])) {
        goto* kBodies[static_cast<size_t>(d->kind)];
    } else if (GivesUp(p)) {
        TakeBack(*d, p);
        goto* kBodies[static_cast<size_t>(d->kind)];
    }
    if (top >= capacity) goto general;
    if (d->op2 == kFirstGlobal) {
        const RefDynamicArrayOfRValue* globals = RValue_GetArray(&m_globals.Raw());
        if (!globals || static_cast<uint32_t>(d->a) >= static_cast<uint32_t>(globals->length)) goto general;
        push(globals->items[d->a]);
    } else if (d->op2 == kFirstLocal) {
        const int32_t slot = base + d->a;
        if (static_cast<uint32_t>(slot) >= static_cast<uint32_t>(top)) goto general;
        push(stack[slot]);
    } else if (d->op2 == kFirstNumber) {
        push(code[here() + 1]);
    } else {
        const RValue truth = RValue_MakeReal(d->op2 == kFirstTrue ? 1.0 : 0.0);
        RValue_CopyWords(&stack[top++], &truth);
    }
    ip = d->b;
    DONE(1);
}

#undef ARRAY_NATIVE
#undef ARRAY_NATIVE_NO_PUSH

    // An entry run outside the loop (RunColdEntry) says how the loop goes on.
afterCold:
    if (cold.way == ColdWay::kNext) {
        stack = m_stack.data();
        capacity = static_cast<int32_t>(m_stack.size());
        top = m_stackTop;
        ip = frame->ip;
        DONE(cold.steps);
    }
    if (cold.way == ColdWay::kEntered) goto entered;
    if (cold.way == ColdWay::kGeneral) goto general;
    stop = DecodedStop::kFailed;
    goto leave;

#undef FUSED
#undef DONE
#undef DISPATCH
#undef DECODED_LOOP
#undef CLOCK_REGISTER
#undef CLOCK_REGISTER_NAME

    // The loop stops: the general loop goes on at ip (from `general`: at the entry running, which
    // did nothing).
clockBefore:
    // (from DONE: d is the entry that runs next)
    ip = here();
clock:
    stop = DecodedStop::kClock;
    goto stopAt;
general:
    ip = here();
stopAt:
    m_stackTop = top;
    frame->ip = ip;
leave:
    clockInOut = untilClock;
    return stop;
}

} // namespace lang
