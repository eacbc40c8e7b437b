/*
 * Rewrites a decoded form in place so that tests against nil, reads of a local's field and updates
 * of such a field take one entry instead of several. The first pass turns simple generic
 * instructions into entries of their own and fuses nil tests and field updates. Two later passes
 * take the kLocalProperty entries and join them to a branch or to an operator. The order is fixed:
 * the first pass must still see kLocalProperty unchanged, and the second needs the nil tests
 * already fused.
 */
#include "game/lang/vm_decode_objects.h"

#include <cstddef>
#include <cstring>

#include "engine/core/ref_string.h"
#include "engine/core/rvalue.h"

#include "game/lang/opcodes.h"
#include "game/lang/vm_decode_numbers.h"

namespace lang {

namespace {

// The elements at indexes i and j are strings of the same text.
bool SameName(const RValue* items, int32_t length, int32_t i, int32_t j) {
    // Indexes outside the elements, values that are not strings and null texts count as different,
    // so the caller then leaves the field update unfused.
    if (i < 0 || j < 0 || i >= length || j >= length) return false;
    const RValue& x = items[i];
    const RValue& y = items[j];
    if (x.Kind() != VALUE_STRING || y.Kind() != VALUE_STRING || !x.str || !y.str || !x.str->text || !y.str->text)
        return false;
    // A shared string object settles it at once; otherwise the lengths are compared first, so the
    // texts are read only when those agree.
    return x.str == y.str || (x.str->length == y.str->length && std::strcmp(x.str->text, y.str->text) == 0);
}

// The kinds accepted as the right operand of a field update: a single entry that pushes a local, a
// number, or the result of an operator on them.
bool IsValueEntry(FastOp kind) {
    return kind == FastOp::kGetLocal || kind == FastOp::kNumber || kind == FastOp::kLocalLocal ||
           kind == FastOp::kLocalNumber;
}

} // namespace

void FuseObjectEntries(const RValue* items, int32_t length, std::vector<DecodedOp>& out) {
    const size_t count = out.size();
    // The entry at index `at` when it lies within the form, else null.
    auto at = [&](int32_t index) -> DecodedOp* {
        return index >= 0 && static_cast<size_t>(index) < count ? &out[static_cast<size_t>(index)] : nullptr;
    };
    for (size_t i = 0; i < count; ++i) {
        DecodedOp& d = out[i];
        // The form can hold more entries than there are elements, so the index is checked against
        // length before items is read.
        if (d.kind == FastOp::kGeneric && i < static_cast<size_t>(length) && items[i].Kind() == VALUE_INT64) {
            // The steps of the tests on fields (true, false, not, and the duplicate of and/or).
            const int64_t op = items[i].i64;
            if (op == OP_TRUE || op == OP_FALSE) {
                d.kind = FastOp::kReal;
                // Booleans become the numbers 1.0 and 0.0, so they share the entry that pushes a
                // constant.
                d.k = op == OP_TRUE ? 1.0 : 0.0;
            } else if (op == OP_NOT || op == OP_DUPLICATE) {
                d.kind = op == OP_NOT ? FastOp::kNot : FastOp::kDuplicate;
            } else {
                continue;
            }
            // These instructions take one element and no operand, so the next one starts right
            // after.
            d.next = static_cast<int32_t>(i) + 1;
        } else if (d.kind == FastOp::kNil) {
            const DecodedOp* test = at(d.next);
            // Matches a nil, an equality test and a jump that pops the result on both ways. If
            // either way kept the result, the fused entry would have to push it, so such a branch
            // is left alone.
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
            // Both entries must read the same slot: the object is pushed for a later store, then
            // its field for the operator.
            if (!property || property->kind != FastOp::kLocalProperty || property->a != d.a ||
                d.steps + property->steps > 250)
                continue;
            d.kind = FastOp::kLocalAndProperty;
            d.b = property->b;
            d.c = -1;
            d.steps = static_cast<uint8_t>(d.steps + property->steps);
            // From here the entry is already a complete kLocalAndProperty, so a failed match below
            // leaves it valid.
            d.next = property->next;
            // obj.f = obj.f (op) value; as a statement.
            const DecodedOp* value = at(d.next);
            const DecodedOp* op = value && IsValueEntry(value->kind) ? at(value->next) : nullptr;
            const DecodedOp* set = op && op->kind == FastOp::kOperator && op->op >= OP_ADD ? at(op->next) : nullptr;
            // The field read and the field written must have the same name, and the store must pop
            // its value. So obj.f = obj.f + 1 becomes an update, while obj.g = obj.f + 1 keeps
            // only the joined push.
            if (!set || set->kind != FastOp::kSetProperty || set->flags != kPopAfterSet ||
                !SameName(items, length, d.b, set->b) || d.steps + value->steps + op->steps + set->steps > 250)
                continue;
            d.kind = FastOp::kFieldUpdate;
            d.op = op->op;
            // The index of the value's entry, saved before next moves past the store.
            // FuseNumberEntries uses it to leave that entry's kind alone.
            d.condition = d.next;
            d.steps = static_cast<uint8_t>(d.steps + value->steps + op->steps + set->steps);
            d.next = set->next;
        }
    }
    // A local's field feeding a branch (if (obj.f), obj.f and ..., while (obj.f != nil)), once the
    // nil tests above are entries.
    for (size_t i = 0; i < count; ++i) {
        DecodedOp& d = out[i];
        if (d.kind != FastOp::kLocalProperty) continue;
        const DecodedOp* branch = at(d.next);
        // The nil entry lies after the field, so a single ascending pass would meet the field
        // before the nil test was fused.
        if (!branch || (branch->kind != FastOp::kJumpIfFalse && branch->kind != FastOp::kNilBranch) ||
            d.steps + branch->steps > 250)
            continue;
        d.kind = FastOp::kFieldBranch;
        // A nil test passes on its comparison and needs no flags, as it leaves no result behind; a
        // plain jump has no comparison and passes on its pop flags instead.
        d.op = branch->kind == FastOp::kNilBranch ? branch->op : 0;
        d.flags = branch->kind == FastOp::kNilBranch ? 0 : branch->flags;
        d.condition = 0;
        d.steps = static_cast<uint8_t>(d.steps + branch->steps);
        d.next = branch->next;
        d.jump = branch->jump;
    }
    // A local's field as the right operand of the value on top (b.x - c.x, 1 + n.v), once the
    // entries above that read a kLocalProperty are made.
    for (size_t i = 0; i < count; ++i) {
        DecodedOp& d = out[i];
        if (d.kind != FastOp::kLocalProperty) continue;
        const DecodedOp* op = at(d.next);
        if (!op || op->kind != FastOp::kOperator || !IsRealOperator(op->op) || d.steps + op->steps > 250)
            continue;
        d.kind = FastOp::kFieldOperator;
        d.op = op->op;
        d.condition = d.next;
        // The steps of the field read alone, kept beside the total so that the two can be told
        // apart: 2 for the field and 1 for the operator give stepSteps 2 and steps 3.
        d.stepSteps = d.steps;
        d.steps = static_cast<uint8_t>(d.steps + op->steps);
        d.next = op->next;
    }
}

} // namespace lang
