/*
 * Rewrites a decoded form in place so that one entry does the work of several number entries that
 * follow each other. Entries whose kind another entry reads are marked first and left out of the
 * main pass and of the operator pairs. The main pass joins locals, numbers, operators and stores,
 * and the pass for whole statements builds on its results, so it has to come later. The entry that
 * starts a sequence is the one rewritten; it reaches the others through next, an index into the
 * same vector.
 */
#include "game/lang/vm_decode_numbers.h"

#include <cstddef>

namespace lang {

void FuseNumberEntries(std::vector<DecodedOp>& out) {
    const int32_t count = static_cast<int32_t>(out.size());
    auto at = [&](int32_t index) -> DecodedOp* {
        return index >= 0 && index < count ? &out[static_cast<size_t>(index)] : nullptr;
    };
    // The entries whose kind another entry reads when it runs: a native call's arguments, a field
    // update's value.
    std::vector<bool> read(out.size(), false);
    // A native call's b arguments start at entry c and are linked by next, so the walk follows
    // next and stops if an index leaves the form. Field updates must already be fused at this
    // point, or their value entries would go unmarked.
    for (const DecodedOp& d : out) {
        if (d.kind == FastOp::kNativeCall) {
            int32_t i = d.c;
            for (int32_t n = 0; n < d.b; ++n) {
                DecodedOp* e = at(i);
                if (!e) break;
                read[static_cast<size_t>(i)] = true;
                i = e->next;
            }
        } else if (d.kind == FastOp::kFieldUpdate && at(d.condition)) {
            read[static_cast<size_t>(d.condition)] = true;
        }
    }
    for (int32_t i = 0; i < count; ++i) {
        DecodedOp& d = out[static_cast<size_t>(i)];
        if (read[static_cast<size_t>(i)]) continue;
        // Ascending order matters: the get-local is met while the pair after it is still
        // kLocalLocal or kLocalNumber. On its own turn that pair can become kInnerOperator, which
        // would no longer match here.
        if (d.kind == FastOp::kGetLocal) {
            const DecodedOp* inner = at(d.next);
            if (!inner || (inner->kind != FastOp::kLocalLocal && inner->kind != FastOp::kLocalNumber)) continue;
            const DecodedOp* op = at(inner->next);
            // The sum is stored as a uint8_t, so anything above 250 stays unfused: 120 + 100 + 40
            // = 260 would wrap to 4.
            if (!op || op->kind != FastOp::kOperator || !IsRealOperator(op->op) ||
                d.steps + inner->steps + op->steps > 250)
                continue;
            d.kind = FastOp::kLocalInner;
            d.op = op->op;
            d.op2 = inner->op;
            d.b = inner->a;
            d.c = inner->b;
            d.k = inner->k;
            d.flags = inner->kind == FastOp::kLocalLocal ? kInnerLocal : 0;
            d.condition = d.next; // the inner operator's own entry
            d.steps = static_cast<uint8_t>(d.steps + inner->steps + op->steps);
            d.next = op->next;
        } else if (d.kind == FastOp::kLocalLocal || d.kind == FastOp::kLocalNumber) {
            const DecodedOp* op = at(d.next);
            if (!op || op->kind != FastOp::kOperator || !IsRealOperator(op->op) || d.steps + op->steps > 250)
                continue;
            // Read from the old kind, so it must be set before the kind changes; op2 likewise
            // takes the old op before op is replaced.
            d.flags = d.kind == FastOp::kLocalLocal ? kInnerLocal : 0;
            d.kind = FastOp::kInnerOperator;
            d.op2 = d.op;
            d.op = op->op;
            d.condition = d.next; // the operator's own entry
            // Keeps the steps without the operator: for a pair of 3 steps and an operator of 1,
            // stepSteps is 3 and steps becomes 4.
            d.stepSteps = d.steps;
            d.steps = static_cast<uint8_t>(d.steps + op->steps);
            d.next = op->next;
        } else if (d.kind == FastOp::kOperatorLocal || d.kind == FastOp::kOperatorNumber) {
            const DecodedOp* set = at(d.next);
            if (!set || set->kind != FastOp::kSetLocalPop || d.steps + set->steps > 250) continue;
            d.flags = d.kind == FastOp::kOperatorLocal ? kInnerLocal : 0;
            d.kind = FastOp::kOperandSet;
            d.c = set->a;
            d.condition = d.next; // the set-local's own entry
            d.steps = static_cast<uint8_t>(d.steps + set->steps);
            d.next = set->next;
        }
    }
    // A statement of both: slot = (slot a (op) (slot b (op2) slot c or k)) (op) a local or a number.
    for (int32_t i = 0; i < count; ++i) {
        DecodedOp& d = out[static_cast<size_t>(i)];
        const DecodedOp* set = d.kind == FastOp::kLocalInner ? at(d.next) : nullptr;
        // Only the kind changes. The entry's next still names the kOperandSet entry, which holds
        // the outer operand and the slot stored to, and its steps do not include that entry's.
        if (set && set->kind == FastOp::kOperandSet && d.steps + set->steps <= 250) d.kind = FastOp::kInnerSet;
    }
    // Runs of operators with a local or a number on the value on top: the first entry of each run.
    auto isOperand = [](const DecodedOp* e) {
        return e && (e->kind == FastOp::kOperatorLocal || e->kind == FastOp::kOperatorNumber);
    };
    // Marks each operand entry that another one leads into, so that a chain starts only at the
    // head of a run. In a run of ten short entries the head covers eight, and the last two stay
    // single.
    std::vector<bool> continues(out.size(), false);
    for (int32_t i = 0; i < count; ++i) {
        const DecodedOp& d = out[static_cast<size_t>(i)];
        if (isOperand(&d) && isOperand(at(d.next))) continues[static_cast<size_t>(d.next)] = true;
    }
    for (int32_t i = 0; i < count; ++i) {
        DecodedOp& d = out[static_cast<size_t>(i)];
        if (!isOperand(&d) || continues[static_cast<size_t>(i)]) continue;
        int32_t length = 1, steps = d.steps;
        for (const DecodedOp* e = at(d.next); isOperand(e) && length < kOperandChainLength &&
                                              steps + e->steps <= 250;
             e = at(e->next)) {
            ++length;
            steps += e->steps;
        }
        if (length < 2) continue;
        d.flags = d.kind == FastOp::kOperatorLocal ? kInnerLocal : 0;
        d.kind = FastOp::kOperandChain;
        // The count includes this entry. Its next and steps remain those of the first operator
        // alone, so the rest of the chain is found by following next.
        d.c = length;
    }
    // An operator whose result is the right operand of an operator stored into a local: sum = sum + x * y.
    for (int32_t i = 0; i < count; ++i) {
        DecodedOp& d = out[static_cast<size_t>(i)];
        if (read[static_cast<size_t>(i)] || d.kind != FastOp::kOperator || !IsRealOperator(d.op)) continue;
        const DecodedOp* set = at(d.next);
        if (!set || set->kind != FastOp::kOperatorSet || !IsRealOperator(set->op) || d.steps + set->steps > 250)
            continue;
        d.kind = FastOp::kOperatorPair;
        d.op2 = set->op;
        d.c = set->c;
        // Unlike in the entries above, condition is where execution goes on after the store, and
        // stepSteps counts both entries; next and steps still describe the first operator alone.
        d.condition = set->next;
        d.stepSteps = static_cast<uint8_t>(d.steps + set->steps);
    }
}

} // namespace lang
