#include "game/lang/vm_decode.h"

#include <algorithm>
#include <cstring>

#include "engine/core/gc.h"
#include "engine/core/script_array.h"
#include "game/lang/vm_decode_elements.h"
#include "game/lang/vm_decode_expressions.h"
#include "game/lang/vm_decode_numbers.h"
#include "game/lang/vm_decode_objects.h"
#include "game/lang/vm_native_arguments.h"
#include "game/lang/vm_run_loops.h"

namespace lang {

namespace {

// Forms kept before Trim drops the unused ones.
constexpr size_t kTrimAbove = 1024;

// A jump target the decoded form may hold: an element or the end.
bool InCode(int64_t i, int32_t length) {
    return i >= 0 && i <= length;
}

bool IsFusedOperator(int64_t op) {
    return (op >= OP_EQUAL && op <= OP_DIVIDE) || op == OP_MODULO;
}
bool IsComparison(int64_t op) {
    return op >= OP_EQUAL && op <= OP_LESS_EQUAL;
}

// A get-local at i followed by a local or number operand and an operator, with what follows it.
bool DecodeOperator(const RValue* items, int32_t length, int32_t i, DecodedOp& d) {
    int32_t a = 0;
    if (!IntAt(items, length, i + 1, a)) return false;
    const int64_t j = i + 2;
    bool local = false;
    int32_t b = 0;
    double k = 0;
    const int64_t second = OpAt(items, length, j);
    if (second == OP_GET_LOCAL && IntAt(items, length, j + 1, b))
        local = true;
    else if (!(second == OP_NUMBER && RealAt(items, length, j + 1, k)))
        return false;
    const int64_t op = OpAt(items, length, j + 2);
    if (!IsFusedOperator(op)) return false;
    const int64_t q = j + 3;
    d.op = static_cast<uint8_t>(op);
    d.a = a;
    d.b = b;
    d.k = k;
    int32_t c = 0;
    if (OpAt(items, length, q) == OP_SET_LOCAL && IntAt(items, length, q + 1, c) &&
        OpAt(items, length, q + 2) == OP_POP) {
        d.kind = local ? FastOp::kLocalLocalSet : FastOp::kLocalNumberSet;
        d.c = c;
        d.steps = 4;
        d.next = static_cast<int32_t>(q + 3);
        return true;
    }
    int32_t distance = 0;
    if (IsComparison(op) && OpAt(items, length, q) == OP_JUMP_IF_FALSE &&
        IntAt(items, length, q + 1, distance) && OpAt(items, length, q + 2) == OP_POP) {
        const int64_t target = q + 2 + static_cast<int64_t>(distance);
        if (OpAt(items, length, target) == OP_POP) {
            d.kind = local ? FastOp::kLocalLocalBranch : FastOp::kLocalNumberBranch;
            d.steps = 4;
            d.next = static_cast<int32_t>(q + 3);
            d.jump = static_cast<int32_t>(target + 1);
            return true;
        }
    }
    d.kind = local ? FastOp::kLocalLocal : FastOp::kLocalNumber;
    d.steps = 3;
    d.next = static_cast<int32_t>(q);
    return true;
}

// The instruction at i pushes a string constant (its operand, a string, follows it).
bool IsStringConstant(const RValue* items, int32_t length, int64_t i) {
    const int64_t op = OpAt(items, length, i);
    return (op == OP_STRING || op == OP_CONSTANT) && i + 1 < length && items[i + 1].Kind() == VALUE_STRING;
}

// A get-local at i, a local (op2) number pushed, an operator on the two, and the result stored into a
// local and popped: x = x + i % 7.
bool DecodeNestedSet(const RValue* items, int32_t length, int32_t i, DecodedOp& d) {
    const int64_t j = static_cast<int64_t>(i);
    int32_t a = 0, b = 0, c = 0;
    double k = 0;
    if (!IntAt(items, length, j + 1, a) || OpAt(items, length, j + 2) != OP_GET_LOCAL ||
        !IntAt(items, length, j + 3, b) || OpAt(items, length, j + 4) != OP_NUMBER ||
        !RealAt(items, length, j + 5, k))
        return false;
    const int64_t inner = OpAt(items, length, j + 6), outer = OpAt(items, length, j + 7);
    if (!IsFusedOperator(inner) || !IsFusedOperator(outer) || OpAt(items, length, j + 8) != OP_SET_LOCAL ||
        !IntAt(items, length, j + 9, c) || OpAt(items, length, j + 10) != OP_POP)
        return false;
    d.kind = FastOp::kNestedNumberSet;
    d.a = a;
    d.b = b;
    d.c = c;
    d.k = k;
    d.op = static_cast<uint8_t>(outer);
    d.op2 = static_cast<uint8_t>(inner);
    // The get-local, the push (three) and the operator with its store (two), as their own entries.
    d.steps = 6;
    d.next = i + 11;
    return true;
}

// A postfix step of a local as a statement: a get-local, a duplicate, a number, an operator, the
// result stored into a local and popped, and the old value popped (x++; as its own statement or a
// loop's step). The two values the statement pushes both go, so it is slot c = slot a (op) k.
bool DecodePostfixStep(const RValue* items, int32_t length, int32_t i, DecodedOp& d) {
    const int64_t j = static_cast<int64_t>(i);
    int32_t a = 0, c = 0;
    double k = 0;
    if (!IntAt(items, length, j + 1, a) || OpAt(items, length, j + 2) != OP_DUPLICATE ||
        OpAt(items, length, j + 3) != OP_NUMBER || !RealAt(items, length, j + 4, k))
        return false;
    const int64_t op = OpAt(items, length, j + 5);
    if (!IsFusedOperator(op) || OpAt(items, length, j + 6) != OP_SET_LOCAL || !IntAt(items, length, j + 7, c) ||
        OpAt(items, length, j + 8) != OP_POP || OpAt(items, length, j + 9) != OP_POP)
        return false;
    d.kind = FastOp::kLocalNumberSet;
    d.a = a;
    d.c = c;
    d.k = k;
    d.op = static_cast<uint8_t>(op);
    // The get-local, the duplicate, the number, the operator, the set-local with its pop (one
    // dispatch, as the general path runs them) and the second pop.
    d.steps = 6;
    d.next = i + 10;
    return true;
}

// A get-local or a number at i whose value is the right operand of the operator after it: the entry
// `kind` (kOperatorLocal with the slot in a, kOperatorNumber with the number in k).
bool DecodeOperand(const RValue* items, int32_t length, int32_t i, FastOp kind, DecodedOp& d) {
    const int64_t op = OpAt(items, length, static_cast<int64_t>(i) + 2);
    if (!IsFusedOperator(op)) return false;
    if (kind == FastOp::kOperatorLocal ? !IntAt(items, length, i + 1, d.a) : !RealAt(items, length, i + 1, d.k))
        return false;
    d.kind = kind;
    d.op = static_cast<uint8_t>(op);
    d.steps = 2;
    d.next = i + 3;
    return true;
}

// An update of an upvalue by an upvalue, a local or a number at i (`n = n + step;` in a closure):
// the entry kUpvalueUpdate.
bool DecodeUpvalueUpdate(const RValue* items, int32_t length, int32_t i, DecodedOp& d) {
    int32_t a = 0, set = 0;
    const int64_t operand = OpAt(items, length, static_cast<int64_t>(i) + 2);
    const int64_t op = OpAt(items, length, static_cast<int64_t>(i) + 4);
    if (!IntAt(items, length, i + 1, a) || !IsFusedOperator(op) ||
        OpAt(items, length, static_cast<int64_t>(i) + 5) != OP_SET_UPVALUE || !IntAt(items, length, i + 6, set) ||
        set != a || OpAt(items, length, static_cast<int64_t>(i) + 7) != OP_POP)
        return false;
    if (operand == OP_GET_UPVALUE || operand == OP_GET_LOCAL) {
        if (!IntAt(items, length, i + 3, d.b)) return false;
        d.op2 = operand == OP_GET_UPVALUE ? kUpdateByUpvalue : kUpdateByLocal;
    } else if (operand == OP_NUMBER) {
        if (!RealAt(items, length, i + 3, d.k)) return false;
        d.op2 = kUpdateByNumber;
    } else {
        return false;
    }
    d.kind = FastOp::kUpvalueUpdate;
    d.a = a;
    d.op = static_cast<uint8_t>(op);
    // The two pushes, the operator, the set-upvalue with its pop (one dispatch, as the general path
    // runs them).
    d.steps = 5;
    d.next = i + 8;
    return true;
}

// A switch's case test at i: a duplicate of the subject, a string or number constant, ==, then a
// jump-if-false whose fall-through and target are pops (the entry kCaseTest).
bool DecodeCaseTest(const RValue* items, int32_t length, int32_t i, DecodedOp& d) {
    const int64_t j = static_cast<int64_t>(i);
    const int64_t constant = OpAt(items, length, j + 1);
    double k = 0;
    if (!IsStringConstant(items, length, j + 1) && !(constant == OP_NUMBER && RealAt(items, length, j + 2, k)))
        return false;
    int32_t distance = 0;
    if (OpAt(items, length, j + 3) != OP_EQUAL || OpAt(items, length, j + 4) != OP_JUMP_IF_FALSE ||
        !IntAt(items, length, j + 5, distance) || OpAt(items, length, j + 6) != OP_POP)
        return false;
    const int64_t target = j + 6 + static_cast<int64_t>(distance);
    if (!InCode(target, length) || OpAt(items, length, target) != OP_POP) return false;
    d.kind = FastOp::kCaseTest;
    d.b = i + 2;
    // The duplicate, the constant, the comparison and the test.
    d.steps = 4;
    d.next = i + 7;
    d.jump = static_cast<int32_t>(target + 1);
    return true;
}

DecodedOp DecodeAt(const RValue* items, int32_t length, int32_t i) {
    DecodedOp d;
    int32_t n = 0;
    // An instruction with one index operand: the entry `kind` with the index in a.
    auto withIndex = [&](FastOp kind) {
        if (IntAt(items, length, i + 1, n)) {
            d.kind = kind;
            d.a = n;
            d.next = i + 2;
        }
        return d;
    };
    switch (OpAt(items, length, i)) {
    case OP_GET_LOCAL:
        if (DecodeOperator(items, length, i, d)) return d;
        if (DecodeNestedSet(items, length, i, d)) return d;
        if (DecodePostfixStep(items, length, i, d)) return d;
        if (IntAt(items, length, i + 1, n) && IsStringConstant(items, length, i + 2) &&
            OpAt(items, length, i + 4) == OP_ADD) {
            d.kind = FastOp::kLocalJoin;
            d.a = n;
            d.b = i + 3;
            d.steps = 3;
            d.next = i + 5;
            return d;
        }
        if (IntAt(items, length, i + 1, n) && OpAt(items, length, i + 2) == OP_GET_PROPERTY && i + 3 < length &&
            items[i + 3].Kind() == VALUE_STRING) {
            d.kind = FastOp::kLocalProperty;
            d.a = n;
            d.b = i + 3;
            d.c = -1;
            d.steps = 2;
            d.next = i + 4;
            return d;
        }
        if (DecodeOperand(items, length, i, FastOp::kOperatorLocal, d)) return d;
        return withIndex(FastOp::kGetLocal);
    case OP_NUMBER:
        if (DecodeOperand(items, length, i, FastOp::kOperatorNumber, d)) return d;
        if (RealAt(items, length, i + 1, d.k)) {
            d.kind = FastOp::kNumber;
            d.next = i + 2;
        }
        return d;
    case OP_STRING:
    case OP_CONSTANT:
        if (IsStringConstant(items, length, i) && OpAt(items, length, i + 2) == OP_ADD) {
            d.kind = FastOp::kJoinConstant;
            d.b = i + 1;
            d.steps = 2;
            d.next = i + 3;
        } else if (i + 1 < length) {
            d.kind = FastOp::kConstant;
            d.next = i + 2;
        }
        return d;
    case OP_GET_GLOBAL:
        return withIndex(FastOp::kGetGlobal);
    case OP_JUMP:
    case OP_LOOP: {
        if (!IntAt(items, length, i + 1, n)) return d;
        const int64_t after = static_cast<int64_t>(i) + 2;
        const int64_t target = OpAt(items, length, i) == OP_JUMP ? after + n : after - n;
        if (!InCode(target, length)) return d;
        d.kind = FastOp::kJump;
        d.jump = static_cast<int32_t>(target);
        return d;
    }
    case OP_JUMP_IF_FALSE: {
        if (!IntAt(items, length, i + 1, n)) return d;
        const int64_t after = static_cast<int64_t>(i) + 2;
        const int64_t target = after + n;
        if (!InCode(target, length)) return d;
        d.kind = FastOp::kJumpIfFalse;
        d.next = static_cast<int32_t>(after);
        d.jump = static_cast<int32_t>(target);
        if (OpAt(items, length, after) == OP_POP) {
            d.flags |= kPopOnFallThrough;
            ++d.next;
        }
        if (OpAt(items, length, target) == OP_POP) {
            d.flags |= kPopOnJump;
            ++d.jump;
        }
        return d;
    }
    case OP_TRUE:
    case OP_FALSE: {
        // A constant condition (while (true)): the push, the test and its pop on the way taken
        // are a jump there.
        const bool truth = OpAt(items, length, i) == OP_TRUE;
        if (OpAt(items, length, i + 1) != OP_JUMP_IF_FALSE || !IntAt(items, length, i + 2, n)) return d;
        const int64_t after = static_cast<int64_t>(i) + 3;
        const int64_t to = truth ? after : after + n;
        if (!InCode(to, length) || OpAt(items, length, to) != OP_POP) return d;
        d.kind = FastOp::kJump;
        d.jump = static_cast<int32_t>(to + 1);
        d.steps = 2;
        return d;
    }
    case OP_DUPLICATE:
        DecodeCaseTest(items, length, i, d);
        return d;
    case OP_POP:
    case OP_CLOSE_UPVALUE: // (a captured local's end: the closures keep their own copies)
        d.kind = FastOp::kPop;
        d.next = i + 1;
        return d;
    case OP_CALL:
        withIndex(FastOp::kCall);
        if (d.kind == FastOp::kCall && OpAt(items, length, i + 2) == OP_POP) d.flags = kPopAfterSet;
        return d;
    case OP_INVOKE:
    case OP_SUPER_INVOKE:
        // The name operand, then the argument count.
        if (i + 1 < length && IntAt(items, length, i + 2, n)) {
            d.kind = OpAt(items, length, i) == OP_INVOKE ? FastOp::kInvoke : FastOp::kSuperInvoke;
            d.a = n;
            d.b = i + 1;
            d.c = -1;
            d.next = i + 3;
        }
        return d;
    case OP_CLOSURE:
        // The upvalue operands' count is the function's, known when it runs.
        if (i + 1 < length) {
            d.kind = FastOp::kClosure;
            d.next = i + 1;
        }
        return d;
    case OP_GET_UPVALUE:
        if (DecodeUpvalueUpdate(items, length, i, d)) return d;
        withIndex(FastOp::kGetUpvalue);
        // The upvalue as an operator's right operand.
        if (const int64_t after = OpAt(items, length, i + 2);
            d.kind == FastOp::kGetUpvalue && IsFusedOperator(after)) {
            d.kind = FastOp::kOperatorUpvalue;
            d.op = static_cast<uint8_t>(after);
            d.steps = 2;
            d.next = i + 3;
        }
        return d;
    case OP_SET_GLOBAL:
        return withIndex(FastOp::kSetGlobal);
    case OP_SET_UPVALUE:
        withIndex(FastOp::kSetUpvalue);
        // An assignment statement: the pop of the value comes with it.
        if (d.kind == FastOp::kSetUpvalue && OpAt(items, length, i + 2) == OP_POP) {
            d.flags = kPopAfterSet;
            d.steps = 2;
            d.next = i + 3;
        }
        return d;
    case OP_NIL:
        d.kind = FastOp::kNil;
        d.next = i + 1;
        return d;
    case OP_GET_PROPERTY:
    case OP_SET_PROPERTY:
        if (i + 1 < length && items[i + 1].Kind() == VALUE_STRING) {
            d.kind = OpAt(items, length, i) == OP_GET_PROPERTY ? FastOp::kProperty : FastOp::kSetProperty;
            d.b = i + 1;
            d.c = -1;
            d.next = i + 2;
            // An assignment statement: the pop of the value comes with it.
            if (d.kind == FastOp::kSetProperty && OpAt(items, length, i + 2) == OP_POP) {
                d.flags = kPopAfterSet;
                d.steps = 2;
                d.next = i + 3;
            }
        }
        return d;
    case OP_RETURN:
        d.kind = FastOp::kReturn;
        d.next = i + 1;
        return d;
    case OP_SET_LOCAL:
        if (IntAt(items, length, i + 1, n) && OpAt(items, length, i + 2) == OP_POP) {
            d.kind = FastOp::kSetLocalPop;
            d.a = n;
            d.next = i + 3;
        }
        return d;
    default:
        if (IsFusedOperator(OpAt(items, length, i))) {
            d.kind = FastOp::kOperator;
            d.op = static_cast<uint8_t>(OpAt(items, length, i));
            d.next = i + 1;
            // An assignment of the result to a local: set-local then pop come with it.
            if (OpAt(items, length, i + 1) == OP_SET_LOCAL && IntAt(items, length, i + 2, n) &&
                OpAt(items, length, i + 3) == OP_POP) {
                d.kind = FastOp::kOperatorSet;
                d.c = n;
                d.steps = 2;
                d.jump = i + 1;
                d.next = i + 4;
            }
        }
        return d;
    }
}

// The elements of the code whose words are the reals true and false push (operands 1 and 0 of some
// instructions), found at the first look.
class TruthElements {
public:
    TruthElements(const RValue* items, int32_t length) : m_items(items), m_length(length) {}
    // The index of the element holding the real k (1 or 0) as true or false pushes it, or -1.
    int32_t Holding(double k) {
        if (!m_looked) {
            const RValue one = RValue_MakeReal(1.0), zero = RValue_MakeReal(0.0);
            for (int32_t i = 0; i < m_length && (m_one < 0 || m_zero < 0); ++i) {
                if (m_one < 0 && std::memcmp(&m_items[i], &one, sizeof one) == 0) m_one = i;
                if (m_zero < 0 && std::memcmp(&m_items[i], &zero, sizeof zero) == 0) m_zero = i;
            }
            m_looked = true;
        }
        const RValue value = RValue_MakeReal(k), one = RValue_MakeReal(1.0);
        return std::memcmp(&value, &one, sizeof value) == 0 ? m_one : m_zero;
    }

private:
    const RValue* m_items;
    int32_t m_length;
    bool m_looked = false;
    int32_t m_one = -1, m_zero = -1;
};

// The kPlainArguments operands of the native call entry d, whose first `count` arguments are the
// entries from index d.c on, when each of them is a local, a number, or true or false with an
// element of the code that holds its words.
void DescribePlainArguments(TruthElements& truths, const std::vector<DecodedOp>& ops, int32_t count, DecodedOp& d) {
    int32_t operands[kNativeCallArguments] = {};
    int32_t at = d.c;
    int32_t reach = 0;
    for (int32_t n = 0; n < count; ++n) {
        const DecodedOp& e = ops[static_cast<size_t>(at)];
        if (e.kind == FastOp::kGetLocal && e.a >= 0 && e.a < 254) {
            operands[n] = e.a;
            reach = std::max(reach, e.a + 1);
        } else if (e.kind == FastOp::kNumber) {
            operands[n] = -1 - (at + 1);
        } else if (const int32_t held = e.kind == FastOp::kReal && (e.k == 1 || e.k == 0) ? truths.Holding(e.k) : -1;
                   held >= 0) {
            operands[n] = -1 - held;
        } else {
            return;
        }
        at = e.next;
    }
    d.op2 = static_cast<uint8_t>(reach);
    for (int32_t n = 0; n < count; ++n) SetPlainArgument(d, n, operands[n]);
    d.flags |= kPlainArguments;
}

// The set entry d (slot c = slot a (op) slot b or k) takes in its next entry e when that is a branch on
// slot c (a loop's step, then its condition): the kind is the caller's to give.
bool FuseStep(DecodedOp& d, const DecodedOp& e) {
    if ((e.kind != FastOp::kLocalNumberBranch && e.kind != FastOp::kLocalLocalBranch) || e.a != d.c ||
        d.steps + e.steps > 250)
        return false;
    d.op2 = e.op;
    d.b = e.b;
    d.k2 = e.k;
    d.condition = d.next;
    d.stepSteps = d.steps;
    d.steps = static_cast<uint8_t>(d.steps + e.steps);
    d.next = e.next;
    d.jump = e.jump;
    return true;
}

} // namespace

int32_t FollowJumps(const std::vector<DecodedOp>& ops, int32_t i, uint8_t& steps) {
    for (int hops = 0; hops < 4; ++hops) {
        if (i < 0 || static_cast<size_t>(i) >= ops.size() ||
            ops[static_cast<size_t>(i)].kind != FastOp::kJump || steps >= 250)
            return i;
        steps = static_cast<uint8_t>(steps + ops[static_cast<size_t>(i)].steps);
        i = ops[static_cast<size_t>(i)].jump;
    }
    return i;
}

void DecodeCode(const RValue* items, int32_t length, const DecodeContext& context, std::vector<DecodedOp>& out,
                std::vector<ExpressionProgram>& programs) {
    length = std::max(length, 0);
    out.assign(static_cast<size_t>(length) + 1, DecodedOp());
    for (int32_t i = 0; i < length; ++i)
        out[static_cast<size_t>(i)] = DecodeAt(items, length, i);
    // An entry that continues at a jump continues where the jump goes, counting the jump's
    // dispatch: the loops' jumps between condition, body and step cost nothing of their own.
    for (DecodedOp& d : out) {
        switch (d.kind) {
        case FastOp::kLocalLocalSet:
        case FastOp::kLocalNumberSet:
        case FastOp::kSetLocalPop:
        case FastOp::kOperatorSet:
        case FastOp::kNestedNumberSet:
        case FastOp::kSetUpvalue:
        case FastOp::kPop:
            d.next = FollowJumps(out, d.next, d.steps);
            break;
        case FastOp::kLocalLocalBranch:
        case FastOp::kLocalNumberBranch: {
            // One count for both ways: the larger (the clock's count only has to be close).
            uint8_t fall = d.steps, taken = d.steps;
            d.next = FollowJumps(out, d.next, fall);
            d.jump = FollowJumps(out, d.jump, taken);
            d.steps = std::max(fall, taken);
            break;
        }
        default:
            break;
        }
    }
    // A loop's step followed by its condition on the stepped slot (the for loop's increment, then
    // the back jump to the condition): one entry. The condition keeps its own entry for the first
    // turn and for jumps from elsewhere.
    for (DecodedOp& d : out) {
        if (d.kind != FastOp::kLocalNumberSet) continue;
        const DecodedOp& e = out[static_cast<size_t>(d.next)];
        if (!FuseStep(d, e)) continue;
        d.kind = e.kind == FastOp::kLocalNumberBranch ? FastOp::kStepNumberBranch : FastOp::kStepLocalBranch;
    }
    // A loop whose body is one fused statement: the body continues at the step and condition entry,
    // which comes back to the body while the condition holds. The body's entry runs the turns.
    for (size_t i = 0; i < out.size(); ++i) {
        DecodedOp& d = out[i];
        if (d.kind != FastOp::kLocalLocalSet && d.kind != FastOp::kLocalNumberSet) continue;
        const DecodedOp& s = out[static_cast<size_t>(d.next)];
        if ((s.kind != FastOp::kStepLocalBranch && s.kind != FastOp::kStepNumberBranch) ||
            s.next != static_cast<int32_t>(i))
            continue;
        d.kind = d.kind == FastOp::kLocalLocalSet ? FastOp::kLoopLocalSet : FastOp::kLoopNumberSet;
    }
    FuseObjectEntries(items, length, out);
    // A call of a global whose arguments are locals, numbers or an operator on those: one entry.
    // Its last argument may be such a call itself (set(a, i, get(b, j))): the later entries are
    // made first, so the inner call is one when the outer one looks at its arguments.
    TruthElements truths(items, length);
    for (auto it = out.rbegin(); it != out.rend(); ++it) {
        DecodedOp& d = *it;
        if (d.kind != FastOp::kGetGlobal) continue;
        int32_t j = d.next;
        int32_t count = 0;
        int steps = d.steps;
        bool nested = false;
        while (count < kNativeCallArguments && j >= 0 && j < length && !nested) {
            const DecodedOp& e = out[static_cast<size_t>(j)];
            nested = e.kind == FastOp::kNativeCall && (e.flags & (kPopAfterSet | kNestedCall)) == 0;
            if (e.kind != FastOp::kGetLocal && e.kind != FastOp::kNumber && e.kind != FastOp::kReal &&
                e.kind != FastOp::kLocalLocal &&
                e.kind != FastOp::kLocalNumber && !nested)
                break;
            steps += e.steps;
            j = e.next;
            ++count;
        }
        if (j < 0 || j >= length || steps > 250) continue;
        const DecodedOp& call = out[static_cast<size_t>(j)];
        if (call.kind != FastOp::kCall || call.a != count || steps + call.steps > 250) continue;
        d.kind = FastOp::kNativeCall;
        d.b = count;
        d.c = d.next;
        if (nested) {
            d.flags = kNestedCall;
            d.condition = j;
            d.stepSteps = static_cast<uint8_t>(steps);
        }
        d.steps = static_cast<uint8_t>(steps + call.steps);
        d.next = call.next;
        DescribePlainArguments(truths, out, nested ? count - 1 : count, d);
        // A call statement: the pop of its result comes with it.
        const DecodedOp& after = out[static_cast<size_t>(d.next)];
        if (after.kind == FastOp::kPop && d.steps + after.steps <= 250) {
            d.flags |= kPopAfterSet;
            d.steps = static_cast<uint8_t>(d.steps + after.steps);
            d.next = after.next;
        }
    }
    FuseNumberEntries(out);
    MarkNumberLoops(out);
    // A store statement followed by the pop of a block's local (the block's end): the store's entry
    // does the pop too. Made after the loops are marked (a loop with such a pop runs entry by entry)
    // and after the entries that take a set-local in (they keep their own copy of its fields).
    for (DecodedOp& d : out) {
        if ((d.kind != FastOp::kLocalLocalSet && d.kind != FastOp::kLocalNumberSet &&
             d.kind != FastOp::kSetLocalPop) ||
            d.flags != 0)
            continue;
        const DecodedOp& pop = out[static_cast<size_t>(d.next)];
        if (pop.kind != FastOp::kPop || d.steps + pop.steps > 250) continue;
        d.flags = kPopAfterSet;
        d.steps = static_cast<uint8_t>(d.steps + pop.steps);
        d.next = pop.next;
    }
    // A step by a local followed by its condition (j = j + i; then j <= n): one entry, outside the loops
    // of numbers (their bodies and steps keep the entries those loops take).
    std::vector<bool> inLoop(out.size(), false);
    for (size_t i = 0; i < out.size(); ++i) {
        const DecodedOp& d = out[i];
        if ((d.kind == FastOp::kStepLocalBranch || d.kind == FastOp::kStepNumberBranch) && (d.flags & kNumberLoop))
            for (size_t j = i - d.loopBefore; j <= i + d.loopAfter; ++j) inLoop[j] = true;
    }
    for (size_t i = 0; i < out.size(); ++i) {
        DecodedOp& d = out[i];
        if (d.kind != FastOp::kLocalLocalSet || d.flags != 0 || inLoop[i]) continue;
        const DecodedOp& e = out[static_cast<size_t>(d.next)];
        const int32_t by = d.b;
        if (!FuseStep(d, e)) continue;
        d.kind = FastOp::kStepByLocalBranch;
        SetStepOperand(d, by);
        if (e.kind == FastOp::kLocalLocalBranch) d.flags |= kLimitLocal;
    }
    // Loops whose bodies are number statements now that expressions are entries.
    if (FuseExpressionEntries(items, length, context, out, programs)) MarkNumberLoops(out);
    // Runs of pops, but for the pop a call statement's entry reads.
    std::vector<bool> readPop(out.size(), false);
    for (const DecodedOp& d : out)
        if (d.kind == FastOp::kCall && (d.flags & kPopAfterSet) && d.next >= 0 && d.next <= length)
            readPop[static_cast<size_t>(d.next)] = true;
    for (int32_t i = 0; i < length; ++i) {
        DecodedOp& d = out[static_cast<size_t>(i)];
        if (d.kind != FastOp::kPop || readPop[static_cast<size_t>(i)]) continue;
        int32_t count = 1;
        while (count < 200 && OpAt(items, length, static_cast<int64_t>(i) + count) == OP_POP) ++count;
        if (count < 2) continue;
        d.kind = FastOp::kPops;
        d.a = count;
        d.steps = static_cast<uint8_t>(count);
        d.next = FollowJumps(out, i + count, d.steps);
    }
}

DecodedOp* DecodeCache::For(const RefDynamicArrayOfRValue* code) {
    if (!code || !m_enabled) return nullptr;
    const uint32_t collection = GC_GetCollectionCounter();
    std::unique_ptr<Form>& slot = m_forms[code];
    Form* form = slot.get();
    if (form && form->stamp == m_stamp && form->collection == collection) return form->ops.data();
    const int32_t length = std::max(code->length, 0);
    const size_t bytes = static_cast<size_t>(length) * sizeof(RValue);
    const bool same = form && form->items == code->items &&
                      form->words.size() == static_cast<size_t>(length) &&
                      (length == 0 || std::memcmp(form->words.data(), code->items, bytes) == 0);
    if (!same) {
        // A frame may still be running the old form: it stays until the cache trims.
        if (form) m_retired.push_back(std::move(slot));
        slot = std::make_unique<Form>();
        form = slot.get();
        form->items = code->items;
        form->words.resize(static_cast<size_t>(length));
        if (length > 0) std::memcpy(static_cast<void*>(form->words.data()), code->items, bytes);
        DecodeCode(code->items, length, m_context, form->ops, form->programs);
    }
    form->stamp = m_stamp;
    form->collection = collection;
    return form->ops.data();
}

bool DecodeCache::WantsTrim() const {
    return m_forms.size() + m_retired.size() > kTrimAbove;
}

void DecodeCache::Trim(const DecodedOp* const* inUse, int count) {
    if (!WantsTrim()) return;
    auto used = [&](const Form& form) {
        for (int i = 0; i < count; ++i)
            if (inUse[i] && inUse[i] == form.ops.data()) return true;
        return false;
    };
    std::vector<std::unique_ptr<Form>> kept;
    for (auto& [array, form] : m_forms)
        if (form && used(*form)) kept.push_back(std::move(form));
    for (auto& form : m_retired)
        if (form && used(*form)) kept.push_back(std::move(form));
    m_forms.clear();
    m_retired = std::move(kept);
}

} // namespace lang
