// CDS_Queue: the first-in, first-out container of script values behind the queue built-ins (the
// engine's asynchronous callback queue uses queues too).
//
// One storage block of `capacity` slots with a moving head: the queue holds slots head .. tail - 1.
// An enqueue grows a full storage (tail >= capacity) to tail + 16 slots, zero-filled. A dequeue
// advances the head; once the head has passed 16 slots and half the tail, the live values are moved
// down to slot 0 (compaction), so each value moves a bounded number of times.
//
// Slots outside head .. tail - 1 may still hold earlier values (dequeued values, copies left by
// compaction). They hold proper references: Clear releases every slot of the storage and the
// collector marks every slot. Stored arrays, structs and methods are kept alive by the queue's
// collector proxy (type 4), made on the first enqueue that needs one.
//
// Main thread only; no lock.
#pragma once

#include <cstdint>

#include "engine/core/rvalue.h"
#include "engine/library/ds_proxy.h"

class CDS_Queue {
public:
    CDS_Queue() = default;
    // Clear, then frees the storage (the proxy is detached by Clear).
    virtual ~CDS_Queue();

    CDS_Queue(const CDS_Queue&) = delete;
    CDS_Queue& operator=(const CDS_Queue&) = delete;

    // Stores a copy of the value at the tail.
    void Enqueue(const RValue* value);
    // Removes the head value and hands back its slot (copy it before the next enqueue); null when
    // empty. Compaction never overwrites the slot handed back.
    const RValue* Dequeue();
    // The first and the last value, or null when empty.
    const RValue* Head() const;
    const RValue* Tail() const;
    int32_t Size() const { return tail - head; }
    bool Empty() const { return head == tail; }
    // head = tail = 0; releases every slot of the storage (each becomes undefined), keeps the storage
    // and capacity, detaches the proxy.
    void Clear();
    // Makes this queue a copy of the source, every storage slot included (null: Clear).
    void Assign(const CDS_Queue* source);
    // Queues every slot of the storage for the collector.
    void MarkValues();
    // Text form (ds_text.h): WriteText sets *out to a new text the caller frees with the memory
    // manager; ReadText rebuilds the contents (items in the legacy layout when `legacy` is set).
    void WriteText(char** out) const;
    bool ReadText(const char* text, bool legacy);

    int32_t tail = 0;
    int32_t head = 0;
    int32_t capacity = 0;
    RValue* data = nullptr;
    DS_GCProxy* proxy = nullptr;

private:
    void Reserve(int32_t newCapacity);
};
