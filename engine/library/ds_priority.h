// CDS_Priority: the priority queue behind the priority built-ins, an unordered bag of
// (value, priority) entries searched linearly for the smallest or largest priority.
//
// Entry i is values[i] with priorities[i], for i below count. Both storages grow together to
// count + 16 slots when full (zero-filled). A removal moves the last entry into the hole. Priorities
// are any script values, ordered by the container comparison (ds_compare.h); among equal priorities
// the entry in the lowest slot wins, and a comparison result of -2 (undefined involved) counts as
// less. Stored arrays, structs and methods are kept alive by the collector proxy (type 6), made when
// a stored value or priority first needs one.
//
// Main thread only; no lock.
#pragma once

#include <cstdint>

#include "engine/core/rvalue.h"
#include "engine/library/ds_proxy.h"

class CDS_Priority {
public:
    CDS_Priority() = default;
    // Clear (which also detaches the proxy).
    virtual ~CDS_Priority();

    CDS_Priority(const CDS_Priority&) = delete;
    CDS_Priority& operator=(const CDS_Priority&) = delete;

    // Adds an entry.
    void Add(const RValue* value, const RValue* priority);
    // Gives the first entry whose value equals `value` the new priority; nothing when none does.
    void ChangePriority(const RValue* value, const RValue* priority);
    // Removes the first entry whose value equals `value`; nothing when none does.
    void DeleteValue(const RValue* value);
    // `out` (initialised) becomes the real 0; when there are entries it receives the value of the
    // entry of highest (lowest) priority, which is removed.
    void DeleteMax(RValue* out);
    void DeleteMin(RValue* out);
    // The value of the entry of highest (lowest) priority (the stored slot; copy it), null when empty.
    const RValue* FindMax() const;
    const RValue* FindMin() const;
    // The priority of the first entry whose value equals `value` (stored slot), null when none does.
    const RValue* FindPriority(const RValue* value) const;
    int32_t Size() const { return count; }
    bool Empty() const { return count == 0; }
    // Releases every slot of both storages, frees them (capacities 0) and detaches the proxy.
    void Clear();
    // Makes this priority queue a copy of the source (null: Clear).
    void Assign(const CDS_Priority* source);
    // Queues every slot of both storages for the collector.
    void MarkValues();
    // Text form (ds_text.h): WriteText sets *out to a new text the caller frees with the memory
    // manager; ReadText rebuilds the contents (items in the legacy layout when `legacy` is set).
    void WriteText(char** out) const;
    bool ReadText(const char* text, bool legacy);

    int32_t count = 0;
    int32_t valueCapacity = 0;
    RValue* values = nullptr;
    int32_t priorityCapacity = 0;
    RValue* priorities = nullptr;
    DS_GCProxy* proxy = nullptr;

private:
    // Slot of the entry of highest (max true) or lowest priority; count must be above 0.
    int32_t Best(bool max) const;
    // Slot of the first entry whose value equals `value`, -1 when none.
    int32_t Find(const RValue* value) const;
    void Reserve(int32_t newCapacity);
    void Remove(int32_t slot);
    void DeleteBest(RValue* out, bool max);
};
