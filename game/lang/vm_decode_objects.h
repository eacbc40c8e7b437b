// The decoded form's entries for the code that object programs run most: tests of a value against
// nil that feed a branch, an instance pushed together with one of its fields, a field updated in
// place, and a field as the right operand of an operator (vm_decode.h).
//
// Main thread only. Not for use outside the machine.
#pragma once

#include <cstdint>
#include <vector>

#include "game/lang/vm_decode.h"

namespace lang {

// Fuses the entries DecodeAt made for a code array (before the native calls are fused, so that no
// native call's argument entry changes kind): nil, == or !=, jump-if-false with both pops become
// kNilBranch; a get-local followed by kLocalProperty of the same slot becomes kLocalAndProperty,
// and kFieldUpdate when an operator on that field and one plain value entry is stored back into
// the same field (obj.f = obj.f - x * y;). The entries after the first keep their own forms, for
// jumps that land on them. True, false, not and duplicate get entries of their own (kReal, kNot,
// kDuplicate), and kLocalProperty followed by a jump-if-false or kNilBranch becomes kFieldBranch, and
// followed by an operator on the reals, kFieldOperator.
// `items` and `length`: the code array the entries were decoded from.
void FuseObjectEntries(const RValue* items, int32_t length, std::vector<DecodedOp>& out);

} // namespace lang
