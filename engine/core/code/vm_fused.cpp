// Fused instruction sequences of the bytecode interpreter.
//
// A compiler of this bytecode spells `a = b + c`, `i < n` and a loop's step as runs of small
// instructions: two pushes of locals, arguments or integer constants, then an operator, a comparison
// or a store. Preparation finds these runs and gives the first instruction of each a handler that does
// the whole run at once when its operands are reals or int32s:
//
//   push x, push y, op, pop.l z       (op: add, sub, mul)   z = x op y
//   push x, push y, op                                      pushes x op y
//   push x, push y, set, bt/bf L                            branches on x set y
//   b L, where L starts a fused set-and-branch              both branches in one step
//   push x, ret                                             returns x
//   op, ret                  (op: add, sub, mul of values)  returns the top two items' op
//
// and a store run goes on into a store run or such a b right after it without returning to the run
// loop (a loop's body and step, then its test); an operator run goes on into the instruction after it
// when that one is not fused (the call that takes the result as its argument, say). A set-and-branch
// run whose way on leads through store runs alone to a b back to itself heads a loop: its handler
// runs the test and the body over and over while every run takes its fast path, and leaves the loop
// at the instruction whose fast path fails, or before a branch that turns the clock.
//
// where x and y are each a local (push.l), an argument read by id (push.v of scope -15) or an int32
// constant (push.i, push.i32). Every other case - another kind of value (a returned one may be any
// value that holds nothing counted), a local past the locals object's slots, an argument past the
// area, a return from a run's outermost code - runs the first instruction's own handler, and the run
// goes on one instruction at a time; so a fused run does exactly what its instructions would do. The
// run's instructions keep their own handlers: a branch into the middle of a run runs them one by one.
// The branches of a fused run count towards the clock's turn as their instructions would, and the turn
// sees the instruction and the stack it would see.
#include "engine/core/code/vm_fused.h"

#include <algorithm>

#include "engine/core/code/vm_cells.h"

using namespace vm;

