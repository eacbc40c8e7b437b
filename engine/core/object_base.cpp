#include "engine/core/object_base.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/base/robin_hood_map.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/gc.h"
#include "engine/core/gc_thread.h"
#include "engine/core/object_prefetch.h"
#include "engine/core/script_array.h"
#include "engine/core/weak_ref.h"

// ---------------------------------------------------------------------------------------------------
// Property map

IntHashMap* IntHashMap::Create(int32_t capacity) { return robin_hood::Create<IntHashMap>(capacity); }

void IntHashMap::Destroy(IntHashMap* map) { robin_hood::Destroy(map); }

void IntHashMap::Insert(int32_t key, RValue* cell) {
    robin_hood::Insert(*this, Entry{cell, key, Hash(key)}, [key](const Entry& e) { return e.key == key; },
                       +[](IntHashMap& map) { return robin_hood::Rehash(map, map.capacity * 2); });
}

void IntHashMap::Grow() { robin_hood::Rehash(*this, capacity * 2); }

void IntHashMap::RemoveAt(int32_t index) { robin_hood::RemoveAt(*this, index); }

IntHashMap::Entry* IntHashMap::Next(int32_t* cursor, int32_t* key) {
    Entry* e = robin_hood::Next(*this, cursor);
    if (e) *key = e->key;
    return e;
}

bool IntHashMap::TakeNext(int32_t* cursor, int32_t* key, RValue** cell) {
    while (*cursor < capacity) {
        Entry& e = entries[(*cursor)++];
        if (e.hash == 0) continue;
        *key = e.key;
        *cell = e.value;
        e = Entry{nullptr, 0, 0};
        --count;
        return true;
    }
    return false;
}

void IntHashMap::Clear() { robin_hood::Clear(*this); }

