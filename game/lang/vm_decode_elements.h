// Reading a code array's elements as the decoded form (vm_decode.h) takes them, for the decoder's parts.
//
// Main thread only. Not for use outside the machine.
#pragma once

#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/core/rvalue.h"
#include "game/lang/opcodes.h"
#include "game/lang/vm_decode.h"

namespace lang {

// The opcode of element i when it is a 64-bit integer opcode, else -1.
inline int64_t OpAt(const RValue* items, int32_t length, int64_t i) {
    if (i < 0 || i >= length) return -1;
    const RValue& e = items[i];
    return e.Kind() == VALUE_INT64 && e.i64 >= 0 && e.i64 < kOpCodeCount ? e.i64 : -1;
}

// Element i as a slot, count or distance: an integral real within int32 (the general path's
// conversion gives the same number for it).
inline bool IntAt(const RValue* items, int32_t length, int64_t i, int32_t& out) {
    if (i < 0 || i >= length) return false;
    const RValue& e = items[i];
    if (e.Kind() != VALUE_REAL) return false;
    const double d = e.real;
    if (!(d >= INT32_MIN && d <= INT32_MAX) || d != std::trunc(d)) return false;
    out = static_cast<int32_t>(d);
    return true;
}

inline bool RealAt(const RValue* items, int32_t length, int64_t i, double& out) {
    if (i < 0 || i >= length || items[i].Kind() != VALUE_REAL) return false;
    out = items[i].real;
    return true;
}

// Where control goes from index i when the entry there is a jump, followed through a few jumps
// (a loop of jumps stops following); `steps` grows by the dispatches of the jumps passed.
int32_t FollowJumps(const std::vector<DecodedOp>& ops, int32_t i, uint8_t& steps);

} // namespace lang