namespace {

using SourceKind = VMOperandSource::Kind;

inline const VMFused* FusedOf(const uint8_t* operand) { return reinterpret_cast<const VMFused*>(operand); }

// The cell an operand source names, whatever it holds; null for a local or argument out of range.
template <SourceKind K>
inline const RValue* CellAt(const VMOperandSource& s, const VMState* st) {
    if constexpr (K == VMOperandSource::kConstant) {
        return &s.constant;
    } else if constexpr (K == VMOperandSource::kLocal) {
        if (static_cast<uint32_t>(s.n) >= static_cast<uint32_t>(st->localSlotCount)) [[unlikely]]
            return nullptr;
        return &st->localSlots[s.n];
    } else {
        const int32_t k = s.n - st->firstArgumentId;
        if (static_cast<uint32_t>(k) >= static_cast<uint32_t>(st->argumentCount)) [[unlikely]]
            return nullptr;
        return &st->arguments[k];
    }
}

// CellAt with the source's kind known only when the code runs.
inline const RValue* CellOf(const VMOperandSource& s, const VMState* st) {
    switch (s.kind) {
    case VMOperandSource::kLocal: return CellAt<VMOperandSource::kLocal>(s, st);
    case VMOperandSource::kArgument: return CellAt<VMOperandSource::kArgument>(s, st);
    default: return CellAt<VMOperandSource::kConstant>(s, st);
    }
}

// The cell an operand of a fused run reads, or null when the run cannot take the fast path: when it
// is no real or int32 (Plain: when it holds something counted or is unset).
template <SourceKind K, bool Plain = false>
inline const RValue* Source(const VMOperandSource& s, const VMState* st) {
    const RValue* cell = CellAt<K>(s, st);
    if constexpr (K == VMOperandSource::kConstant) return cell;
    if (!cell) [[unlikely]]
        return nullptr;
    if constexpr (Plain) return IsPlainKind(KindOf(cell)) ? cell : nullptr;
    else return IsRealOrInt32(cell) ? cell : nullptr;
}


// What a run does after its own work: back to the run loop, on into a branch to a set-and-branch run
// (store runs), or on into the instruction after it.
enum class Then { kReturn, kBranch, kNext };

// The slow path: the run's first instruction alone.
[[gnu::noinline, gnu::cold]] RValue* RunFirst(const VMFused* f, RValue* sp, VMState* st) {
    return f->first(f->firstWord, sp, f->firstOperand, st);
}

// A branch of a fused run at the instruction `at`, whose stack would be `sp` there with the set's
// outcome on top when `pushBool`: turns the clock when due. False when an error ended the run then.
[[gnu::noinline, gnu::cold]] bool TurnAt(VMState* st, RValue* sp, int32_t at, bool pushBool, bool outcome) {
    st->index = at + 1;
    if (pushBool) SetBool(--sp, outcome);
    VM_Turn(st, sp);
    return !st->callDepthEnd;
}

inline bool CountFusedBranch(VMState* st, RValue* sp, int32_t at, bool pushBool, bool outcome) {
    if ((++st->clock & (kClockInterval - 1)) != 0) [[likely]]
        return true;
    return TurnAt(st, sp, at, pushBool, outcome);
}

template <SourceKind L, SourceKind R, uint32_t Kind, Then After = Then::kReturn>
RValue* CompareBranch(uint32_t, RValue* sp, const uint8_t* operand, VMState* st) {
    const VMFused* f = FusedOf(operand);
    const RValue* left = Source<L>(f->left, st);
    const RValue* right = Source<R>(f->right, st);
    bool outcome;
    if (!left || !right || !CompareNumbers(Kind, right, left, &outcome)) [[unlikely]]
        return RunFirst(f, sp, st);
    if (!CountFusedBranch(st, sp, f->branch, true, outcome)) [[unlikely]]
        return sp;
    if constexpr (After == Then::kNext) {
        // The instruction the branch leads to, as if it had been dispatched (from a place of its own
        // for each way, which a processor predicts better than the run loop's one place).
        if (outcome == f->branchIfTrue) {
            st->index = f->target + 1;
            return f->thenTarget->handler(f->thenTarget->word, sp, f->thenTarget->operand, st);
        }
        st->index = f->next + 1;
        return f->then->handler(f->then->word, sp, f->then->operand, st);
    } else {
        st->index = outcome == f->branchIfTrue ? f->target : f->next;
        return sp;
    }
}

// A branch to a set-and-branch run: both in one step, as if the branch had led to the run and the
// run's handler had been called.
RValue* BranchToCompare(uint32_t, RValue* sp, const uint8_t* operand, VMState* st) {
    const VMFused* f = FusedOf(operand);
    if (!CountFusedBranch(st, sp, st->index - 1, false, false)) [[unlikely]]
        return sp;
    st->index = f->target + 1;
    const VMFused* c = f->compare;
    return c->handler(c->firstWord, sp, reinterpret_cast<const uint8_t*>(c), st);
}


// A store run's fast path on its operands (null: not taken, nothing done).
[[gnu::always_inline]] inline bool StoreNumbers(const VMFused* f, const RValue* left, const RValue* right, VMState* st) {
    if (!left || !right || static_cast<uint32_t>(f->store) >= static_cast<uint32_t>(st->localSlotCount)) [[unlikely]]
        return false;
    RValue* slot = &st->localSlots[f->store];
    const uint32_t old = KindOf(slot);
    if (old == VALUE_OBJECT || old == VALUE_ARRAY) [[unlikely]]
        return false;
    // The operands are numbers, so a slot holding anything else is neither of them.
    if (old != VALUE_REAL && old != VALUE_INT32) [[unlikely]]
        slot->Free();
    ArithmeticOfNumbers(f->op, right, left, slot);
    return true;
}

template <SourceKind L, SourceKind R, Then After>
RValue* Store(uint32_t word, RValue* sp, const uint8_t* operand, VMState* st) {
    const VMFused* f = FusedOf(operand);
    if (!StoreNumbers(f, Source<L>(f->left, st), Source<R>(f->right, st), st)) [[unlikely]]
        return RunFirst(f, sp, st);
    if constexpr (After == Then::kBranch) {
        // The branch after the store, as if it had been dispatched.
        st->index = f->next + 1;
        return BranchToCompare(word, sp, f->then->operand, st);
    } else if constexpr (After == Then::kNext) {
        // The fused run after the store, as if it had been dispatched.
        st->index = f->next + 1;
        return f->then->handler(f->then->word, sp, f->then->operand, st);
    } else {
        st->index = f->next;
        return sp;
    }
}

template <SourceKind L, SourceKind R, Then After>
RValue* Operator(uint32_t, RValue* sp, const uint8_t* operand, VMState* st) {
    const VMFused* f = FusedOf(operand);
    const RValue* left = Source<L>(f->left, st);
    const RValue* right = Source<R>(f->right, st);
    if (!left || !right) [[unlikely]]
        return RunFirst(f, sp, st);
    ArithmeticOfNumbers(f->op, right, left, --sp);
    if constexpr (After == Then::kNext) {
        // The instruction after the run, as if it had been dispatched.
        st->index = f->next + 1;
        st->sp = sp;
        return f->then->handler(f->then->word, sp, f->then->operand, st);
    } else {
        st->index = f->next;
        return sp;
    }
}

// The end of a call that returns `value` (a copy that holds nothing counted); `sp` is the stack
// without it.
[[gnu::always_inline]] inline RValue* ReturnPlain(const RValue& value, RValue* sp, VMState* st) {
    RValue* callerSp = VM_Return(sp, st) - 1;
    RValue_CopyWords(callerSp, &value);
    return callerSp;
}

template <SourceKind K>
RValue* ReturnSource(uint32_t, RValue* sp, const uint8_t* operand, VMState* st) {
    const VMFused* f = FusedOf(operand);
    const RValue* cell = Source<K, true>(f->left, st);
    if (!cell || st->callDepth == 0) [[unlikely]]
        return RunFirst(f, sp, st);
    RValue value;
    RValue_CopyWords(&value, cell);
    return ReturnPlain(value, sp, st);
}

RValue* OperatorReturn(uint32_t, RValue* sp, const uint8_t* operand, VMState* st) {
    const VMFused* f = FusedOf(operand);
    if (!IsRealOrInt32(sp) || !IsRealOrInt32(sp + 1) || st->callDepth == 0) [[unlikely]]
        return RunFirst(f, sp, st);
    RValue value;
    ArithmeticOfNumbers(f->op, sp, sp + 1, &value);
    // The operands are numbers: nothing of theirs to release.
    return ReturnPlain(value, sp + 2, st);
}


// Whether kind words (TailOf, or-ed together) are all those of reals.
inline bool AllReal(uint64_t tails) {
    static_assert(VALUE_REAL == 0, "a real's kind is 0");
    return (tails & (static_cast<uint64_t>(kKindMask) << 32)) == 0;
}

inline double Arithmetic(uint32_t op, double a, double b) { return op == kOpAdd ? a + b : op == kOpSub ? a - b : a * b; }

// An operand of a loop: its cell, and the cell its fast path reads (an int32 constant as a real: with a
// real as the other operand an int32 gives what the real of it gives).
struct LoopOperand {
    const RValue* cell = nullptr;
    const RValue* fast = nullptr;
    RValue real{};
    void Set(const VMOperandSource& s, const VMState* st) {
        cell = CellOf(s, st);
        fast = cell;
        if (s.kind == VMOperandSource::kConstant && s.constant.Kind() == VALUE_INT32) {
            SetDouble(&real, s.constant.i32);
            fast = &real;
        }
    }
};

// A set-and-branch run that heads a loop (see above). The cells the loop reads and writes are found
// once when the handler is entered: nothing inside the loop moves them (no call, no growth of the
// stack, no turn of the clock - the handler leaves before a branch that would turn it, and the branch's
// own handler turns it). The stack does not change inside the loop. Reals take the shortest path.
template <SourceKind L, SourceKind R, uint32_t Kind>
RValue* CompareLoop(uint32_t word, RValue* sp, const uint8_t* operand, VMState* st) {
    const VMFused* f = FusedOf(operand);
    struct Step {
        LoopOperand left, right;
        RValue* slot;
        uint32_t op;
        int32_t at; // the run's first instruction
    };
    Step steps[VMFused::kMaxLoopBody];
    const int32_t length = f->bodyLength;
    LoopOperand testLeft, testRight;
    testLeft.Set(f->left, st);
    testRight.Set(f->right, st);
    bool found = testLeft.cell && testRight.cell;
    int32_t at = f->next;
    for (int32_t k = 0; k < length; ++k) {
        const VMFused* s = f->body[k];
        Step& step = steps[k];
        step.left.Set(s->left, st);
        step.right.Set(s->right, st);
        step.slot = static_cast<uint32_t>(s->store) < static_cast<uint32_t>(st->localSlotCount) ? &st->localSlots[s->store] : nullptr;
        step.op = s->op;
        step.at = at;
        found = found && step.left.cell && step.right.cell && step.slot;
        at = s->next;
    }
    // Anything out of range: the run without its loop, which gives the error.
    if (!found) [[unlikely]]
        return CompareBranch<L, R, Kind>(word, sp, operand, st);
    const int32_t back = at;
    const double epsilon = MathEpsilon;
    uint32_t clock = st->clock;
    for (;;) {
        bool outcome;
        if (((clock + 1) & (kClockInterval - 1)) == 0) [[unlikely]]
            break; // the test turns the clock
        if (AllReal(TailOf(testLeft.fast) | TailOf(testRight.fast))) [[likely]] {
            const double d = testLeft.fast->real - testRight.fast->real;
            if (d != d) [[unlikely]]
                break;
            outcome = Decide(Kind, d, epsilon);
        } else if (!IsRealOrInt32(testLeft.cell) || !IsRealOrInt32(testRight.cell) ||
                   !CompareNumbers(Kind, testRight.cell, testLeft.cell, &outcome)) [[unlikely]] {
            break;
        }
        ++clock;
        if (outcome == f->branchIfTrue) {
            st->clock = clock;
            st->index = f->target;
            return sp;
        }
        for (int32_t k = 0; k < length; ++k) {
            const Step& s = steps[k];
            if (AllReal(TailOf(s.left.fast) | TailOf(s.right.fast) | TailOf(s.slot))) [[likely]] {
                SetDouble(s.slot, Arithmetic(s.op, s.left.fast->real, s.right.fast->real));
                continue;
            }
            const uint32_t old = KindOf(s.slot);
            if (!IsRealOrInt32(s.left.cell) || !IsRealOrInt32(s.right.cell) || (old != VALUE_REAL && old != VALUE_INT32)) [[unlikely]] {
                // The run by its own handler, which also stores over any other kind of value.
                st->clock = clock;
                st->index = s.at;
                return sp;
            }
            ArithmeticOfNumbers(s.op, s.right.cell, s.left.cell, s.slot);
        }
        // The branch back, unless it would turn the clock: then its own handler.
        if (((clock + 1) & (kClockInterval - 1)) == 0) [[unlikely]] {
            st->clock = clock;
            st->index = back;
            return sp;
        }
        ++clock;
    }
    // The test by the run itself (which turns the clock or takes the slow path).
    st->clock = clock;
    return CompareBranch<L, R, Kind>(word, sp, operand, st);
}

// The handlers by the kinds of the two operand sources.
template <template <SourceKind, SourceKind> class H>
constexpr VMHandler ByKinds(SourceKind l, SourceKind r) {
    constexpr VMHandler table[3][3] = {
        {H<VMOperandSource::kLocal, VMOperandSource::kLocal>::f, H<VMOperandSource::kLocal, VMOperandSource::kArgument>::f,
         H<VMOperandSource::kLocal, VMOperandSource::kConstant>::f},
        {H<VMOperandSource::kArgument, VMOperandSource::kLocal>::f,
         H<VMOperandSource::kArgument, VMOperandSource::kArgument>::f,
         H<VMOperandSource::kArgument, VMOperandSource::kConstant>::f},
        {H<VMOperandSource::kConstant, VMOperandSource::kLocal>::f,
         H<VMOperandSource::kConstant, VMOperandSource::kArgument>::f,
         H<VMOperandSource::kConstant, VMOperandSource::kConstant>::f},
    };
    return table[l][r];
}
template <SourceKind L, SourceKind R> struct StoreOf { static constexpr VMHandler f = Store<L, R, Then::kReturn>; };
template <SourceKind L, SourceKind R> struct StoreThenBranchOf { static constexpr VMHandler f = Store<L, R, Then::kBranch>; };
template <SourceKind L, SourceKind R> struct StoreThenNextOf { static constexpr VMHandler f = Store<L, R, Then::kNext>; };
template <SourceKind L, SourceKind R> struct OperatorOf { static constexpr VMHandler f = Operator<L, R, Then::kReturn>; };
template <SourceKind L, SourceKind R> struct OperatorThenNextOf { static constexpr VMHandler f = Operator<L, R, Then::kNext>; };
template <uint32_t Kind> struct CompareBranchOf {
    template <SourceKind L, SourceKind R> struct Of { static constexpr VMHandler f = CompareBranch<L, R, Kind>; };
};
template <uint32_t Kind> struct CompareBranchThenOf {
    template <SourceKind L, SourceKind R> struct Of { static constexpr VMHandler f = CompareBranch<L, R, Kind, Then::kNext>; };
};
template <uint32_t Kind> struct CompareLoopOf {
    template <SourceKind L, SourceKind R> struct Of { static constexpr VMHandler f = CompareLoop<L, R, Kind>; };
};

template <template <uint32_t> class H>
VMHandler CompareHandler(uint32_t kind, SourceKind l, SourceKind r) {
    switch (kind) {
    case kCmpLess: return ByKinds<H<kCmpLess>::template Of>(l, r);
    case kCmpLessEqual: return ByKinds<H<kCmpLessEqual>::template Of>(l, r);
    case kCmpEqual: return ByKinds<H<kCmpEqual>::template Of>(l, r);
    case kCmpNotEqual: return ByKinds<H<kCmpNotEqual>::template Of>(l, r);
    case kCmpGreaterEqual: return ByKinds<H<kCmpGreaterEqual>::template Of>(l, r);
    case kCmpGreater: return ByKinds<H<kCmpGreater>::template Of>(l, r);
    default: return nullptr;
    }
}

VMHandler ReturnSourceHandler(SourceKind k) {
    switch (k) {
    case VMOperandSource::kLocal: return ReturnSource<VMOperandSource::kLocal>;
    case VMOperandSource::kArgument: return ReturnSource<VMOperandSource::kArgument>;
    default: return ReturnSource<VMOperandSource::kConstant>;
    }
}

// The operand source of a push (false: not one a fused run reads).
bool SourceOf(const VMInstr& in, VMOperandSource* s) {
    const uint32_t word = in.word;
    switch (Opcode(word)) {
    case kOpPushLocal: {
        if (FirstType(word) != kTypeValue || !HasOperand(word)) return false;
        s->kind = VMOperandSource::kLocal;
        s->n = static_cast<int32_t>(static_cast<uint32_t>(OperandInt32(in.operand)) & kRefIdMask);
        s->type = kTypeValue;
        return true;
    }
    case kOpPushI:
        if (FirstType(word) != kTypeInt32) return false;
        s->kind = VMOperandSource::kConstant;
        SetInt32(&s->constant, Immediate(word));
        s->type = kTypeInt32;
        return true;
    case kOpPush:
        if (FirstType(word) == kTypeInt32 && HasOperand(word)) {
            s->kind = VMOperandSource::kConstant;
            SetInt32(&s->constant, OperandInt32(in.operand));
            s->type = kTypeInt32;
            return true;
        }
        if (FirstType(word) == kTypeValue && HasOperand(word) && Immediate(word) == kScopeArgumentById) {
            const uint32_t ref = static_cast<uint32_t>(OperandInt32(in.operand));
            if ((ref & (kRefWholeBit | kRefScopeImmediateBit | kRefCreateBit | kRefScopeAddInstanceBit)) !=
                (kRefWholeBit | kRefScopeImmediateBit))
                return false;
            s->kind = VMOperandSource::kArgument;
            s->n = static_cast<int32_t>(ref & kRefIdMask);
            s->type = kTypeValue;
            return true;
        }
        return false;
    default:
        return false;
    }
}

bool IsPlainLocalStore(const VMInstr& in) {
    const uint32_t word = in.word;
    if (Opcode(word) != kOpPop || FirstType(word) != kTypeValue || SecondType(word) != kTypeValue ||
        Immediate(word) != kScopeLocal || !HasOperand(word))
        return false;
    const uint32_t ref = static_cast<uint32_t>(OperandInt32(in.operand));
    return (ref & (kRefWholeBit | kRefScopeImmediateBit | kRefCreateBit)) == (kRefWholeBit | kRefScopeImmediateBit);
}

// A return run at instruction i ("push x, ret" or "op, ret"), kept in the prepared record; null when
// none starts there.
VMFused* FuseReturn(VMPrepared* p, int32_t i) {
    const VMInstr& first = p->instrs[static_cast<size_t>(i)];
    const VMInstr& ret = p->instrs[static_cast<size_t>(i) + 1];
    if (Opcode(ret.word) != kOpRet) return nullptr;
    VMFused f;
    const uint32_t op = Opcode(first.word);
    if (SourceOf(first, &f.left) && TypeByte(ret.word) == f.left.type) {
        f.handler = ReturnSourceHandler(f.left.kind);
    } else if ((op == kOpAdd || op == kOpSub || op == kOpMul) && Mode(first.word) == 0 &&
               FirstType(first.word) == kTypeValue && SecondType(first.word) == kTypeValue &&
               TypeByte(ret.word) == kTypeValue) {
        f.op = op;
        f.handler = OperatorReturn;
    } else {
        return nullptr;
    }
    f.first = first.handler;
    f.firstWord = first.word;
    f.firstOperand = first.operand;
    f.next = i + 2;
    VMFused& kept = p->fused.emplace_back(f);
    p->instrs[static_cast<size_t>(i)].handler = kept.handler;
    p->instrs[static_cast<size_t>(i)].operand = reinterpret_cast<const uint8_t*>(&kept);
    return &kept;
}

} // namespace

