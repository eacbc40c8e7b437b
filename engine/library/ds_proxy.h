// The data-structure collector proxy, the container store rule, nesting marks and visit stamps.
//
// Containers are engine objects, not collectable ones, yet they hold arrays, structs and methods that
// the collector must see. A container that stores such a value gets a DS_GCProxy: a collectable object
// (object type 7) that the global object container keeps alive, that queues the container's values
// when the collector marks it, and that is the holder every stored reference is reported against (the
// write barrier). A container holds at most one proxy and never frees it: it detaches it when it is
// emptied or destroyed (the proxy then marks nothing and the collector frees it when unreachable), and
// a later store that needs one makes a new proxy.
//
// Nesting marks: bit 30 (nested list) or bit 31 (nested map) of a list item's or map value's kind word
// makes the holder own the structure whose index is the value's number; clearing or destroying the
// holder destroys it. Keys never carry marks. Marks travel with items when they move or are copied.
#pragma once

#include <cstdint>

#include "engine/core/gc.h"
#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"

inline constexpr uint32_t kDsNestedListMark = 1u << 30;
inline constexpr uint32_t kDsNestedMapMark = 1u << 31;
inline constexpr uint32_t kDsNestingMarks = kDsNestedListMark | kDsNestedMapMark;

// Visit stamps, shared with value-to-text conversion and JSON encoding, which advance them too.
extern uint32_t DsVisitCounter;   // 0 at start
extern uint32_t DsListVisitStamp; // 1 at start
extern uint32_t DsMapVisitStamp;  // 1 at start

// True for the kinds the collector must see through a proxy: array, object and accessor (the low 24
// bits of the kind word are tested).
inline bool DsValue_NeedsProxy(uint32_t kind) {
    const uint32_t k = kind & kKindMask;
    return k == VALUE_ARRAY || k == VALUE_OBJECT || k == VALUE_ACCESSOR;
}

class DS_GCProxy : public PLObjectBase {
public:
    // Queues the values of the attached container for marking.
    using MarkValuesFn = void (*)(void* container);

    // Registers the proxy with the collector (object type 7, no property slots) and adds it to the
    // global object container, which keeps it alive.
    DS_GCProxy(int32_t dsType, void* container, MarkValuesFn markValues);
    ~DS_GCProxy() override;

    // Base marking, then (when newly marked and attached) every value the container holds.
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    // Free the proxy's slot values, then delete the proxy. The container is never touched.
    void Free(bool keepMap) override;
    void FreeOnThread(bool keepMap, void* deferList) override;

    // Detaches from the container: type -1, out of the global object container; marks nothing after.
    void Detach();

    int32_t dsType;           // 1 map ... 6 priority, -1 detached
    void* container;          // the attached container (null when detached)
    MarkValuesFn markValues;  // the container's own marking (engine-side, not part of the record's form)
};

// Makes the container's proxy when it has none. T must have `void MarkValues()`.
template <typename T>
inline DS_GCProxy* DS_EnsureProxy(DS_GCProxy*& proxy, int32_t dsType, T* container) {
    if (!proxy)
        proxy = new DS_GCProxy(dsType, container, [](void* c) { static_cast<T*>(c)->MarkValues(); });
    return proxy;
}

// Detaches and forgets the container's proxy (nothing when it has none).
void DS_DetachProxy(DS_GCProxy*& proxy);

// Copies a value into a raw slot the way RValue_Copy does (kind word with its marks, flags, references
// taken), reporting stored arrays and objects to the write barrier with the proxy as holder. The proxy
// (may be null when the value needs none) is held on the collector's root stack for the copy.
inline void DS_StoreValue(DS_GCProxy* proxy, RValue* slot, const RValue* value) {
    if (proxy) {
        GCRootScope root(proxy);
        RValue_Copy(slot, value);
    } else {
        RValue_Copy(slot, value);
    }
}

// Releases a held value and leaves the slot undefined (marks removed).
inline void DS_ReleaseValue(RValue* slot) {
    slot->kind &= kKindMask;
    RValue_FreeToUndefined(slot);
}

// Copies a held value out to a caller's initialised value (its former contents released): references
// taken, nesting marks dropped, so that ownership of a nested structure stays with the container.
inline void DS_CopyOut(RValue* out, const RValue* held) {
    RValue fresh;
    RValue_Copy(&fresh, held);
    fresh.kind &= kKindMask;
    out->Free();
    // Field by field: fresh was just written in pieces, and a whole-value load of it would wait for
    // those stores to reach the cache.
    out->i64 = fresh.i64;
    out->flags = fresh.flags;
    out->kind = fresh.kind;
}
