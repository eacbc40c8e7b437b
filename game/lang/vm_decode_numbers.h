// The decoded form's entries for number expressions on locals that a statement ends with a store or
// a push (vm_decode.h): a local with the result of an operator on two locals (or a local and a
// number) as its right operand, r + x / r, pushed at once; that result as the right operand of the
// value on top, ... + dy * dy; and an operator on the value on top and a local or a number whose
// result a set-local stores and pops, (...) * 0.5 stored into r, in one entry.
//
// Main thread only. Not for use outside the machine.
#pragma once

#include <cstdint>
#include <vector>

#include "game/lang/opcodes.h"
#include "game/lang/vm_decode.h"

namespace lang {

// A bit of DecodedOp::flags for kLocalInner: the inner operator's right operand is slot c (else k).
inline constexpr uint8_t kInnerLocal = 1;

// The entries a kOperandChain stands for at most.
inline constexpr int32_t kOperandChainLength = 8;

// The operators RealBinary (vm_decode.h) takes.
inline bool IsRealOperator(int64_t op) {
    return (op >= OP_EQUAL && op <= OP_DIVIDE) || op == OP_MODULO;
}

// Fuses the entries of a decoded form once the native calls are fused (their argument entries, and
// a field update's value entry, keep their kinds): a get-local, then kLocalLocal or kLocalNumber,
// then an operator on the two becomes kLocalInner; kLocalLocal or kLocalNumber followed by an
// operator becomes kInnerOperator; kOperatorLocal or kOperatorNumber followed by kSetLocalPop
// becomes kOperandSet, and kLocalInner whose next entry is kOperandSet, kInnerSet; the first of a run
// of kOperatorLocal and kOperatorNumber entries becomes kOperandChain; kOperator followed by
// kOperatorSet becomes kOperatorPair. The entries after the first
// keep their own forms, for jumps that land on them.
void FuseNumberEntries(std::vector<DecodedOp>& out);

} // namespace lang