void VM_FuseInstructions(VMPrepared* p) {
    std::vector<VMInstr>& in = p->instrs;
    const int32_t count = static_cast<int32_t>(in.size());
    std::vector<VMFused*> runs(static_cast<size_t>(count), nullptr); // by their first instruction
    for (int32_t i = 0; i + 1 < count; ++i) {
        VMFused f;
        if (VMFused* kept = FuseReturn(p, i)) {
            runs[static_cast<size_t>(i)] = kept;
            continue;
        }
        if (i + 2 >= count || !SourceOf(in[i], &f.left) || !SourceOf(in[i + 1], &f.right)) continue;
        const uint32_t word = in[i + 2].word;
        const uint32_t op = Opcode(word);
        // The operator's operand types are those of the pushed items.
        if (FirstType(word) != f.right.type || SecondType(word) != f.left.type) continue;
        f.first = in[i].handler;
        f.firstWord = in[i].word;
        f.firstOperand = in[i].operand;
        f.op = op;
        VMHandler handler = nullptr;
        if ((op == kOpAdd || op == kOpSub || op == kOpMul) && Mode(word) == 0) {
            if (i + 3 < count && IsPlainLocalStore(in[i + 3])) {
                f.store = static_cast<int32_t>(static_cast<uint32_t>(OperandInt32(in[i + 3].operand)) & kRefIdMask);
                f.next = i + 4;
                handler = ByKinds<StoreOf>(f.left.kind, f.right.kind);
            } else {
                f.next = i + 3;
                handler = ByKinds<OperatorOf>(f.left.kind, f.right.kind);
            }
        } else if (op == kOpSet && i + 3 < count && (Opcode(in[i + 3].word) == kOpBT || Opcode(in[i + 3].word) == kOpBF) &&
                   in[i + 3].target >= 0) {
            f.branch = i + 3;
            f.branchIfTrue = Opcode(in[i + 3].word) == kOpBT;
            f.target = in[i + 3].target;
            f.next = i + 4;
            handler = CompareHandler<CompareBranchOf>(Mode(word), f.left.kind, f.right.kind);
        }
        if (!handler) continue;
        f.handler = handler;
        VMFused& kept = p->fused.emplace_back(f);
        runs[static_cast<size_t>(i)] = &kept;
        in[i].handler = handler;
        in[i].operand = reinterpret_cast<const uint8_t*>(&kept);
    }
    for (int32_t i = 0; i < count; ++i) {
        if (Opcode(in[i].word) != kOpB || in[i].target < 0) continue;
        const VMFused* compare = runs[static_cast<size_t>(in[i].target)];
        if (!compare || compare->op != kOpSet) continue;
        VMFused f;
        f.target = in[i].target;
        f.compare = compare;
        in[i].handler = BranchToCompare;
        in[i].operand = reinterpret_cast<const uint8_t*>(&p->fused.emplace_back(f));
    }
    // A set-and-branch run whose way on runs through store runs alone into a branch back to it heads
    // a loop.
    for (int32_t i = 0; i < count; ++i) {
        VMFused* f = runs[static_cast<size_t>(i)];
        if (!f || f->op != kOpSet) continue;
        const VMFused* body[VMFused::kMaxLoopBody];
        int32_t length = 0;
        int32_t at = f->next;
        for (; at < count && length < VMFused::kMaxLoopBody; at = body[length++]->next) {
            const VMFused* s = runs[static_cast<size_t>(at)];
            if (!s || s->store < 0) break;
            body[length] = s;
        }
        if (length == 0 || at >= count || in[at].handler != BranchToCompare || in[at].target != i) continue;
        std::copy(body, body + length, f->body);
        f->bodyLength = length;
        f->handler = CompareHandler<CompareLoopOf>(Mode(in[f->branch - 1].word), f->left.kind, f->right.kind);
        in[i].handler = f->handler;
    }
    // A set-and-branch run that heads no loop goes on into either instruction it leads to when that one
    // ends its work without going on into a third (so that no chain of handlers is longer than three).
    auto ends = [&](int32_t at) {
        if (at < 0 || at >= count) return false;
        const VMInstr& next = in[static_cast<size_t>(at)];
        const VMFused* run = runs[static_cast<size_t>(at)];
        if (next.handler == p->handlers[static_cast<size_t>(at)]) return true;
        return run && run->op != kOpSet && run->store < 0 && !run->then;
    };
    for (int32_t i = 0; i < count; ++i) {
        VMFused* f = runs[static_cast<size_t>(i)];
        if (!f || f->op != kOpSet || f->bodyLength > 0 || !ends(f->next) || !ends(f->target)) continue;
        f->then = &in[static_cast<size_t>(f->next)];
        f->thenTarget = &in[static_cast<size_t>(f->target)];
        f->handler = CompareHandler<CompareBranchThenOf>(Mode(in[static_cast<size_t>(f->branch) - 1].word), f->left.kind, f->right.kind);
        in[i].handler = f->handler;
    }
    // An operator run goes on into the instruction after it when that one runs its own handler.
    for (int32_t i = 0; i < count; ++i) {
        VMFused* f = runs[static_cast<size_t>(i)];
        if (!f || f->store >= 0 || f->next >= count || in[i].handler != ByKinds<OperatorOf>(f->left.kind, f->right.kind) ||
            in[f->next].handler != p->handlers[static_cast<size_t>(f->next)])
            continue;
        f->then = &in[f->next];
        f->handler = ByKinds<OperatorThenNextOf>(f->left.kind, f->right.kind);
        in[i].handler = f->handler;
    }
    // A store run goes on into what follows it without a return to the run loop: into a branch to a
    // set-and-branch run (a loop's step and its test), or into another store run that itself returns
    // or goes on into such a branch (so that no chain is longer than three handlers). From the last run
    // to the first, so that each store run's follower is settled before it is looked at.
    for (int32_t i = count - 1; i >= 0; --i) {
        VMFused* f = runs[static_cast<size_t>(i)];
        if (!f || f->store < 0 || f->next >= count) continue;
        const VMInstr& after = in[f->next];
        const VMFused* next = runs[static_cast<size_t>(f->next)];
        VMHandler handler = nullptr;
        if (after.handler == BranchToCompare) {
            handler = ByKinds<StoreThenBranchOf>(f->left.kind, f->right.kind);
        } else if (next && next->store >= 0 && next->handler != ByKinds<StoreThenNextOf>(next->left.kind, next->right.kind)) {
            handler = ByKinds<StoreThenNextOf>(f->left.kind, f->right.kind);
        }
        if (!handler) continue;
        f->then = &after;
        f->handler = handler;
        in[i].handler = handler;
    }
}
