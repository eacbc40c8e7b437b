// The arguments of a decoded native call (FastOp::kNativeCall) held in its own entry: when each
// argument the entry gathers itself (all of them, or all but the nested call's result) is a local,
// a number, or true or false, the entry carries kPlainArguments and one operand per argument, so that
// the call takes its arguments without visiting their entries. An operand is the local's slot (0 or
// more) or, for a number, -1 - the index of the number element in the code array (whose words the
// push would copy); for true and false, -1 - the index of an element whose words are those of the
// real they push (an operand 1 or 0 of some instruction; without one the entry has no
// kPlainArguments). The first operand lives in DecodedOp::jump, the others in the bytes of
// DecodedOp::k2, which a native call entry does not otherwise use. DecodedOp::op2 holds 1 + the
// highest slot among the operands (0: only numbers), so that one look at the stack's top covers
// every local the call reads; a call reading a slot past 253 is not given kPlainArguments.
#pragma once

#include <cstdint>
#include <cstring>

#include "game/lang/vm_decode.h"

namespace lang {

// A bit of DecodedOp::flags for kNativeCall: the operands below describe its gathered arguments.
inline constexpr uint8_t kPlainArguments = 32;

__attribute__((always_inline)) inline int32_t PlainArgument(const DecodedOp& d, int32_t n) {
    if (n == 0) return d.jump;
    int32_t operand;
    std::memcpy(&operand, reinterpret_cast<const char*>(&d.k2) + sizeof(int32_t) * static_cast<size_t>(n - 1),
                sizeof operand);
    return operand;
}

inline void SetPlainArgument(DecodedOp& d, int32_t n, int32_t operand) {
    if (n == 0) {
        d.jump = operand;
        return;
    }
    std::memcpy(reinterpret_cast<char*>(&d.k2) + sizeof(int32_t) * static_cast<size_t>(n - 1), &operand,
                sizeof operand);
}

// The slots the kPlainArguments entry d reads lie within the frame whose slot 0 is at `base`.
__attribute__((always_inline)) inline bool PlainArgumentsWithin(const DecodedOp& d, int32_t base, int32_t top) {
    return base + static_cast<int32_t>(d.op2) <= top;
}

// Argument n of the kPlainArguments entry d where it is (the slot or the number element), its
// slots within the frame whose slot 0 is at `slots` (PlainArgumentsWithin).
__attribute__((always_inline)) inline const RValue* PlainArgumentAt(const DecodedOp& d, int32_t n, const RValue* code,
                                                                    const RValue* slots) {
    const int32_t operand = PlainArgument(d, n);
    return operand < 0 ? &code[-1 - operand] : &slots[operand];
}

static_assert(sizeof(DecodedOp::k2) >= sizeof(int32_t) * (kNativeCallArguments - 1),
              "the operands after the first fit in k2");

} // namespace lang
