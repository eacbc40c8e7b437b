#include "engine/library/ds_list.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/base/random.h"
#include "engine/core/runtime_error.h"
#include "engine/library/ds_compare.h"
#include "engine/library/ds_map.h"
#include "engine/library/ds_slots.h"
#include "engine/library/ds_tables.h"

CDS_List::CDS_List() = default;

CDS_List::~CDS_List() {
    Clear();
    MemoryManager_Free(items);
    items = nullptr;
    capacity = 0;
    DS_DetachProxy(proxy);
}

void CDS_List::Reserve(int32_t newCapacity) {
    if (newCapacity <= capacity) return;
    DsSlots_Grow(items, capacity, newCapacity, __FILE__, __LINE__);
    capacity = newCapacity;
}

DS_GCProxy* CDS_List::ProxyFor(const RValue* value) {
    if (DsValue_NeedsProxy(value->kind)) DS_EnsureProxy(proxy, kDsKindList, this);
    return proxy;
}

void CDS_List::Add(const RValue* value) {
    const RValue v = *value; // the value may live in this list's storage, which growth moves
    if (count >= capacity) Reserve(count + std::max(16, capacity / 8));
    DS_StoreValue(ProxyFor(&v), &items[count], &v);
    ++count;
}

void CDS_List::Insert(int32_t i, const RValue* value) {
    if (i < 0 || i > count) return;
    const RValue v = *value;
    if (count >= capacity) Reserve(count + 16);
    // The item being inserted may itself sit at or above i; its slot moves up by one.
    std::memmove(static_cast<void*>(&items[i + 1]), &items[i], sizeof(RValue) * static_cast<size_t>(count - i));
    DsSlot_Zero(&items[i]);
    DS_StoreValue(ProxyFor(&v), &items[i], &v);
    ++count;
}

void CDS_List::Delete(int32_t i) {
    if (i < 0 || i >= count) return;
    DS_ReleaseValue(&items[i]);
    std::memmove(static_cast<void*>(&items[i]), &items[i + 1], sizeof(RValue) * static_cast<size_t>(count - i - 1));
    DsSlot_Zero(&items[count - 1]);
    --count;
}

void CDS_List::Replace(int32_t i, const RValue* value) {
    if (i < 0 || i >= count) return;
    DsSlot_Overwrite(ProxyFor(value), &items[i], value);
}

RValue* CDS_List::Set(int32_t i, const RValue* value, RValue* previous) {
    if (i < 0) {
        Error_Runtime("DS_LIST index is negative (%d)\n", i);
        return nullptr;
    }
    // A position whose list (i + 1 items, with the 16 slots of growth beyond them) would pass the int32
    // range is refused: nothing is written.
    if (i > INT32_MAX - 17) return nullptr;
    const RValue v = *value;
    if (i >= count) {
        const int32_t oldCount = count;
        count = i + 1;
        if (count >= capacity) Reserve(count + 16);
        // Storage between the old count and i may hold what Clear left there; make it read as real 0.
        for (int32_t k = oldCount; k < i; ++k) {
            DS_ReleaseValue(&items[k]);
            DsSlot_Zero(&items[k]);
        }
    }
    if (previous) DS_CopyOut(previous, &items[i]);
    DsSlot_Overwrite(ProxyFor(&v), &items[i], &v);
    return previous;
}

RValue* CDS_List::GetItem(int32_t i) const {
    if (i < 0 || i >= count) return nullptr;
    return &items[i];
}

int32_t CDS_List::FindIndex(const RValue* value) const {
    for (int32_t i = 0; i < count; ++i)
        if (DS_Compare(&items[i], value) == 0) return i;
    return -1;
}

void CDS_List::Sort(bool ascending) {
    if (count < 2) return;
    const int32_t direction = ascending ? 1 : -1;
    // A merge sort over positions: it never reads outside the range whatever the comparison answers
    // (NaN and undefined are not ordered consistently), and a comparison that raises leaves the items
    // untouched.
    std::vector<int32_t> order(static_cast<size_t>(count));
    std::vector<int32_t> scratch(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) order[static_cast<size_t>(k)] = k;
    auto before = [&](int32_t a, int32_t b) { return DS_Compare(&items[b], &items[a]) * direction < 0; };
    for (int32_t width = 1; width < count; width *= 2) {
        for (int32_t lo = 0; lo < count; lo += 2 * width) {
            const int32_t mid = std::min(lo + width, count);
            const int32_t hi = std::min(lo + 2 * width, count);
            int32_t a = lo, b = mid, out = lo;
            while (a < mid && b < hi) {
                // Take from the right run only when it is strictly before the left one (stable).
                if (before(order[static_cast<size_t>(a)], order[static_cast<size_t>(b)]))
                    scratch[static_cast<size_t>(out++)] = order[static_cast<size_t>(b++)];
                else
                    scratch[static_cast<size_t>(out++)] = order[static_cast<size_t>(a++)];
            }
            while (a < mid) scratch[static_cast<size_t>(out++)] = order[static_cast<size_t>(a++)];
            while (b < hi) scratch[static_cast<size_t>(out++)] = order[static_cast<size_t>(b++)];
        }
        order.swap(scratch);
    }
    std::vector<RValue> sorted(static_cast<size_t>(count));
    for (int32_t k = 0; k < count; ++k) sorted[static_cast<size_t>(k)] = items[order[static_cast<size_t>(k)]];
    std::memcpy(static_cast<void*>(items), sorted.data(), sizeof(RValue) * static_cast<size_t>(count));
}

void CDS_List::Shuffle() {
    for (int64_t k = 1; k <= 8 * static_cast<int64_t>(count); ++k) {
        const uint32_t a = Random_Int(count);
        const uint32_t b = Random_Int(count);
        std::swap(items[a], items[b]);
    }
}

void CDS_List::Assign(const CDS_List* source) {
    if (!source) {
        Clear();
        return;
    }
    if (source == this) return;
    // Release every former item (not only those the source's slots overwrite), marks dropped.
    for (int32_t k = 0; k < count; ++k) DS_ReleaseValue(&items[k]);
    Reserve(source->capacity);
    if (!proxy && source->proxy) DS_EnsureProxy(proxy, kDsKindList, this);
    GCRootScope root(proxy);
    for (int32_t k = 0; k < source->count; ++k) {
        RValue* slot = &items[k];
        slot->Free();
        RValue_Copy(slot, &source->items[k]);
        slot->kind &= kKindMask; // one owner per nested structure: the copy owns nothing
    }
    // Slots past the items read as the real 0.
    for (int32_t k = source->count; k < capacity; ++k) {
        DS_ReleaseValue(&items[k]);
        DsSlot_Zero(&items[k]);
    }
    count = source->count;
    // The copy takes the source's capacity (the storage block itself never shrinks; growth reuses it).
    capacity = source->capacity;
}

void CDS_List::Clear() {
    DsMutexLock lock;
    const bool wasClearing = clearing;
    clearing = true;
    for (int32_t k = 0; k < count; ++k) {
        RValue* item = &items[k];
        if (item->kind & kDsNestingMarks) DS_DestroyNested(item);
        item->kind &= 0x0000FFFF;
        RValue_FreeToUndefined(item);
    }
    count = 0;
    clearing = wasClearing;
    DS_DetachProxy(proxy);
}

void CDS_List::MarkValues() {
    for (int32_t k = 0; k < count; ++k) GC_QueueValue(&items[k]);
}

void DsList_DestroyIndex(int32_t index) {
    DsMutexLock lock;
    delete g_DsListTable.Take(index);
}
