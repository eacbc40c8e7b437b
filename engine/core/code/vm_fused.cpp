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
//
// and a store run goes on into a store run or such a b right after it without returning to the run
// loop (a loop's body and step, then its test).
//
// where x and y are each a local (push.l), an argument read by id (push.v of scope -15) or an int32
// constant (push.i, push.i32). Every other case - another kind of value, a local past the locals
// object's slots, an argument past the area - runs the first instruction's own handler, and the run
// goes on one instruction at a time; so a fused run does exactly what its instructions would do. The
// run's instructions keep their own handlers: a branch into the middle of a run runs them one by one.
// The branches of a fused run count towards the clock's turn as their instructions would, and the turn
// sees the instruction and the stack it would see.
#include "engine/core/code/vm_fused.h"

#include "engine/core/code/vm_cells.h"

using namespace vm;

namespace {

using SourceKind = VMOperandSource::Kind;

inline const VMFused* FusedOf(const uint8_t* operand) { return reinterpret_cast<const VMFused*>(operand); }

// The cell an operand of a fused run reads, or null when the run cannot take the fast path.
template <SourceKind K>
inline const RValue* Source(const VMOperandSource& s, const VMState* st) {
    const RValue* cell;
    if constexpr (K == VMOperandSource::kConstant) {
        return &s.constant;
    } else if constexpr (K == VMOperandSource::kLocal) {
        if (static_cast<uint32_t>(s.n) >= static_cast<uint32_t>(st->localSlotCount)) [[unlikely]]
            return nullptr;
        cell = &st->localSlots[s.n];
    } else {
        const int32_t k = s.n - st->firstArgumentId;
        if (static_cast<uint32_t>(k) >= static_cast<uint32_t>(st->argumentCount)) [[unlikely]]
            return nullptr;
        cell = &st->arguments[k];
    }
    return IsRealOrInt32(cell) ? cell : nullptr;
}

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

template <SourceKind L, SourceKind R, uint32_t Kind>
RValue* CompareBranch(uint32_t, RValue* sp, const uint8_t* operand, VMState* st) {
    const VMFused* f = FusedOf(operand);
    const RValue* left = Source<L>(f->left, st);
    const RValue* right = Source<R>(f->right, st);
    bool outcome;
    if (!left || !right || !CompareNumbers(Kind, right, left, &outcome)) [[unlikely]]
        return RunFirst(f, sp, st);
    if (!CountFusedBranch(st, sp, f->branch, true, outcome)) [[unlikely]]
        return sp;
    st->index = outcome == f->branchIfTrue ? f->target : f->next;
    return sp;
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

// What a store run does after its store.
enum class Then { kReturn, kBranch, kNext };

template <SourceKind L, SourceKind R, Then After>
RValue* Store(uint32_t word, RValue* sp, const uint8_t* operand, VMState* st) {
    const VMFused* f = FusedOf(operand);
    const RValue* left = Source<L>(f->left, st);
    const RValue* right = Source<R>(f->right, st);
    if (!left || !right || static_cast<uint32_t>(f->store) >= static_cast<uint32_t>(st->localSlotCount)) [[unlikely]]
        return RunFirst(f, sp, st);
    RValue* slot = &st->localSlots[f->store];
    const uint32_t old = slot->Kind();
    if (old == VALUE_OBJECT || old == VALUE_ARRAY) [[unlikely]]
        return RunFirst(f, sp, st);
    // The operands are numbers, so a slot holding anything else is neither of them.
    if (old != VALUE_REAL && old != VALUE_INT32) [[unlikely]]
        slot->Free();
    ArithmeticOfNumbers(f->op, right, left, slot);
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

template <SourceKind L, SourceKind R>
RValue* Operator(uint32_t, RValue* sp, const uint8_t* operand, VMState* st) {
    const VMFused* f = FusedOf(operand);
    const RValue* left = Source<L>(f->left, st);
    const RValue* right = Source<R>(f->right, st);
    if (!left || !right) [[unlikely]]
        return RunFirst(f, sp, st);
    ArithmeticOfNumbers(f->op, right, left, --sp);
    st->index = f->next;
    return sp;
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
template <SourceKind L, SourceKind R> struct OperatorOf { static constexpr VMHandler f = Operator<L, R>; };
template <uint32_t Kind> struct CompareBranchOf {
    template <SourceKind L, SourceKind R> struct Of { static constexpr VMHandler f = CompareBranch<L, R, Kind>; };
};

VMHandler CompareBranchHandler(uint32_t kind, SourceKind l, SourceKind r) {
    switch (kind) {
    case kCmpLess: return ByKinds<CompareBranchOf<kCmpLess>::Of>(l, r);
    case kCmpLessEqual: return ByKinds<CompareBranchOf<kCmpLessEqual>::Of>(l, r);
    case kCmpEqual: return ByKinds<CompareBranchOf<kCmpEqual>::Of>(l, r);
    case kCmpNotEqual: return ByKinds<CompareBranchOf<kCmpNotEqual>::Of>(l, r);
    case kCmpGreaterEqual: return ByKinds<CompareBranchOf<kCmpGreaterEqual>::Of>(l, r);
    case kCmpGreater: return ByKinds<CompareBranchOf<kCmpGreater>::Of>(l, r);
    default: return nullptr;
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

} // namespace

void VM_FuseInstructions(VMPrepared* p) {
    std::vector<VMInstr>& in = p->instrs;
    const int32_t count = static_cast<int32_t>(in.size());
    std::vector<VMFused*> runs(static_cast<size_t>(count), nullptr); // by their first instruction
    for (int32_t i = 0; i + 2 < count; ++i) {
        VMFused f;
        if (!SourceOf(in[i], &f.left) || !SourceOf(in[i + 1], &f.right)) continue;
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
            handler = CompareBranchHandler(Mode(word), f.left.kind, f.right.kind);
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
