// The decoded form's expression entries (vm_decode.h): the instructions of an expression on locals,
// numbers, true and false (vm_expression_program.h) become one entry with what the statement does with
// its value: pushed (kExpression), stored into a local and popped (kExpressionSet), or tested by the
// jump-if-false after it (kExpressionBranch). A branch goes on where the jumps and tests its value
// meets would take it (the tests of `and`, `or` and of the statement around them) and makes the value
// only on a way where the code does not pop it.
//
// When its program cannot run, an entry pushes its first operand (the first instruction alone) and
// the entries of the instructions after it go on.
//
// Main thread only. Not for use outside the machine.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "game/lang/vm_decode.h"
#include "game/lang/vm_expression_program.h"

namespace lang {

// DecodedOp::op2 of the expression entries: what the first instruction pushes (slot a; the number
// after it; true; false; global a). DecodedOp::b: the index after that instruction.
inline constexpr uint8_t kFirstLocal = 0;
inline constexpr uint8_t kFirstNumber = 1;
inline constexpr uint8_t kFirstTrue = 2;
inline constexpr uint8_t kFirstFalse = 3;
inline constexpr uint8_t kFirstGlobal = 4; // global a (an array get's callee)
// Bits of DecodedOp::flags for kExpressionBranch: the value is pushed on that way (the code does not
// pop it there). kExpressionSet may carry kPopAfterSet (the pop of a block's local after the store).
inline constexpr uint8_t kPushWhenTrue = 1;
inline constexpr uint8_t kPushWhenFalse = 2;

// Makes the expression entries of a complete decoded form `out` (of `length` elements and the entry
// after them), their programs in `programs`: an entry becomes one where the expression starting there
// (calling as the array get only the globals the context says hold it now),
// with its store or test, stands for more dispatches than the entry does, unless another entry reads
// it, it is a loop's step or single-statement body, or it lies in a loop of numbers (vm_run_loops.h).
// A kExpressionBranch entry's steps count the way to next, its stepSteps the way to jump.
// True when it made any.
bool FuseExpressionEntries(const RValue* items, int32_t length, const DecodeContext& context,
                           std::vector<DecodedOp>& out, std::vector<ExpressionProgram>& programs);

// The program of an expression entry (kept in the entry's k2).
__attribute__((always_inline)) inline ExpressionProgram& ProgramOf(const DecodedOp& d) {
    ExpressionProgram* p;
    std::memcpy(&p, &d.k2, sizeof p);
    return *p;
}
inline void SetProgram(DecodedOp& d, ExpressionProgram* p) {
    std::memcpy(&d.k2, &p, sizeof p);
}
static_assert(sizeof(DecodedOp::k2) >= sizeof(ExpressionProgram*), "a program's address fits in k2");
static_assert(sizeof(ExpressionProgram::replaced) == sizeof(DecodedOp), "a program keeps the entry it replaced");

// A program that has failed more than sixteen times, and more than once for every eight runs that gave
// a value: its entry is then the one it replaced again (the operands it meets are not those it takes).
__attribute__((always_inline)) inline bool GivesUp(ExpressionProgram& p) {
    return ++p.failures > 16 && p.failures > p.runs / 8;
}
inline void TakeBack(DecodedOp& d, const ExpressionProgram& p) {
    std::memcpy(static_cast<void*>(&d), p.replaced, sizeof d);
}

} // namespace lang
