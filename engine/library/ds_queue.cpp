/*
 * Runs a first-in, first-out queue over one slot block: enqueues write at the tail, dequeues
 * advance the head, and compaction shifts the live values back to slot 0. Dequeued slots keep
 * their contents, so clearing, copying and marking walk the whole capacity, not just head to tail.
 */
#include "engine/library/ds_queue.h"

#include "engine/core/gc.h"
#include "engine/library/ds_slots.h"
#include "engine/library/ds_tables.h"

CDS_Queue::~CDS_Queue() {
    Clear();
    MemoryManager_Free(data);
    data = nullptr;
    capacity = 0;
}

void CDS_Queue::Reserve(int32_t newCapacity) {
    DsSlots_Grow(data, capacity, newCapacity, __FILE__, __LINE__);
    if (newCapacity > capacity) capacity = newCapacity;
}

void CDS_Queue::Enqueue(const RValue* value) {
    const RValue v = *value; // the value may live in this queue's storage, which growth moves
    if (tail >= capacity) Reserve(tail + 16);
    if (DsValue_NeedsProxy(v.kind)) DS_EnsureProxy(proxy, kDsKindQueue, this);
    DsSlot_Overwrite(proxy, &data[tail], &v);
    ++tail;
}

const RValue* CDS_Queue::Dequeue() {
    if (head == tail) return nullptr;
    const int32_t result = head;
    ++head;
    // With tail 35, removing slot 17 makes head 18, above 35 / 2 = 17: slots 18 to 34 move to 0 to
    // 16, slot 17 stays intact for the caller, and tail becomes 17.
    if (head > 16 && head > tail / 2) {
        // Move the live values down to slot 0. Every slot written lies below `result`: head > tail / 2
        // makes tail - head smaller than head.
        for (int32_t i = 0; i < tail - head; ++i) DsSlot_Overwrite(proxy, &data[i], &data[head + i]);
        tail -= head;
        head = 0;
    }
    return &data[result];
}

const RValue* CDS_Queue::Head() const { return head == tail ? nullptr : &data[head]; }

const RValue* CDS_Queue::Tail() const { return head == tail ? nullptr : &data[tail - 1]; }

void CDS_Queue::Clear() {
    head = 0;
    tail = 0;
    for (int32_t i = 0; i < capacity; ++i) RValue_FreeToUndefined(&data[i]);
    DS_DetachProxy(proxy);
}

void CDS_Queue::Assign(const CDS_Queue* source) {
    if (!source) {
        Clear();
        return;
    }
    if (source == this) return;
    Reserve(source->capacity);
    // Must precede the copy: even the source's dequeued slots may hold arrays or objects, which
    // need a holder to be reported against.
    if (!proxy && source->proxy) DS_EnsureProxy(proxy, kDsKindQueue, this);
    DsSlots_CopyFrom(proxy, data, capacity, source->data, source->capacity);
    head = source->head;
    tail = source->tail;
}

void CDS_Queue::MarkValues() {
    for (int32_t i = 0; i < capacity; ++i) GC_QueueValue(&data[i]);
}