bool NewSlotLayout::Make(const int32_t* ids, int32_t count) {
    m_count = -1;
    if (count < 0 || count > kMaxIds || count > robin_hood::GrowthThreshold(IntHashMap::kInitialCapacity) + 1)
        return false;
    for (int32_t i = 0; i < count; ++i)
        if (std::find(ids, ids + i, ids[i]) != ids + i) return false;
    // The inserts themselves, into a map of the initial capacity on the stack, each id's cell pointer
    // standing in as a marker of where it went.
    IntHashMap::Entry entries[IntHashMap::kInitialCapacity] = {};
    IntHashMap map{};
    map.capacity = IntHashMap::kInitialCapacity;
    map.mask = map.capacity - 1;
    map.threshold = robin_hood::GrowthThreshold(map.capacity);
    map.entries = entries;
    RValue markers[kMaxIds];
    for (int32_t i = 0; i < count; ++i) map.Insert(ids[i], &markers[i]);
    for (int32_t e = 0; e < IntHashMap::kInitialCapacity; ++e) {
        if (entries[e].hash == 0) continue;
        m_entryOf[entries[e].value - markers] = static_cast<int8_t>(e);
        entries[e].value = nullptr;
    }
    std::copy(entries, entries + IntHashMap::kInitialCapacity, m_entries);
    std::copy(ids, ids + count, m_ids);
    m_inlineKeys = std::all_of(ids, ids + count, [](int32_t id) {
        return static_cast<uint32_t>(id) - PLObjectBase::kInlineKeyBase <= PLObjectBase::kMostInlineKey;
    });
    m_count = count;
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Value cells

namespace {

using ValueCellPool = CBucket<16, 1024 * 1024, false>;

// The pool lives for the whole process: objects may still return cells while statics are destroyed.
union PoolHolder {
    ValueCellPool pool;
    constexpr PoolHolder() : pool() {}
    ~PoolHolder() {}
};
constinit PoolHolder g_cellPool;
[[maybe_unused]] const bool s_cellPoolKnown = (MemoryManager_SetCellPool(&g_cellPool.pool), true);

} // namespace

RValue* ValueCell_Alloc() { return static_cast<RValue*>(g_cellPool.pool.AllocCell(false)); }

void ValueCell_Free(RValue* cell) {
    if (cell) g_cellPool.pool.FreeCell(cell);
}

namespace {

// A handful in any order costs nothing worth a radix sort.
constexpr size_t kRadixSortFrom = 64;
// Addresses are 16-byte aligned at least: the low bits carry no order.
constexpr unsigned kAlignmentBits = 4;
// Digits of up to 12 bits: their counters (32 KiB) stay in the first-level cache.
constexpr unsigned kMostDigitBits = 12;
// The digit of the partition by the top bits.
constexpr unsigned kPartitionBits = 11;

// LSD radix sort of keys (into scratch and back) whose offsets from low, above the alignment bits,
// fit in `bits` bits: as few passes as digits of kMostDigitBits need, with the bits shared evenly.
void RadixSortSpan(uintptr_t* keys, uintptr_t* scratch, size_t count, uintptr_t low, unsigned bits) {
    const unsigned passes = (bits + kMostDigitBits - 1) / kMostDigitBits;
    const unsigned digitBits = (bits + passes - 1) / passes;
    const size_t buckets = size_t(1) << digitBits;
    std::vector<size_t> offsets(buckets);
    uintptr_t* from = keys;
    uintptr_t* to = scratch;
    for (unsigned pass = 0, shift = kAlignmentBits; pass < passes; ++pass, shift += digitBits) {
        std::fill(offsets.begin(), offsets.end(), 0);
        for (size_t i = 0; i < count; ++i) ++offsets[((from[i] - low) >> shift) & (buckets - 1)];
        size_t total = 0;
        for (size_t& o : offsets) {
            const size_t n = o;
            o = total;
            total += n;
        }
        for (size_t i = 0; i < count; ++i) to[offsets[((from[i] - low) >> shift) & (buckets - 1)]++] = from[i];
        std::swap(from, to);
    }
    if (from != keys) std::copy(from, from + count, keys);
}

void SortKeys(uintptr_t* keys, uintptr_t* scratch, size_t count) {
    if (count < kRadixSortFrom) {
        std::sort(keys, keys + count);
        return;
    }
    uintptr_t low = UINTPTR_MAX, high = 0;
    for (size_t i = 0; i < count; ++i) {
        low = std::min(low, keys[i]);
        high = std::max(high, keys[i]);
    }
    const unsigned bits = static_cast<unsigned>(std::bit_width((high - low) >> kAlignmentBits));
    if (bits <= 2 * kMostDigitBits) {
        if (bits > 0) RadixSortSpan(keys, scratch, count, low, bits);
        return;
    }
    // Addresses spread wide (pages from the heap and from mappings far apart): one pass partitions
    // them by their top bits, and each part is sorted over its own span, usually much narrower.
    const unsigned shift = kAlignmentBits + bits - kPartitionBits;
    const size_t buckets = size_t(1) << kPartitionBits;
    std::vector<size_t> starts(buckets + 1);
    for (size_t i = 0; i < count; ++i) ++starts[((keys[i] - low) >> shift) + 1];
    for (size_t b = 1; b <= buckets; ++b) starts[b] += starts[b - 1];
    std::vector<size_t> next(starts.begin(), starts.end() - 1);
    for (size_t i = 0; i < count; ++i) scratch[next[(keys[i] - low) >> shift]++] = keys[i];
    std::copy(scratch, scratch + count, keys);
    for (size_t b = 0; b < buckets; ++b) {
        const size_t n = starts[b + 1] - starts[b];
        if (n > 1) SortKeys(keys + starts[b], scratch + starts[b], n);
    }
}

// Beyond this many runs, merging them is no cheaper than the radix sort.
constexpr size_t kMostMergedRuns = 16;

// Keys that come in a few ascending or descending runs (the sweep meets dead objects in the reverse
// order of their making, and they were made by ascending address) are sorted by reversing the
// descending runs and merging the runs pairwise (through `scratch`, grown to the keys' count only when
// there are runs to merge). False, with the keys in some other order of the same keys, when there are
// more runs than that.
bool SortFewRuns(uintptr_t* keys, size_t count, std::vector<uintptr_t>& scratch) {
    size_t ends[kMostMergedRuns];
    size_t runs = 0;
    for (size_t start = 0; start < count;) {
        if (runs == kMostMergedRuns) return false;
        size_t end = start + 1;
        if (end < count && keys[end] < keys[start]) {
            while (end < count && keys[end] <= keys[end - 1]) ++end;
            std::reverse(keys + start, keys + end);
        } else {
            while (end < count && keys[end] >= keys[end - 1]) ++end;
        }
        ends[runs++] = end;
        start = end;
    }
    if (runs > 1) scratch.resize(count);
    while (runs > 1) {
        size_t merged = 0;
        for (size_t r = 0; r < runs; r += 2) {
            const size_t begin = r == 0 ? 0 : ends[r - 1];
            if (r + 1 < runs) {
                std::merge(keys + begin, keys + ends[r], keys + ends[r], keys + ends[r + 1], scratch.begin() + begin);
                std::copy(scratch.begin() + begin, scratch.begin() + ends[r + 1], keys + begin);
                ends[merged++] = ends[r + 1];
            } else {
                ends[merged++] = ends[r];
            }
        }
        runs = merged;
    }
    return true;
}

} // namespace

void SortByAddress(void** pointers, size_t count) {
    auto* keys = reinterpret_cast<uintptr_t*>(pointers);
    if (count < kRadixSortFrom) {
        std::sort(keys, keys + count);
        return;
    }
    std::vector<uintptr_t> scratch;
    if (SortFewRuns(keys, count, scratch)) return;
    scratch.resize(count);
    SortKeys(keys, scratch.data(), count);
}

void ValueCell_FreeMany(RValue** cells, size_t count) {
    // A collection frees cells in no useful order: reused by ascending address, the allocations that
    // follow stay on neighbouring cache lines. A handful is not worth sorting.
    if (count >= 64) SortByAddress(reinterpret_cast<void**>(cells), count);
    // The pool hands out the last cell freed first: the highest address goes back first.
    for (size_t i = count; i-- > 0;) ValueCell_Free(cells[i]);
}

size_t ValueCell_PoolFreeBytes() { return static_cast<size_t>(g_cellPool.pool.Free()) * 16; }

size_t ValueCell_PoolBytesInUse() { return static_cast<size_t>(g_cellPool.pool.Used()) * 16; }

// ---------------------------------------------------------------------------------------------------
// PLObjectBase

namespace {

int32_t g_instanceVariableCount = 0;
PLObjectBase* g_reuseLists[kObjectTypeCount] = {};
DeferredFieldsMaker g_deferredFieldsMaker = nullptr;

inline bool IsParkedType(int32_t type) {
    return type == OBJECT_TYPE_PLAIN || type == OBJECT_TYPE_ACCESSOR || type == OBJECT_TYPE_PROPERTY;
}

inline void InitCell(RValue* cell, uint32_t kind) {
    cell->i64 = 0;
    cell->flags = 0;
    cell->kind = kind;
}

// Releases the values of the object's inline properties (the ones it keeps without a map), and frees
// their cells.
void ReleaseInlineCells(PLObjectBase* object) {
    for (int32_t i = 0; i < object->inlineCount; ++i) {
        RValue_FreeToUndefined(&object->inlineCells[i]);
        object->ReturnCell(&object->inlineCells[i]);
    }
    object->inlineCount = 0;
    object->nextFree = nullptr;
}

// Releases and returns every cell of the object's map, leaving it empty.
void ReleaseMapCells(PLObjectBase* object, IntHashMap* map) {
    int32_t cursor = 0;
    int32_t key;
    RValue* cell;
    while (map->TakeNext(&cursor, &key, &cell)) {
        if (!cell) continue;
        RValue_FreeToUndefined(cell);
        object->ReturnCell(cell);
    }
    map->count = 0;
}

void ReleaseSlotArray(PLObjectBase* object) {
    RValue* slots = object->Slots();
    if (!slots) return;
    for (int32_t i = 0; i < object->slotCount; ++i) RValue_FreeToUndefined(&slots[i]);
    MemoryManager_Free(slots);
    object->SetSlots(nullptr);
}

RValue* AllocSlotArray(int32_t slotCount, uint32_t defaultKind) {
    if (slotCount <= 0) return nullptr;
    auto* slots = static_cast<RValue*>(
        MemoryManager_Alloc(static_cast<size_t>(slotCount) * sizeof(RValue), __FILE__, __LINE__, true));
    if (!slots) return nullptr;
    for (int32_t i = 0; i < slotCount; ++i) slots[i].kind = defaultKind;
    return slots;
}

} // namespace

// A plain object is one heap block of 144 bytes with the allocator's header (the next size is 160):
// what only a few objects use lives in the side block.
static_assert(sizeof(PLObjectBase) <= 136, "PLObjectBase grew past 136 bytes");

PLObjectBase::PLObjectBase(int32_t slotCount_, uint32_t defaultKind_)
    : slotCount(slotCount_), createdAt(GC_GetCollectionCounter()), defaultKind(defaultKind_) {}

PLObjectBase::~PLObjectBase() {
    if (tableSlot >= 0) {
        GCObjectTable::FreeSlot(tableSlot);
        tableSlot = -1;
    }
    if (properties) {
        ReleaseMapCells(this, properties);
        IntHashMap::Destroy(properties);
        properties = nullptr;
    }
    ReleaseInlineCells(this);
    ReleaseSlotArray(this);
    ReleaseExtra();
    prototype = nullptr;
    slotCount = 0;
}

void PLObjectBase::UsePropertyFunctions(const PLObjectExtra& shared) {
    if (!extra || extra->shared) {
        extra = const_cast<PLObjectExtra*>(&shared);
        return;
    }
    extra->getOwnPropertyFn = shared.getOwnPropertyFn;
    extra->putPropertyFn = shared.putPropertyFn;
    extra->deletePropertyFn = shared.deletePropertyFn;
}

PLObjectExtra& PLObjectBase::OwnExtra() {
    if (!extra || extra->shared) {
        auto* own = new PLObjectExtra();
        if (extra) {
            own->getOwnPropertyFn = extra->getOwnPropertyFn;
            own->putPropertyFn = extra->putPropertyFn;
            own->deletePropertyFn = extra->deletePropertyFn;
        }
        extra = own;
    }
    return *extra;
}

// The regular-expression data is released by the regular-expression support once the engine has it;
// nothing sets it yet.
void PLObjectBase::ReleaseExtra() {
    if (extra && !extra->shared) {
        MemoryManager_Free(extra->weakRefs);
        delete extra;
    }
    extra = nullptr;
}

inline RValue* PLObjectBase::NewCell() {
    RValue* cell = ValueCell_Alloc();
    InitCell(cell, defaultKind);
    return cell;
}

RValue* PLObjectBase::ShadowPrototypeCell(int32_t id, const RValue* inherited) {
    RValue* cell = InsertNewCell(id);
    // A value copy: references taken, arrays claimed and reported with the top root as holder, and an
    // owned pointer shared without its ownership (only one value may own it). Kinds without a payload
    // keep the zero payload of the new cell.
    RValue_Copy(cell, inherited);
    return cell;
}

void PLObjectBase::UseInlineFields() {
    if (inlineCount != 0 || inlineCellsInUse != 0) return;
    if (properties) {
        if (properties->count != 0) return;
        IntHashMap::Destroy(properties);
        properties = nullptr;
    }
    inlineFields = 1;
}

bool PLObjectBase::MakeDeferredFields(int32_t id) { return g_deferredFieldsMaker && g_deferredFieldsMaker(this, id); }

void Object_SetDeferredFieldsMaker(DeferredFieldsMaker maker) { g_deferredFieldsMaker = maker; }

void PLObjectBase::MakeMap() {
    if (flags & kObjectFlagFieldsDeferred) MakeDeferredFields(kAllDeferredFields);
    IntHashMap* map = IntHashMap::Create();
    for (int32_t i = 0; i < inlineCount; ++i)
        map->Insert(static_cast<int32_t>(kInlineKeyBase + inlineKeys[i]), &inlineCells[i]);
    properties = map;
    inlineCount = 0;
    nextFree = nullptr;
}

RValue* PLObjectBase::InsertNewCell(int32_t id) {
    if (!properties) {
        if (flags & kObjectFlagFieldsDeferred) MakeDeferredFields(kAllDeferredFields);
        if (RValue* cell = AddInlineSlot(id)) return cell;
        if (inlineCount != 0) MakeMap();
        else properties = IntHashMap::Create();
    }
    RValue* cell = NewCell();
    properties->Insert(id, cell);
    return cell;
}

void PLObjectBase::ReleaseCell(RValue* cell) { RValue_FreeToUndefined(cell); }

RValue* PLObjectBase::GetSlotForRead(int32_t id) {
    PrepareStorage();
    if (RValue* own = FindSlot(id)) return own;
    if (prototype) {
        if (RValue* inherited = prototype->FindSlot(id)) return inherited;
    }
    return InsertNewCell(id);
}

RValue* PLObjectBase::GetSlotForWrite(int32_t id) {
    PrepareStorage();
    if (RValue* own = FindSlot(id)) return own;
    if (prototype) {
        if (const RValue* inherited = prototype->FindSlot(id)) return ShadowPrototypeCell(id, inherited);
    }
    return InsertNewCell(id);
}

// Marks the object and queues what it references: its prototype, every property and slot value, its
// scope link, and the weak references that point at it (they live at least as long as their target). False when it was
// already marked or lies above the collection's depth.
bool PLObjectBase::Mark(uint32_t* /*bitmap*/, int32_t /*bitCount*/) {
    if (!GC_MarkObject(this)) return false;
    GC_QueueObject(prototype, false);
    if (properties) {
        for (int32_t i = 0; i < properties->capacity; ++i) {
            const IntHashMap::Entry& e = properties->entries[i];
            if (static_cast<int32_t>(e.hash) > 0 && e.value) GC_QueueValue(e.value);
        }
    }
    for (int32_t i = 0; i < inlineCount; ++i) GC_QueueValue(&inlineCells[i]);
    if (RValue* slots = Slots()) {
        for (int32_t i = 0; i < slotCount; ++i) GC_QueueValue(&slots[i]);
    }
    if (extra) {
        for (uint32_t i = 0; i < extra->weakRefCount; ++i) GC_QueueObject(extra->weakRefs[i], false);
        // A closure call's locals keep the environment they link to alive (the closure itself may go
        // while the call runs).
        if (extra->scopeLink) GC_QueueObject(extra->scopeLink, false);
    }
    return true;
}

bool PLObjectBase::MarkSelf(uint32_t* /*bitmap*/, int32_t /*bitCount*/) {
    return GC_SetMarked(this);
}

bool PLObjectBase::MarkChildren(uint32_t* bitmap, int32_t bitCount) {
    if (prototype) prototype->MarkSelf(bitmap, bitCount);
    if (PLObjectBase* link = ScopeLink()) link->MarkSelf(bitmap, bitCount);
    auto markValue = [&](const RValue* v) {
        uint32_t kind = v->Kind();
        if ((kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && v->obj) v->obj->MarkSelf(bitmap, bitCount);
    };
    if (properties) {
        for (int32_t i = 0; i < properties->capacity; ++i) {
            const IntHashMap::Entry& e = properties->entries[i];
            if (static_cast<int32_t>(e.hash) > 0 && e.value) markValue(e.value);
        }
    }
    for (int32_t i = 0; i < inlineCount; ++i) markValue(&inlineCells[i]);
    if (RValue* slots = Slots()) {
        for (int32_t i = 0; i < slotCount; ++i) markValue(&slots[i]);
    }
    return true;
}

void PLObjectBase::Free(bool keepMap) {
    PreFree();
    PLObjectBase_FreeSlots(this, keepMap, nullptr);
}

void PLObjectBase::FreeOnThread(bool keepMap, void* deferList) { PLObjectBase_FreeSlots(this, keepMap, deferList); }

// A dying object clears the target of every weak reference that points at it.
void PLObjectBase::PreFree() { WeakRef_ClearAll(this); }

// Ids into the slot array may come from script data, so an id outside [0, slotCount) is served by the
// property map instead of indexing past the array.
RValue* PLObjectBase::GetSlot(int32_t id) {
    if (RValue* slots = Slots(); slots && static_cast<uint32_t>(id) < static_cast<uint32_t>(slotCount))
        return &slots[id];
    return FindOrAddSlot(id);
}

RValue* PLObjectBase::FindOrAddSlot(int32_t id) {
    PrepareStorage();
    if (RValue* own = FindSlot(id)) return own;
    return InsertNewCell(id);
}

RValue* PLObjectBase::AddNewSlot(int32_t id) {
    PrepareStorage();
    return InsertNewCell(id);
}

void PLObjectBase::AddNewSlots(const NewSlotLayout& layout, RValue** cells) {
    const int32_t count = layout.m_count;
    if (count <= 0) return;
    if (inlineFields && !properties && inlineCount == 0 && inlineCellsInUse == 0 && count <= kInlineCells &&
        layout.m_inlineKeys) {
        // Inline: the ids in the layout's order, which is the order of the adds.
        for (int32_t i = 0; i < count; ++i) {
            InitCell(&inlineCells[i], defaultKind);
            inlineKeys[i] = static_cast<uint16_t>(static_cast<uint32_t>(layout.m_ids[i]) - kInlineKeyBase);
            cells[i] = &inlineCells[i];
        }
        inlineCount = static_cast<uint8_t>(count);
        inlineCellsInUse = static_cast<uint8_t>((1u << count) - 1);
        return;
    }
    if (!properties) {
        if (inlineCount != 0) {
            for (int32_t i = 0; i < count; ++i) cells[i] = AddNewSlot(layout.m_ids[i]);
            return;
        }
        properties = IntHashMap::Create();
    }
    IntHashMap* map = properties;
    if (map->count != 0 || map->capacity != IntHashMap::kInitialCapacity) {
        for (int32_t i = 0; i < count; ++i) cells[i] = AddNewSlot(layout.m_ids[i]);
        return;
    }
    std::memcpy(static_cast<void*>(map->entries), layout.m_entries, sizeof(layout.m_entries));
    if (inlineCellsInUse == 0 && count <= kInlineCells) {
        for (int32_t i = 0; i < count; ++i) {
            RValue* cell = &inlineCells[i];
            InitCell(cell, defaultKind);
            cells[i] = cell;
            map->entries[layout.m_entryOf[i]].value = cell;
        }
        inlineCellsInUse = static_cast<uint8_t>((1u << count) - 1);
    } else {
        for (int32_t i = 0; i < count; ++i) {
            RValue* cell = NewCell();
            cells[i] = cell;
            map->entries[layout.m_entryOf[i]].value = cell;
        }
    }
    map->count = count;
}

RValue* PLObjectBase::GetSlotByName(const char* name) {
    int id = Code_Variable_FindAllocSlot(name);
    if (id < 0) return nullptr;
    return GetSlot(id);
}

RValue* PLObjectBase::FindSlotByName(const char* name) {
    int id = Code_Variable_Find(name);
    if (id < 0) return nullptr;
    return GetSlot(id);
}

bool PLObjectBase::HasProperty(const char* name) {
    if (!properties && inlineCount == 0) return false;
    int id = Code_Variable_Find(name);
    if (id < 0) return false;
    const RValue* cell = FindSlot(id);
    return cell && cell->Kind() != VALUE_UNSET;
}

bool PLObjectBase::RemoveProperty(int32_t id) {
    if (!Map()) return false;
    int32_t index = properties->Find(id);
    if (index < 0) return false;
    RValue* cell = properties->entries[index].value;
    properties->RemoveAt(index);
    ReleaseCell(cell);
    ReturnCell(cell);
    return true;
}

void PLObjectBase::AddString(const char* name, const char* text, uint32_t attributes) {
    if (!IsExtensible()) return;
    RValue* cell = GetSlotByName(name);
    if (!cell) return;
    // The new record is made before the old contents go: the text may belong to the old string.
    RefString* record = RefString::Create(text);
    ReleaseCell(cell);
    cell->str = record;
    cell->flags = attributes;
    cell->kind = VALUE_STRING;
}

void PLObjectBase::AddValue(const char* name, const RValue* value, uint32_t attributes) {
    if (!IsExtensible()) return;
    RValue* cell = GetSlotByName(name);
    if (!cell) return;
    // Copied before the old contents go, so that a value held by the cell itself survives.
    RValue copy;
    GC_PushRoot(this);
    RValue_Copy(&copy, value);
    GC_PopRoot();
    ReleaseCell(cell);
    *cell = copy;
    // The source keeps any ownership of a pointer: a copy never owns.
    cell->flags = attributes & ~kValueFlagOwned;
}

void PLObjectBase::AddInt(const char* name, int64_t value, uint32_t attributes) {
    AddReal(name, static_cast<double>(value), attributes);
}

void PLObjectBase::AddReal(const char* name, double value, uint32_t attributes) {
    if (!IsExtensible()) return;
    RValue* cell = GetSlotByName(name);
    if (!cell) return;
    ReleaseCell(cell);
    cell->real = value;
    cell->flags = attributes;
    cell->kind = VALUE_REAL;
}

void PLObjectBase::AddObject(const char* name, PLObjectBase* object, uint32_t attributes) {
    if (!IsExtensible()) return;
    RValue* cell = GetSlotByName(name);
    if (!cell) return;
    ReleaseCell(cell);
    cell->obj = object;
    cell->flags = attributes;
    cell->kind = VALUE_OBJECT;
    if (object) GC_WriteBarrier(this, object);
}

void PLObjectBase::AddPtr(const char* name, void* pointer, uint32_t attributes) {
    if (!IsExtensible()) return;
    RValue* cell = GetSlotByName(name);
    if (!cell) return;
    ReleaseCell(cell);
    cell->ptr = pointer;
    cell->flags = attributes;
    cell->kind = VALUE_PTR;
}

void PLObjectBase::AddBool(const char* name, bool value, uint32_t attributes) {
    if (!IsExtensible()) return;
    RValue* cell = GetSlotByName(name);
    if (!cell) return;
    ReleaseCell(cell);
    cell->real = value ? 1.0 : 0.0;
    cell->flags = attributes;
    cell->kind = VALUE_BOOL;
}

// ---------------------------------------------------------------------------------------------------
// Creation, prototypes, class names, release and reuse

// Creation:
// 1. A parked object of the type is revived when there is one: its fields are made fresh (slot count,
//    default kind and type as asked; no prototype, class name, scope link or native callbacks; stamps
//    cleared). Its kept, empty property map stays for reuse. A slot array left from an earlier life is
//    released, so a slot array asked for is always made fresh below.
// 2. Otherwise a new object is constructed.
// 3. A slot array asked for is allocated zeroed with every slot holding the default kind.
// 4. The object is registered with the collector (table slot, generation, creation stamp) and its
//    flags become 1 (extensible).
PLObjectBase* PLObjectBase_Create(int32_t slotCount, uint32_t defaultKind, int32_t objectType, bool allocateSlots) {
    if (slotCount < 0) slotCount = 0;
    PLObjectBase* object = nullptr;
    if (objectType >= 0 && objectType < kObjectTypeCount && g_reuseLists[objectType]) {
        object = g_reuseLists[objectType];
        PLObjectBase* next = object->nextFree;
        g_reuseLists[objectType] = next;
        // A parked object was last touched when it died: the next one's lines are fetched while this
        // one is made, so that a run making many objects does not wait for memory at each.
        if (next) PrefetchObject(next);
        if (object->tableSlot >= 0) {
            GCObjectTable::FreeSlot(object->tableSlot);
            object->tableSlot = -1;
        }
        ReleaseSlotArray(object);
        object->slotCount = slotCount;
        object->defaultKind = defaultKind;
        object->objectType = static_cast<int8_t>(objectType);
        object->nextFree = nullptr;
        object->prototype = nullptr;
        object->className = nullptr;
        object->ReleaseExtra();
        object->SetPrintStamp(0);
        object->markStamp = 0;
        object->inlineFields = 0;
    } else {
        object = new PLObjectBase(slotCount, defaultKind);
        object->objectType = static_cast<int8_t>(objectType);
    }
    if (allocateSlots && !object->Slots()) {
        object->SetSlots(AllocSlotArray(slotCount, defaultKind));
    }
    GC_RegisterNewObject(object);
    object->flags = kObjectFlagExtensible;
    return object;
}

PLObjectBase* PLObjectBase_GetPrototype(PLObjectBase* object) { return object ? object->prototype : nullptr; }

PLObjectBase* PLObjectBase_SetPrototype(PLObjectBase* object, PLObjectBase* prototype) {
    if (object) object->prototype = prototype;
    return object;
}

void PLObjectBase_SetClassName(PLObjectBase* object, const char* name) {
    if (!object || (object->flags & kObjectFlagClassNameLocked)) return;
    object->className = name;
    object->flags |= kObjectFlagClassNameLocked;
}

// Releases every property value and returns the cells to the pool (inline cells are only marked free).
// On the collector thread (deferList given) strings, arrays and owned pointers are left in their cells
// for the main thread to release, and the pool cells and the slot array go back through the defer list
// too: the pool and the reference counts belong to the main thread.
void PLObjectBase_FreeSlots(PLObjectBase* object, bool keepMap, void* deferList) {
    if (!object) return;
    if (object->inlineCount != 0) {
        if (deferList) {
            // As an inline cell of a map below: free again at once, its value perhaps deferred.
            for (int32_t i = 0; i < object->inlineCount; ++i) {
                GC_ReleaseCellValue(deferList, &object->inlineCells[i], false);
                object->ReturnCell(&object->inlineCells[i]);
            }
            object->inlineCount = 0;
            object->nextFree = nullptr;
        } else {
            ReleaseInlineCells(object);
        }
    }
    // An object that kept its properties inline keeps no map for its next life either.
    if (object->inlineFields) keepMap = false;
    if (IntHashMap* map = object->properties) {
        if (deferList) {
            int32_t cursor = 0;
            int32_t key;
            RValue* cell;
            while (map->TakeNext(&cursor, &key, &cell)) {
                if (!cell) continue;
                const bool inlineCell = object->IsInlineCell(cell);
                const bool deferred = GC_ReleaseCellValue(deferList, cell, !inlineCell);
                // An inline cell is free again at once (the object stays dead until the main thread
                // has released its deferred values); a pool cell goes back on the main thread.
                if (inlineCell) object->ReturnCell(cell);
                else if (!deferred) GC_DeferReturnCell(deferList, cell);
            }
            map->count = 0;
        } else {
            ReleaseMapCells(object, map);
        }
        // The emptied map stays for the object's next life only when it is the small initial one.
        if (!keepMap || map->capacity != IntHashMap::kInitialCapacity) {
            IntHashMap::Destroy(map);
            object->properties = nullptr;
        }
    }
    if (deferList && object->Slots()) {
        GC_DeferSlotArray(deferList, object->Slots(), object->slotCount);
        object->SetSlots(nullptr);
    }
    ReleaseSlotArray(object);
    object->prototype = nullptr;
    object->slotCount = 0;
}

void PLObjectBase_Park(PLObjectBase* object) {
    if (!object || !IsParkedType(object->objectType)) return;
    // A parked object is dead: it leaves the collector's table now and is registered again on revival.
    if (object->tableSlot >= 0) {
        GCObjectTable::FreeSlot(object->tableSlot);
        object->tableSlot = -1;
    }
    object->generation = 0;
    object->className = nullptr;
    object->prototype = nullptr;
    object->flags = kObjectFlagExtensible;
    object->inlineFields = 0;
    object->nextFree = g_reuseLists[object->objectType];
    g_reuseLists[object->objectType] = object;
}

bool PLObjectBase_ParkIfSimple(PLObjectBase* object) {
    if (object->objectType != OBJECT_TYPE_PLAIN || object->properties || (object->extra && !object->extra->shared))
        return false;
    const int32_t count = object->inlineCount;
    RValue* cells = object->inlineCells;
    for (int32_t i = 0; i < count; ++i) {
        const uint32_t kind = cells[i].Kind();
        if (kind == VALUE_ARRAY || kind == VALUE_PTR) return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        if (cells[i].Kind() == VALUE_STRING) cells[i].Free();
        RValue_SetUndefinedRaw(&cells[i]);
    }
    object->inlineCount = 0;
    object->inlineCellsInUse = 0;
    object->slotCount = 0;
    PLObjectBase_Park(object);
    return true;
}

void PLObjectBase_FreeReuseLists() {
    for (PLObjectBase*& head : g_reuseLists) {
        while (head) {
            PLObjectBase* object = head;
            head = object->nextFree;
            object->nextFree = nullptr;
            delete object;
        }
    }
    Array_FreeParked();
}

int PLObjectBase_ReuseListLength(int32_t objectType) {
    if (objectType < 0 || objectType >= kObjectTypeCount) return 0;
    int n = 0;
    for (PLObjectBase* o = g_reuseLists[objectType]; o; o = o->nextFree) ++n;
    return n;
}

int32_t Object_GetInstanceVariableCount() { return g_instanceVariableCount; }

void Object_SetInstanceVariableCount(int32_t count) { g_instanceVariableCount = count; }
