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

inline const VMFused* FusedOf(const uint8_t* operand) { return reinterpret_cast<const VMFused*>(operand); }

// The cell an operand of a fused run reads, or null when the run cannot take the fast path.
inline const RValue* Source(const VMOperandSource& s, const VMState* st) {
    const RValue* cell;
    switch (s.kind) {
    case VMOperandSource::kLocal:
        if (static_cast<uint32_t>(s.n) >= static_cast<uint32_t>(st->localSlotCount)) return nullptr;
        cell = &st->localSlots[s.n];
        break;
    case VMOperandSource::kArgument: {
        const int32_t k = s.n - st->firstArgumentId;
        if (static_cast<uint32_t>(k) >= static_cast<uint32_t>(st->argumentCount)) return nullptr;
        cell = &st->arguments[k];
        break;
    }
    default:
        return &s.constant;
    }
    const uint32_t kind = cell->Kind();
    return kind == VALUE_REAL || kind == VALUE_INT32 ? cell : nullptr;
}

inline RValue* RunFirst(const VMFused* f, RValue* sp, VMState* st) {
    return f->first(f->firstWord, sp, f->firstOperand, st);
}

// A branch of a fused run at the instruction `at`, whose stack would be `sp` there: counts towards the
// clock and turns it when due. False when an error ended the run during the turn.
inline bool CountFusedBranch(VMState* st, RValue* sp, int32_t at, bool pushBool, bool outcome) {
    if ((++st->clock & (kClockInterval - 1)) != 0) [[likely]]
        return true;
    st->index = at + 1;
    if (pushBool) {
        // The turn sees the comparison's result on the stack, as the branch would.
        SetBool(--sp, outcome);
    }
    VM_Turn(st, sp);
    return !st->callDepthEnd;
}

inline RValue* CompareBranch(const VMFused* f, RValue* sp, VMState* st) {
    const RValue* left = Source(f->left, st);
    const RValue* right = left ? Source(f->right, st) : nullptr;
    bool outcome;
    if (!right || !FastCompare(f->opWord, right, left, &outcome)) return RunFirst(f, sp, st);
    if (!CountFusedBranch(st, sp, f->branch, true, outcome)) return sp;
    st->index = outcome == f->branchIfTrue ? f->target : f->next;
    return sp;
}

} // namespace

RValue* DoFusedStore(uint32_t, RValue* sp, const uint8_t* operand, VMState* st) {
    const VMFused* f = FusedOf(operand);
    const RValue* left = Source(f->left, st);
    const RValue* right = left ? Source(f->right, st) : nullptr;
    if (!right || static_cast<uint32_t>(f->store) >= static_cast<uint32_t>(st->localSlotCount)) return RunFirst(f, sp, st);
    RValue* slot = &st->localSlots[f->store];
    const uint32_t old = slot->Kind();
    if (old == VALUE_OBJECT || old == VALUE_ARRAY) return RunFirst(f, sp, st);
    RValue result;
    if (!FastArithmetic(f->op, f->opWord, right, left, &result)) return RunFirst(f, sp, st);
    slot->Free();
    RValue_CopyWords(slot, &result);
    st->index = f->next;
    return sp;
}

RValue* DoFusedOperator(uint32_t, RValue* sp, const uint8_t* operand, VMState* st) {
    const VMFused* f = FusedOf(operand);
    const RValue* left = Source(f->left, st);
    const RValue* right = left ? Source(f->right, st) : nullptr;
    if (!right || !FastArithmetic(f->op, f->opWord, right, left, sp - 1)) return RunFirst(f, sp, st);
    st->index = f->next;
    return sp - 1;
}

RValue* DoFusedCompareBranch(uint32_t, RValue* sp, const uint8_t* operand, VMState* st) {
    return CompareBranch(FusedOf(operand), sp, st);
}

RValue* DoFusedBranchToCompare(uint32_t, RValue* sp, const uint8_t* operand, VMState* st) {
    const VMFused* f = FusedOf(operand);
    if (!CountFusedBranch(st, sp, st->index - 1, false, false)) return sp;
    // As if the branch had led to the set-and-branch run and its handler had been called.
    st->index = f->target + 1;
    return CompareBranch(f->compare, sp, st);
}

namespace {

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
    std::vector<VMFused*> compares(static_cast<size_t>(count), nullptr);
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
        f.opWord = word;
        VMHandler handler = nullptr;
        if ((op == kOpAdd || op == kOpSub || op == kOpMul) && Mode(word) == 0) {
            if (i + 3 < count && IsPlainLocalStore(in[i + 3])) {
                f.store = static_cast<int32_t>(static_cast<uint32_t>(OperandInt32(in[i + 3].operand)) & kRefIdMask);
                f.next = i + 4;
                handler = DoFusedStore;
            } else {
                f.next = i + 3;
                handler = DoFusedOperator;
            }
        } else if (op == kOpSet && i + 3 < count && (Opcode(in[i + 3].word) == kOpBT || Opcode(in[i + 3].word) == kOpBF) &&
                   in[i + 3].target >= 0) {
            f.branch = i + 3;
            f.branchIfTrue = Opcode(in[i + 3].word) == kOpBT;
            f.target = in[i + 3].target;
            f.next = i + 4;
            handler = DoFusedCompareBranch;
        }
        if (!handler) continue;
        VMFused& kept = p->fused.emplace_back(f);
        if (handler == DoFusedCompareBranch) compares[static_cast<size_t>(i)] = &kept;
        in[i].handler = handler;
        in[i].operand = reinterpret_cast<const uint8_t*>(&kept);
    }
    for (int32_t i = 0; i < count; ++i) {
        if (Opcode(in[i].word) != kOpB || in[i].target < 0 || !compares[static_cast<size_t>(in[i].target)]) continue;
        VMFused f;
        f.target = in[i].target;
        f.compare = compares[static_cast<size_t>(in[i].target)];
        in[i].handler = DoFusedBranchToCompare;
        in[i].operand = reinterpret_cast<const uint8_t*>(&p->fused.emplace_back(f));
    }
}
