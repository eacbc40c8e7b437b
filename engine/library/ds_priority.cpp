/*
 * Stores entries by appending them and pays for order at lookup: Best scans the priorities, Find
 * scans the values, and the queries and single removals go through one of these two. Remove closes
 * the gap at the slot they return, so slots from count upward stay empty, and Assign relies on
 * that. The proxy has to exist before a value that needs it is written, which is why
 * DS_EnsureProxy comes ahead of the slot writes.
 */
#include "engine/library/ds_priority.h"

#include "engine/core/gc.h"
#include "engine/library/ds_compare.h"
#include "engine/library/ds_slots.h"
#include "engine/library/ds_tables.h"

CDS_Priority::~CDS_Priority() { Clear(); }

void CDS_Priority::Reserve(int32_t newCapacity) {
    DsSlots_Grow(values, valueCapacity, newCapacity, __FILE__, __LINE__);
    // The guards let a capacity only rise, so Assign may ask for less than this queue already has.
    if (newCapacity > valueCapacity) valueCapacity = newCapacity;
    DsSlots_Grow(priorities, priorityCapacity, newCapacity, __FILE__, __LINE__);
    if (newCapacity > priorityCapacity) priorityCapacity = newCapacity;
}

void CDS_Priority::Add(const RValue* value, const RValue* priority) {
    // Either may live in this queue's storage, which growth moves.
    const RValue v = *value;
    // v and p are plain copies that take no reference; DsSlot_Overwrite does the storing.
    const RValue p = *priority;
    // With 16 entries in 16 slots this asks for 32, so growth happens once in 16 adds.
    if (count >= valueCapacity || count >= priorityCapacity) Reserve(count + 16);
    if (DsValue_NeedsProxy(v.kind) || DsValue_NeedsProxy(p.kind)) DS_EnsureProxy(proxy, kDsKindPriority, this);
    DsSlot_Overwrite(proxy, &values[count], &v);
    DsSlot_Overwrite(proxy, &priorities[count], &p);
    ++count;
}

int32_t CDS_Priority::Best(bool max) const {
    int32_t best = 0;
    for (int32_t i = 1; i < count; ++i) {
        const int32_t c = DS_Compare(&priorities[i], &priorities[best]);
        // The strict test keeps the earlier slot on a tie: priorities 5, 2, 5 give slot 0 for max
        // and slot 1 for min. A result of -2 moves best only in the min search.
        if (max ? c > 0 : c < 0) best = i;
    }
    return best;
}

int32_t CDS_Priority::Find(const RValue* value) const {
    // Only 0 is a match, so a -2 result passes the entry over.
    for (int32_t i = 0; i < count; ++i)
        if (DS_Compare(&values[i], value) == 0) return i;
    return -1;
}

void CDS_Priority::Remove(int32_t slot) {
    // slot must be below count. Removing slot 1 of 4 releases it, moves entry 3 into it and leaves
    // count at 3; this changes the slot order, and so which of several equal entries is found
    // first later.
    RValue_FreeToUndefined(&values[slot]);
    RValue_FreeToUndefined(&priorities[slot]);
    const int32_t last = count - 1;
    if (slot != last) {
        // The last entry moves into the hole with its references; its old slots then hold nothing.
        values[slot] = values[last];
        priorities[slot] = priorities[last];
    }
    // Zeroed without a release, because the references now belong to the filled hole or were
    // released above.
    DsSlot_Zero(&values[last]);
    DsSlot_Zero(&priorities[last]);
    --count;
}

void CDS_Priority::ChangePriority(const RValue* value, const RValue* priority) {
    const int32_t i = Find(value);
    if (i < 0) return;
    if (DsValue_NeedsProxy(value->kind) || DsValue_NeedsProxy(priority->kind))
        DS_EnsureProxy(proxy, kDsKindPriority, this);
    DsSlot_Overwrite(proxy, &priorities[i], priority);
}

void CDS_Priority::DeleteValue(const RValue* value) {
    const int32_t i = Find(value);
    if (i >= 0) Remove(i);
}

void CDS_Priority::DeleteBest(RValue* out, bool max) {
    RValue_SetReal(out, 0.0);
    if (count == 0) return;
    const int32_t best = Best(max);
    // Takes its own reference before Remove releases the slot; the plain assignment then hands
    // that reference to out.
    RValue copy;
    RValue_Copy(&copy, &values[best]);
    out->Free();
    *out = copy;
    Remove(best);
}

void CDS_Priority::DeleteMax(RValue* out) { DeleteBest(out, true); }

void CDS_Priority::DeleteMin(RValue* out) { DeleteBest(out, false); }

// The pointer is good only until the queue next changes, as growth moves the storage and removal
// refills slots.
const RValue* CDS_Priority::FindMax() const { return count == 0 ? nullptr : &values[Best(true)]; }

const RValue* CDS_Priority::FindMin() const { return count == 0 ? nullptr : &values[Best(false)]; }

const RValue* CDS_Priority::FindPriority(const RValue* value) const {
    const int32_t i = Find(value);
    return i < 0 ? nullptr : &priorities[i];
}

void CDS_Priority::Clear() {
    count = 0;
    // Runs to the capacity, not to count, which is already 0.
    for (int32_t i = 0; i < valueCapacity; ++i) RValue_FreeToUndefined(&values[i]);
    MemoryManager_Free(values);
    values = nullptr;
    valueCapacity = 0;
    for (int32_t i = 0; i < priorityCapacity; ++i) RValue_FreeToUndefined(&priorities[i]);
    MemoryManager_Free(priorities);
    priorities = nullptr;
    priorityCapacity = 0;
    DS_DetachProxy(proxy);
}

void CDS_Priority::Assign(const CDS_Priority* source) {
    if (!source) {
        Clear();
        return;
    }
    if (source == this) return;
    if (!proxy && source->proxy) DS_EnsureProxy(proxy, kDsKindPriority, this);
    // The larger capacity is used for both arrays, so each has room for source->count entries.
    Reserve(source->valueCapacity > source->priorityCapacity ? source->valueCapacity : source->priorityCapacity);
    // Slots above the count hold nothing (removals clear them), so copying the entries is the whole copy.
    DsSlots_CopyFrom(proxy, values, valueCapacity, source->values, source->count);
    DsSlots_CopyFrom(proxy, priorities, priorityCapacity, source->priorities, source->count);
    count = source->count;
}

void CDS_Priority::MarkValues() {
    for (int32_t i = 0; i < valueCapacity; ++i) GC_QueueValue(&values[i]);
    for (int32_t i = 0; i < priorityCapacity; ++i) GC_QueueValue(&priorities[i]);
}
