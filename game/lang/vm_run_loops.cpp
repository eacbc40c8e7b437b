#include "game/lang/vm_run_loops.h"

#include "game/lang/vm_decode_expressions.h"
#include "game/lang/vm_decode_numbers.h"

namespace lang {

namespace {

// Entries a loop's body may hold to run here: expression entries that store a real without a pop, or
// test without a push, and read locals only (vm_decode_expressions.h).
bool IsBodyEntry(FastOp kind) {
    switch (kind) {
    case FastOp::kLocalLocalSet:
    case FastOp::kLocalNumberSet:
    case FastOp::kNestedNumberSet:
    case FastOp::kInnerSet: // the whole body alone (BodyRunsHere)
    case FastOp::kLocalLocalBranch:
    case FastOp::kLocalNumberBranch:
    case FastOp::kJump:
        return true;
    default:
        return false;
    }
}
bool IsExpressionBodyEntry(const DecodedOp& e) {
    if (e.kind == FastOp::kExpressionSet)
        return e.flags == 0 && ProgramOf(e).gets == 0 && ProgramOf(e).words != ExpressionWords::kInteger;
    return e.kind == FastOp::kExpressionBranch && e.flags == 0 && ProgramOf(e).gets == 0;
}
bool IsBodyEntry(const DecodedOp& e) {
    return IsBodyEntry(e.kind) || IsExpressionBodyEntry(e);
}

bool IsStepEntry(FastOp kind) { return kind == FastOp::kStepLocalBranch || kind == FastOp::kStepNumberBranch; }

// The stack above the frame's slot 0 an expression program may read in the turns: every slot of the
// loop's entries was found within the stack before the first turn (LocalsReady).
constexpr int32_t kReadyRoom = 256;

// The entries a loop's range may hold at most on either side of its step entry.
constexpr int32_t kMaxLoopReach = 255;

// Whether every entry reachable from the loop's head without passing its step entry at `stepAt` is a
// body entry; the range of those entries and the step entry in [first, last].
bool BodyRunsHere(const std::vector<DecodedOp>& ops, int32_t stepAt, int32_t& first, int32_t& last) {
    const int32_t count = static_cast<int32_t>(ops.size());
    first = last = stepAt;
    std::vector<int32_t> pending{ops[static_cast<size_t>(stepAt)].next};
    std::vector<int32_t> seen;
    while (!pending.empty()) {
        const int32_t i = pending.back();
        pending.pop_back();
        if (i == stepAt) continue;
        if (i < 0 || i >= count) return false;
        bool known = false;
        for (const int32_t j : seen) known = known || j == i;
        if (known) continue;
        seen.push_back(i);
        first = i < first ? i : first;
        last = i > last ? i : last;
        const DecodedOp& e = ops[static_cast<size_t>(i)];
        if (!IsBodyEntry(e) || stepAt - first > kMaxLoopReach || last - stepAt > kMaxLoopReach ||
            seen.size() > 64)
            return false;
        if (e.kind == FastOp::kInnerSet) {
            // Only as the whole body: the loop's head, whose store's entry goes on to the step.
            const int32_t set = e.next;
            if (i != ops[static_cast<size_t>(stepAt)].next || set <= i || set >= count) return false;
            const DecodedOp& store = ops[static_cast<size_t>(set)];
            if (store.kind != FastOp::kOperandSet || store.next != stepAt) return false;
            last = set > last ? set : last;
            continue;
        }
        if (e.kind != FastOp::kJump) pending.push_back(e.next);
        if (e.kind == FastOp::kJump || e.kind == FastOp::kLocalLocalBranch || e.kind == FastOp::kLocalNumberBranch ||
            e.kind == FastOp::kExpressionBranch)
            pending.push_back(e.jump);
    }
    return true;
}

// The local `offset` of the frame is a real within the stack.
inline bool RealLocal(const RValue* stack, int32_t base, int32_t top, int32_t offset) {
    const int32_t slot = base + offset;
    return static_cast<uint32_t>(slot) < static_cast<uint32_t>(top) && stack[slot].Kind() == VALUE_REAL;
}

// The target takes x's words with the real r, as set-local then pop store the operator's result.
__attribute__((always_inline)) inline void StoreOver(RValue& target, const RValue& x, double r) {
    if (&target == &x) {
        target.real = r;
    } else {
        RValue words = x;
        words.real = r;
        target = words;
    }
}
// Local c takes x's words with the real r.
__attribute__((always_inline)) inline void StoreLocal(RValue* slots, const DecodedOp& e, RValue& x, double r) {
    if (e.c == e.a) {
        x.real = r;
    } else {
        RValue words = x;
        words.real = r;
        slots[e.c] = words;
    }
}

// Whether every local the body and step entries in [first, last] name lies within the stack's
// [0, top) and holds a real (the frame's slot 0 at `base`).
bool LocalsReady(const DecodedOp* decoded, int32_t first, int32_t last, const RValue* stack, int32_t base,
                 int32_t top) {
    // Every body entry in the range is looked at, also those inside another entry's elements that
    // control never reaches: they name locals of the same statements.
    for (int32_t i = first; i <= last; ++i) {
        const DecodedOp& e = decoded[i];
        const FastOp kind = e.kind;
        if (!IsBodyEntry(kind) && !IsStepEntry(kind)) {
            if ((kind != FastOp::kExpressionSet && kind != FastOp::kExpressionBranch) || !IsExpressionBodyEntry(e))
                continue;
            // The locals the program reads, and the one it stores into.
            const ExpressionProgram& p = ProgramOf(e);
            for (int32_t n = 0; n < p.locals; ++n)
                if (!RealLocal(stack, base, top, p.slots[n])) return false;
            if (kind == FastOp::kExpressionSet && !RealLocal(stack, base, top, e.c)) return false;
            continue;
        }
        if (kind == FastOp::kJump) continue;
        if (!RealLocal(stack, base, top, e.a)) return false;
        if (kind == FastOp::kInnerSet) {
            // Slots a and b, c with kInnerLocal, and the store's operand and target.
            const DecodedOp& set = decoded[e.next];
            if (!RealLocal(stack, base, top, e.b) || ((e.flags & kInnerLocal) && !RealLocal(stack, base, top, e.c)) ||
                ((set.flags & kInnerLocal) && !RealLocal(stack, base, top, set.a)) ||
                !RealLocal(stack, base, top, set.c))
                return false;
            continue;
        }
        const bool setsC = kind == FastOp::kLocalLocalSet || kind == FastOp::kLocalNumberSet ||
                           kind == FastOp::kNestedNumberSet || IsStepEntry(kind);
        if (setsC && !RealLocal(stack, base, top, e.c)) return false;
        const bool readsB = kind == FastOp::kLocalLocalSet || kind == FastOp::kNestedNumberSet ||
                            kind == FastOp::kLocalLocalBranch || kind == FastOp::kStepLocalBranch;
        if (readsB && !RealLocal(stack, base, top, e.b)) return false;
    }
    return true;
}

// The turns of a loop whose body is one kInnerSet entry (slot = (slot a (op) (slot b (op2) slot c or
// k)) (op) slot or k, r = (r + x / r) * 0.5) at the step entry's next, on locals that are reals, as
// the body's and the step's entries give them one after the other. Out of line, so that the other
// loops' turns keep their registers.
__attribute__((noinline)) NumberLoopStop InnerSetTurns(const DecodedOp* decoded, int32_t stepAt, RValue* slots,
                                                       int32_t untilClock) {
    const DecodedOp& step = decoded[stepAt];
    const int32_t head = step.next;
    const DecodedOp& e = decoded[head];
    const DecodedOp& set = decoded[e.next];
    // What the turns read of the entries, in locals: the stores into the slots would otherwise make
    // the compiler read the entries again at every turn. Operands that are numbers are read from here
    // too, those that are slots from their slot at each turn.
    const int64_t innerOp = e.op2, op = e.op, setOp = set.op, stepOp = step.op, condition = step.op2;
    const double innerNumber = e.k, setNumber = set.k, stepNumber = step.k, limitNumber = step.k2;
    const double* const innerOperand = (e.flags & kInnerLocal) ? &slots[e.c].real : &innerNumber;
    const double* const setOperand = (set.flags & kInnerLocal) ? &slots[set.a].real : &setNumber;
    const double* const limit = step.kind == FastOp::kStepLocalBranch ? &slots[step.b].real : &limitNumber;
    RValue* const x = &slots[e.a];
    RValue* const y = &slots[e.b];
    RValue* const target = &slots[set.c];
    RValue* const stepped = &slots[step.a];
    RValue* const steppedTarget = &slots[step.c];
    const int32_t bodySteps = e.steps + set.steps, stepSteps = step.steps;
    for (;;) {
        double inner, pushed, r;
        if (!RealBinary(innerOp, y->real, *innerOperand, inner) || !RealBinary(op, x->real, inner, pushed) ||
            !RealBinary(setOp, pushed, *setOperand, r))
            return {head, untilClock, true};
        StoreOver(*target, *x, r);
        untilClock -= bodySteps;
        if (untilClock <= 0) return {stepAt, untilClock, false};
        // The step and its condition.
        if (!RealBinary(stepOp, stepped->real, stepNumber, r)) return {stepAt, untilClock, true};
        StoreOver(*steppedTarget, *stepped, r);
        bool ok = false;
        const bool holds = RealCompare(condition, r, *limit, ok);
        if (!ok) return {step.condition, untilClock - step.stepSteps, false};
        untilClock -= stepSteps;
        if (!holds) return {step.jump, untilClock, false};
        if (untilClock <= 0) return {head, untilClock, false};
    }
}

template <bool kExpressions>
NumberLoopStop EntryTurns(const DecodedOp* decoded, int32_t stepAt, RValue* slots, int32_t untilClock);


// The elements a local set (slot c = slot a (op) slot b or k, with its store and pop) and a nested
// set (x = x + i % 7) span, as the decoded form usually gives them: the turns' guesses of where such
// an entry goes on. Another length costs only the guess.
constexpr int32_t kLocalSetLength = 8;
constexpr int32_t kNestedSetLength = 11;
constexpr int32_t kLocalBranchLength = 8;

// The index `to` read from an entry, as `guess` when the two are equal. The turns then take the next
// entry's index from a register rather than from a load of the entry before: otherwise each entry's
// operands wait for that load, and the chain of them through a turn sets the turns' pace. The
// equality is a predicted branch, not a dependency (the empty statement keeps the compiler from
// giving `to` for `guess` there, or from making the choice a conditional move).
__attribute__((always_inline)) inline int32_t Guessed(int32_t to, int32_t guess) {
    if (__builtin_expect(to == guess, 1)) {
        __asm__ volatile("" : "+r"(guess));
        return guess;
    }
    return to;
}

} // namespace

void MarkNumberLoops(std::vector<DecodedOp>& ops) {
    for (size_t i = 0; i < ops.size(); ++i) {
        int32_t first = 0, last = 0;
        if (!IsStepEntry(ops[i].kind) || !BodyRunsHere(ops, static_cast<int32_t>(i), first, last)) continue;
        DecodedOp& s = ops[i];
        s.flags |= kNumberLoop;
        s.loopBefore = static_cast<uint8_t>(static_cast<int32_t>(i) - first);
        s.loopAfter = static_cast<uint8_t>(last - static_cast<int32_t>(i));
        for (int32_t j = first; j <= last; ++j)
            if (IsExpressionBodyEntry(ops[static_cast<size_t>(j)])) s.flags |= kLoopWithExpressions;
    }
}

NumberLoopStop RunNumberLoop(DecodedOp* decoded, int32_t stepAt, RValue* stack, int32_t base, int32_t top,
                             int32_t untilClock) {
    DecodedOp& step = decoded[stepAt];
    // A body of one kInnerSet entry: that entry and the step are all its locals' readers.
    const bool innerSet = decoded[step.next].kind == FastOp::kInnerSet;
    const int32_t first = innerSet ? step.next : stepAt - step.loopBefore;
    const int32_t last = innerSet ? step.next : stepAt + step.loopAfter;
    const bool ready = LocalsReady(decoded, first, last, stack, base, top) &&
                       (!innerSet || LocalsReady(decoded, stepAt, stepAt, stack, base, top));
    if (!ready) {
        step.flags &= static_cast<uint8_t>(~kNumberLoop);
        return {step.next, untilClock, false};
    }
    if (innerSet) return InnerSetTurns(decoded, stepAt, stack + base, untilClock);
    // The turns of loops with expression entries are made apart, so that the others' keep their registers.
    if (step.flags & kLoopWithExpressions) return EntryTurns<true>(decoded, stepAt, stack + base, untilClock);
    return EntryTurns<false>(decoded, stepAt, stack + base, untilClock);
}

namespace {

// The turns of the loop whose step entry is at `stepAt`, its locals ready, entry after entry (expression
// entries with kExpressions only).
template <bool kExpressions>
__attribute__((noinline)) NumberLoopStop EntryTurns(const DecodedOp* decoded, int32_t stepAt, RValue* const slots,
                                                    int32_t untilClock) {
    const DecodedOp& step = decoded[stepAt];
    int32_t ip = step.next;
    const int32_t first = stepAt - step.loopBefore, last = stepAt + step.loopAfter;
    // Each entry's body by kind; every other kind ends the turns.
    static const void* kBodies[kFastOpCount];
    static bool filled = false;
    if (!filled) {
        for (const void*& body : kBodies) body = &&leave;
        kBodies[static_cast<size_t>(FastOp::kLocalLocalSet)] = &&localLocalSet;
        kBodies[static_cast<size_t>(FastOp::kLocalNumberSet)] = &&localNumberSet;
        kBodies[static_cast<size_t>(FastOp::kNestedNumberSet)] = &&nestedNumberSet;
        kBodies[static_cast<size_t>(FastOp::kLocalLocalBranch)] = &&localLocalBranch;
        kBodies[static_cast<size_t>(FastOp::kLocalNumberBranch)] = &&localNumberBranch;
        kBodies[static_cast<size_t>(FastOp::kJump)] = &&jump;
        kBodies[static_cast<size_t>(FastOp::kStepLocalBranch)] = &&stepLocalBranch;
        kBodies[static_cast<size_t>(FastOp::kStepNumberBranch)] = &&stepNumberBranch;
        if constexpr (kExpressions) {
            kBodies[static_cast<size_t>(FastOp::kExpressionSet)] = &&expressionSet;
            kBodies[static_cast<size_t>(FastOp::kExpressionBranch)] = &&expressionBranch;
        }
        filled = true;
    }
    const uint32_t span = static_cast<uint32_t>(last - first);
    const int32_t head = ip;
    int32_t lastJump = -1; // the target the last jump in the turns took (a guess of the next one)
    const DecodedOp* e = nullptr;
    double y = 0, r = 0;
    bool ok = false, holds = false;
// The entry at ip runs next.
#define DISPATCH()                                                                                   \
    do {                                                                                             \
        e = &decoded[ip];                                                                            \
        goto* kBodies[static_cast<size_t>(e->kind)];                                                 \
    } while (0)
// The entry at ip runs next while it lies within the loop.
#define NEXT_ENTRY()                                                                                 \
    do {                                                                                             \
        if (static_cast<uint32_t>(ip - first) > span) goto leave;                                    \
        DISPATCH();                                                                                  \
    } while (0)
// The entry has run, standing for n dispatches.
#define TURN(n)                                                                                      \
    do {                                                                                             \
        untilClock -= (n);                                                                           \
        if (untilClock <= 0) goto leave;                                                             \
        NEXT_ENTRY();                                                                                \
    } while (0)
// A body entry has run, standing for n dispatches: its next and jump lie within the loop's range
// (every entry reachable from the head but the step is one of the range's, MarkNumberLoops).
#define BODY_TURN(n)                                                                                 \
    do {                                                                                             \
        untilClock -= (n);                                                                           \
        if (untilClock <= 0) goto leave;                                                             \
        DISPATCH();                                                                                  \
    } while (0)

    NEXT_ENTRY();

localLocalSet:
    y = slots[e->b].real;
    goto set;
localNumberSet:
    y = e->k;
set:
    if (!RealBinary(e->op, slots[e->a].real, y, r)) return {ip, untilClock, true};
    StoreLocal(slots, *e, slots[e->a], r);
    ip = Guessed(e->next, ip + kLocalSetLength);
    BODY_TURN(e->steps);
nestedNumberSet: {
    double inner;
    if (!RealBinary(e->op2, slots[e->b].real, e->k, inner) || !RealBinary(e->op, slots[e->a].real, inner, r))
        return {ip, untilClock, true};
    StoreLocal(slots, *e, slots[e->a], r);
    ip = Guessed(e->next, ip + kNestedSetLength);
    BODY_TURN(e->steps);
}
localLocalBranch:
    y = slots[e->b].real;
    goto branch;
localNumberBranch:
    y = e->k;
branch:
    holds = RealCompare(e->op, slots[e->a].real, y, ok);
    if (!ok) return {ip, untilClock, true};
    if (holds) {
        ip = Guessed(e->next, ip + kLocalBranchLength);
        BODY_TURN(e->steps);
    }
    // Not holding: on at the jump, as a jump entry goes.
jump:
    ip = lastJump = Guessed(e->jump, lastJump);
    BODY_TURN(e->steps);
expressionSet: __attribute__((unused));
{
    // The program's value (a real: IsBodyEntry) over the real in slot c.
    ExpressionProgram& p = ProgramOf(*e);
    const ExpressionResult run = RunExpression(p, slots, kReadyRoom);
    if (!run.ran) return {ip, untilClock, true};
    slots[e->c] = ExpressionValue(p, run.value, slots);
    ip = e->next;
    BODY_TURN(e->steps);
}
expressionBranch: __attribute__((unused));
{
    ExpressionProgram& p = ProgramOf(*e);
    const ExpressionResult run = RunExpression(p, slots, kReadyRoom);
    if (!run.ran) return {ip, untilClock, true};
    if (ExpressionTruth(p, run.value)) {
        ip = e->next;
        BODY_TURN(e->steps);
    }
    ip = e->jump;
    BODY_TURN(e->stepSteps);
}
stepLocalBranch:
stepNumberBranch:
    if (!RealBinary(e->op, slots[e->a].real, e->k, r)) return {ip, untilClock, true};
    StoreLocal(slots, *e, slots[e->a], r);
    y = e->kind == FastOp::kStepLocalBranch ? slots[e->b].real : e->k2;
    holds = RealCompare(e->op2, r, y, ok);
    if (!ok) {
        // The condition runs through its own entry.
        ip = e->condition;
        TURN(e->stepSteps);
    }
    if (!holds) {
        ip = e->jump;
        TURN(e->steps);
    }
    // The step's next is the loop's head.
    ip = Guessed(e->next, head);
    BODY_TURN(e->steps);

#undef BODY_TURN
#undef TURN
#undef NEXT_ENTRY
#undef DISPATCH
leave:
    return {ip, untilClock, false};
}

} // namespace

} // namespace lang
