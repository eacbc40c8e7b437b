#include "engine/library/ds_stack.h"

#include "engine/core/gc.h"
#include "engine/library/ds_slots.h"
#include "engine/library/ds_tables.h"

CDS_Stack::~CDS_Stack() { Clear(); }

void CDS_Stack::Reserve(int32_t newCapacity) {
    DsSlots_Grow(data, capacity, newCapacity, __FILE__, __LINE__);
    if (newCapacity > capacity) capacity = newCapacity;
}

void CDS_Stack::Push(const RValue* value) {
    const RValue v = *value; // the value may live in this stack's storage, which growth moves
    if (count >= capacity) Reserve(count + 16);
    if (DsValue_NeedsProxy(v.kind)) DS_EnsureProxy(proxy, kDsKindStack, this);
    DsSlot_Overwrite(proxy, &data[count], &v);
    ++count;
}

bool CDS_Stack::Pop(RValue* out) {
    if (count == 0) return false;
    --count;
    const RValue popped = data[count]; // its references move to out
    DsSlot_Zero(&data[count]);
    out->Free();
    *out = popped;
    return true;
}

const RValue* CDS_Stack::Top() const { return count == 0 ? nullptr : &data[count - 1]; }

void CDS_Stack::Clear() {
    for (int32_t i = 0; i < count; ++i) RValue_FreeToUndefined(&data[i]);
    MemoryManager_Free(data);
    data = nullptr;
    count = 0;
    capacity = 0;
    DS_DetachProxy(proxy);
}

void CDS_Stack::Assign(const CDS_Stack* source) {
    if (!source) {
        Clear();
        return;
    }
    if (source == this) return;
    Reserve(source->capacity);
    if (!proxy && source->proxy) DS_EnsureProxy(proxy, kDsKindStack, this);
    // Slots above the count hold nothing (pop releases them), so copying the values is the whole copy.
    DsSlots_CopyFrom(proxy, data, capacity, source->data, source->count);
    count = source->count;
}

void CDS_Stack::MarkValues() {
    for (int32_t i = 0; i < count; ++i) GC_QueueValue(&data[i]);
}
