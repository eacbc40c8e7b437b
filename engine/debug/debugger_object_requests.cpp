/*
 * Answers the two requests that look at script objects by id. Both let Debug_WriteEntries drive
 * the loop, read one entry's fields, and give DebugAnswer::Entry a full form and a short form for
 * when the answer has no room. An id that resolves to nothing is a normal case with its own
 * answer, and does not end the list.
 */
#include "engine/debug/debugger_object_requests.h"

#include "engine/core/object_base.h"
#include "engine/core/script_array.h"
#include "engine/debug/debug_object_ids.h"
#include "engine/debug/debug_script_views.h"
#include "engine/debug/debug_views.h"
#include "engine/debug/debugger_requests.h"

namespace {

// The count goes out on both sides of a zero word, then the values. With n 0 the values are not
// touched, so null may be passed for them.
void WriteSlots(DebugAnswer& out, const RValue* values, int32_t n) {
    out.U32(static_cast<uint32_t>(n));
    out.U32(0);
    out.U32(static_cast<uint32_t>(n));
    for (int32_t k = 0; k < n; ++k) DebugBuffer_WriteValue(out, values[k]);
}

} // namespace

void DebugRequest_Objects(DebugRequest& in, DebugAnswer& out) {
    Debug_WriteEntries(in, out, [&] {
        const uint64_t id = in.U64();
        // Checked before anything is written, so an entry cut short leaves no bytes behind and is
        // not counted.
        if (in.Short()) return false;
        out.Entry(
            [&] {
                // Both forms begin with the id, so the reader can match an answer to what it asked
                // for.
                out.U64(id);
                PLObjectBase* object = DebugLink_ResolveObjectId(id);
                out.U32(object ? 1 : 0);
                if (object) Debug_WriteObjectChain(out, object, true);
            },
            [&] {
                out.U64(id);
                out.U32(0);
            });
        return true;
    });
}

void DebugRequest_ObjectSlots(DebugRequest& in, DebugAnswer& out) {
    Debug_WriteEntries(in, out, [&] {
        const uint64_t id = in.U64();
        // Unused but still read: without this the next entry's id would be taken from four bytes
        // too early.
        in.S32();
        if (in.Short()) return false;
        out.Entry(
            [&] {
                out.U64(id);
                PLObjectBase* object = DebugLink_ResolveObjectId(id);
                // Arrays are told apart first because their contents are in items and length, not
                // in object slots.
                if (object && object->objectType == OBJECT_TYPE_ARRAY) {
                    auto* array = static_cast<RefDynamicArrayOfRValue*>(object);
                    WriteSlots(out, array->items, array->items ? array->length : 0);
                } else if (const RValue* slots = object ? object->Slots() : nullptr) {
                    WriteSlots(out, slots, object->slotCount);
                } else {
                    WriteSlots(out, nullptr, 0);
                }
            },
            [&] {
                out.U64(id);
                WriteSlots(out, nullptr, 0);
            });
        return true;
    });
}
