// The decoded form's entries for the code that object programs run most: tests of a value against
// nil that feed a branch, and an instance pushed together with one of its fields (vm_decode.h).
//
// Main thread only. Not for use outside the machine.
#pragma once

#include <vector>

#include "game/lang/vm_decode.h"

namespace lang {

// Fuses the entries DecodeAt made for a code array (before the native calls are fused, so that no
// native call's argument entry changes kind): nil, == or !=, jump-if-false with both pops become
// kNilBranch; a get-local followed by kLocalProperty of the same slot becomes kLocalAndProperty.
// The entries after the first keep their own forms, for jumps that land on them.
void FuseObjectEntries(std::vector<DecodedOp>& out);

} // namespace lang
