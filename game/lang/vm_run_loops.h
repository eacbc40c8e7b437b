// Loops of numbers in the decoded form (vm_decode.h): a loop whose body is made only of entries that
// compute on the frame's locals (kLocalLocalSet, kLocalNumberSet, kNestedNumberSet, the two
// kLocal*Branch entries and jumps, or one kInnerSet entry alone) up to its step and condition entry
// runs its turns here, once every local those entries name is a real within the stack. Such turns
// keep every one of those locals a real (each store writes a real over a real) and leave the stack's
// top where it is, so the kinds and bounds are looked at once, before the first turn, rather than at
// every entry.
//
// The turns do exactly what the entries one after the other do, with the same counts towards the
// clock, and stop where one of them would stop: at an operator the general path has to run (division
// by zero, a comparison with a NaN), when the clock's count runs out, or when control leaves the loop.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/core/rvalue.h"
#include "game/lang/vm_decode.h"

namespace lang {

// ip = next when `holds`, else jump, as a branch: a conditional move would make the next entry's
// address wait for the comparison (and the operators before it), where a predicted branch goes on.
__attribute__((always_inline)) inline void Branch(int32_t& ip, bool holds, const DecodedOp& e) {
    if (holds) {
        ip = e.next;
    } else {
        ip = e.jump;
        __asm__ volatile("");
    }
}

// A bit of DecodedOp::flags for a kStep*Branch entry with kNumberLoop: its loop holds expression entries.
inline constexpr uint8_t kLoopWithExpressions = 128;

// Marks the step and condition entries whose loops can run here (kNumberLoop), with the range their
// entries lie in: every entry reachable from the loop's head (the step's next) without passing the
// step is one of the kinds named above. Called once the decoded form is complete.
void MarkNumberLoops(std::vector<DecodedOp>& ops);

// Where the turns stopped: the index of the entry that runs next (with `general`, the entry whose
// operator has to take the general path, nothing of it done) and the clock's count left.
struct NumberLoopStop {
    int32_t ip;
    int32_t untilClock;
    bool general;
};
// Runs the turns of the loop whose step entry (marked kNumberLoop) at index `stepAt` has just sent
// control back to its head (the step's next), the frame's slot 0 at `base` and the stack's top at
// `top`: the body and step entries in the loop's range run while control stays there and the clock's
// count lasts (any other entry there ends the turns). When a local those entries name is not a real
// within the stack nothing runs (the turns stop at the head) and the step entry loses its mark.
NumberLoopStop RunNumberLoop(DecodedOp* decoded, int32_t stepAt, RValue* stack, int32_t base, int32_t top,
                             int32_t untilClock);

} // namespace lang
