#include "game/lang/vm_decode_objects.h"

#include <cstddef>

#include "game/lang/opcodes.h"

namespace lang {

void FuseObjectEntries(std::vector<DecodedOp>& out) {
    const size_t count = out.size();
    // The entry at index `at` when it lies within the form, else null.
    auto at = [&](int32_t index) -> DecodedOp* {
        return index >= 0 && static_cast<size_t>(index) < count ? &out[static_cast<size_t>(index)] : nullptr;
    };
    for (size_t i = 0; i < count; ++i) {
        DecodedOp& d = out[i];
        if (d.kind == FastOp::kNil) {
            const DecodedOp* test = at(d.next);
            if (!test || test->kind != FastOp::kOperator || (test->op != OP_EQUAL && test->op != OP_NOT_EQUAL))
                continue;
            const DecodedOp* branch = at(test->next);
            if (!branch || branch->kind != FastOp::kJumpIfFalse ||
                branch->flags != (kPopOnFallThrough | kPopOnJump) || d.steps + test->steps + branch->steps > 250)
                continue;
            d.kind = FastOp::kNilBranch;
            d.op = test->op;
            d.steps = static_cast<uint8_t>(d.steps + test->steps + branch->steps);
            d.next = branch->next;
            d.jump = branch->jump;
        } else if (d.kind == FastOp::kGetLocal) {
            const DecodedOp* property = at(d.next);
            if (!property || property->kind != FastOp::kLocalProperty || property->a != d.a ||
                d.steps + property->steps > 250)
                continue;
            d.kind = FastOp::kLocalAndProperty;
            d.b = property->b;
            d.c = -1;
            d.steps = static_cast<uint8_t>(d.steps + property->steps);
            d.next = property->next;
        }
    }
}

} // namespace lang
