#include "engine/core/script_array.h"

#include <atomic>
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

#include "engine/base/memory_manager.h"
#include "engine/core/code/compiled_script.h"
#include "engine/core/gc.h"
#include "engine/core/gc_thread.h"
#include "engine/core/runtime_error.h"

ArrayIndexError g_ArrayIndexError = {0, 0, 0, 0, -1};
int64_t g_CurrentArrayOwner = 0;

namespace {

constexpr const char* kIndexOutOfBounds = "index out of bounds request %d maximum size is %d";
constexpr const char* kImmutableWrite = "Unable to write to immutable array";

// Set on a dying array that had a property map: its inline value cells may hold released values
// and go back to zero bytes when it is kept (Array_Discard). Never set on a live array.
constexpr uint32_t kArrayFlagHadProperties = 1u << 31;

void FillIndexError(int32_t index, int32_t length) {
    g_ArrayIndexError.failed = 1;
    g_ArrayIndexError.index = index;
    g_ArrayIndexError.secondIndex = 0;
    g_ArrayIndexError.length = length;
    g_ArrayIndexError.last = -1;
}

void SetRealZero(RValue* v) {
    v->i64 = 0; // the bytes of the double 0.0
    v->flags = 0;
    v->kind = VALUE_REAL;
}

// Makes a released (or raw) value an array value holding a new array with count 1.
RefDynamicArrayOfRValue* MakeArrayValue(RValue* v, int64_t owner, PLObjectBase* holder) {
    RefDynamicArrayOfRValue* array = Array_Create();
    array->owner = owner;
    v->arr = array;
    v->flags = 0;
    v->kind = VALUE_ARRAY;
    GC_WriteBarrier(holder, array);
    return array;
}

// The holder reported to the write barrier for arrays that element access makes or copies.
PLObjectBase* CurrentHolder() { return GC_TopRoot(); }

// Frees the destination to undefined and copies the source into it with references. Safe when the
// destination's release would drop the last reference of an array the source shares.
void ReplaceWithCopy(RValue* destination, const RValue* source) {
    if (destination == source) return;
    const RValue snapshot = *source;
    RefDynamicArrayOfRValue* shared = RValue_GetArray(&snapshot);
    if (shared) Array_AddRef(shared);
    RValue_FreeToUndefined(destination);
    if (shared) Array_Release(shared);
    RValue_Copy(destination, &snapshot);
}

// Copy-on-write of the array held by `value` (a non-null array whose owner is not the current
// owner): an array that someone else also references is replaced by a copy the current owner owns;
// otherwise an unowned array is claimed. Returns the array to write into. Callers test the owner
// first, so an array the current owner already owns costs one comparison.
RefDynamicArrayOfRValue* CopyOnWriteNotOwned(RValue* value) {
    RefDynamicArrayOfRValue* array = value->arr;
    if (array->count != 1) {
        array = Array_Copy(array, g_CurrentArrayOwner);
        value->arr = array;
        GC_WriteBarrier(GC_TopRoot(), array);
    } else if (array->owner == 0) {
        array->owner = g_CurrentArrayOwner;
    }
    return array;
}

RefDynamicArrayOfRValue* CopyOnWrite(RValue* value) {
    RefDynamicArrayOfRValue* array = value->arr;
    return array->owner == g_CurrentArrayOwner ? array : CopyOnWriteNotOwned(value);
}

// Grows storage so that `newLength` items fit, with spare room (doubling) so that appends are
// amortised constant time. False when the length cannot be represented or the block cannot be had.
//
// This is the one place where array storage grows. A store past the end makes the visible length
// exactly index + 1 (Extend), and that is all any script can observe (array_length, iteration,
// copies); the block behind it grows geometrically. Growing the block itself to exactly index + 1
// would copy the whole array on every append and make a loop of pushes quadratic. array_push's direct
// append (array_builtins.cpp) writes into the spare room this leaves.
bool ReserveItems(RefDynamicArrayOfRValue* array, int64_t newLength) {
    if (newLength <= array->capacity) return true;
    if (newLength > INT32_MAX) return false;
    int64_t capacity = static_cast<int64_t>(array->capacity) * 2;
    if (capacity < 4) capacity = 4;
    if (capacity < newLength) capacity = newLength;
    if (capacity > INT32_MAX) capacity = INT32_MAX;
    // The room past the old items is left as it comes: whatever makes an item there writes all of it
    // (Extend, array_push's direct append), so clearing the spare room would only be written over.
    const bool inRecord = array->ItemsInRecord();
    if (capacity <= RefDynamicArrayOfRValue::kRecordItems && (!array->items || inRecord)) {
        // A small array keeps its items in its record: they stay where they are.
        array->items = array->RecordItems();
        array->capacity = static_cast<int32_t>(capacity);
        return true;
    }
    // Items in the record move to a block of their own (the record's room is never reallocated).
    RValue* const recordItems = inRecord ? array->items : nullptr;
    RValue* const heldBlock = inRecord ? nullptr : array->items;
    const auto bytes = [](int64_t n) { return static_cast<size_t>(n) * sizeof(RValue); };
    void* block = MemoryManager_ReallocUncleared(heldBlock, bytes(capacity), __FILE__, __LINE__);
    if (!block) {
        // Try the exact size before giving up.
        capacity = newLength;
        block = MemoryManager_ReallocUncleared(heldBlock, bytes(capacity), __FILE__, __LINE__);
        if (!block) return false;
    }
    if (recordItems) std::memcpy(block, static_cast<void*>(recordItems), bytes(array->capacity));
    array->items = static_cast<RValue*>(block);
    array->capacity = static_cast<int32_t>(capacity);
    return true;
}

// Sets the visible length to newLength (>= length), new items zero bytes (the real 0 with flags 0).
// False when the storage cannot grow that far; the array is then unchanged.
bool Extend(RefDynamicArrayOfRValue* array, int64_t newLength) {
    if (newLength > array->capacity && !ReserveItems(array, newLength)) return false;
    RValue* first = array->items + array->length;
    const auto added = static_cast<size_t>(newLength - array->length);
    if (added == 1) {
        first->i64 = 0;
        first->flags = 0;
        first->kind = VALUE_REAL;
    } else {
        std::memset(static_cast<void*>(first), 0, added * sizeof(RValue));
    }
    array->length = static_cast<int32_t>(newLength);
    return true;
}

// Makes item `index` exist (length index + 1 when it is at or beyond the length). False when the
// storage cannot grow that far; the array is then unchanged.
bool GrowToInclude(RefDynamicArrayOfRValue* array, int32_t index) {
    return index < array->length || Extend(array, static_cast<int64_t>(index) + 1);
}

// A pointer held in slot `id` of a property object, or null.
void* PropertySlotPointer(PLObjectBase* property, int32_t id) {
    RValue* slot = property->PeekSlot(id);
    return (slot && slot->Kind() == VALUE_PTR) ? slot->ptr : nullptr;
}

// The object a property object's getter or setter runs on: its target, else self. Null after the
// error when there is neither.
PLObjectBase* PropertyTarget(PLObjectBase* property, PLObjectBase* self) {
    auto* target = static_cast<PLObjectBase*>(PropertySlotPointer(property, 0));
    if (!target) target = self;
    if (!target) Error_Runtime("Dynamically bound property called with NULL self");
    return target;
}

} // namespace

bool RValue_IsPropertyObject(const RValue* v) {
    return v->Kind() == VALUE_OBJECT && v->obj && v->obj->objectType == OBJECT_TYPE_PROPERTY;
}

bool RValue_ReadThroughProperty(RValue* destination, PLObjectBase* property, PLObjectBase* self, int32_t index) {
    auto getter = reinterpret_cast<CompiledScriptFunction>(PropertySlotPointer(property, 1));
    PLObjectBase* target = nullptr;
    if (!getter) {
        Error_Runtime("Unable to get property");
    } else {
        target = PropertyTarget(property, self);
    }
    RValue_FreeToUndefined(destination);
    if (!getter || !target) {
        SetRealZero(destination);
        return false;
    }
    RValue argument = RValue_MakeInt64(index);
    RValue* arguments[1] = {&argument};
    getter(target, target, *destination, 1, arguments);
    switch (destination->Kind()) {
    case VALUE_ARRAY:
        if (destination->arr) GC_WriteBarrier(GC_TopRoot(), destination->arr);
        break;
    case VALUE_OBJECT:
        if (destination->obj) GC_WriteBarrier(GC_TopRoot(), destination->obj);
        break;
    default:
        break;
    }
    return true;
}

namespace {

// Writes element `index` of a property object through its setter. Nothing happens when no call can
// be made.
void WriteThroughProperty(PLObjectBase* property, const RValue* source, PLObjectBase* self, int32_t index) {
    auto setter = reinterpret_cast<CompiledScriptFunction>(PropertySlotPointer(property, 2));
    if (!setter) {
        Error_Runtime("Unable to set property");
        return;
    }
    PLObjectBase* target = PropertyTarget(property, self);
    if (!target) return;
    RValue result;
    RValue_SetUndefinedRaw(&result);
    RValue indexValue = RValue_MakeInt64(index);
    // The setter receives the source value itself, then the index; the count it is told is 1.
    RValue* arguments[2] = {const_cast<RValue*>(source), &indexValue};
    struct ResultRelease {
        RValue* v;
        ~ResultRelease() { RValue_FreeToUndefined(v); }
    } release{&result};
    setter(target, target, result, 1, arguments);
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// The array object

RefDynamicArrayOfRValue::RefDynamicArrayOfRValue() : PLObjectBase(0, VALUE_UNSET) {
    objectType = OBJECT_TYPE_ARRAY;
    GC_RegisterNewObject(this);
}

static_assert(sizeof(RefDynamicArrayOfRValue) % alignof(RValue) == 0, "the record's items follow it aligned");

namespace {

// Array records made and not deleted (the collector thread deletes some).
std::atomic<int32_t> g_arrayRecords{0};

} // namespace

void* RefDynamicArrayOfRValue::operator new(size_t size) {
    void* p = MemoryManager_Alloc(size + kRecordItems * sizeof(RValue), __FILE__, __LINE__, false);
    if (!p) throw std::bad_alloc();
    g_arrayRecords.fetch_add(1, std::memory_order_relaxed);
    return p;
}

void RefDynamicArrayOfRValue::operator delete(void* p) noexcept {
    if (p) g_arrayRecords.fetch_sub(1, std::memory_order_relaxed);
    MemoryManager_Free(p);
}

int32_t Array_RecordCount() { return g_arrayRecords.load(std::memory_order_relaxed); }

RefDynamicArrayOfRValue::~RefDynamicArrayOfRValue() {
    if (items) {
        for (int32_t i = 0; i < length; ++i) RValue_FreeToUndefined(&items[i]);
        if (!ItemsInRecord()) MemoryManager_Free(items);
        items = nullptr;
    }
    length = 0;
    capacity = 0;
}

bool RefDynamicArrayOfRValue::Mark(uint32_t* bitmap, int32_t bitCount) {
    if (!PLObjectBase::Mark(bitmap, bitCount)) return false;
    for (int32_t i = 0; i < length; ++i) GC_QueueValue(&items[i]);
    return true;
}

void RefDynamicArrayOfRValue::Free(bool keepMap) {
    PreFree();
    if (properties) arrayFlags |= static_cast<int32_t>(kArrayFlagHadProperties);
    PLObjectBase_FreeSlots(this, keepMap, nullptr);
    Array_Discard(this);
}

void RefDynamicArrayOfRValue::FreeOnThread(bool keepMap, void* deferList) {
    if (properties) arrayFlags |= static_cast<int32_t>(kArrayFlagHadProperties);
    PLObjectBase_FreeSlots(this, keepMap, deferList);
    if (!deferList) {
        Array_Discard(this);
        return;
    }
    // Deferred items stay in the item block, which lives until the main thread deletes the array
    // after releasing them.
    for (int32_t i = 0; i < length; ++i) {
        if (!GC_ReleaseCellValue(deferList, &items[i], false)) RValue_SetUndefinedRaw(&items[i]);
    }
    length = 0;
    GC_DeferArray(deferList, this);
}

void RefDynamicArrayOfRValue::Grow(int32_t newLength) {
    if (newLength < 0) newLength = 0;
    if (newLength <= length) {
        // Shrinking releases the dropped items and leaves their storage as zero bytes.
        for (int32_t i = newLength; i < length; ++i) RValue_FreeToUndefined(&items[i]);
        if (length > newLength) {
            std::memset(static_cast<void*>(items + newLength), 0,
                        static_cast<size_t>(length - newLength) * sizeof(RValue));
        }
        length = newLength;
        return;
    }
    Extend(this, newLength);
}

// ---------------------------------------------------------------------------------------------------
// Owner, counting, copying

RefDynamicArrayOfRValue* Array_Create() {
    auto* array = new RefDynamicArrayOfRValue();
    array->count = 1;
    return array;
}

namespace {

// Dead arrays whose item block was small, kept by block size (1 to kMostParkedItems items) for
// Array_CreateWithCapacity: a program that makes many small arrays and lets them die (a closure's
// upvalues) takes them again without two allocations each.
//
// A kept array stays constructed: when it dies it gives up everything a destructor would release
// except its block (zero bytes again), and every field that its life may have changed goes back to
// what a new array has. What is left for revival is the collector's registration and the count, so
// reviving writes neither the inline value cells nor the link fields: after a collection these
// arrays are cold, and every line not touched is a miss saved. The lists are stacks of pointers
// beside the arrays (last parked, first taken), for the same reason.
constexpr int32_t kMostParkedItems = 8;
constexpr int32_t kMostParkedArrays = 1 << 17;

std::vector<RefDynamicArrayOfRValue*> g_parkedArrays[kMostParkedItems + 1];
int32_t g_parkedArrayCount = 0;

// Makes a dead array with a block of 1 to kMostParkedItems items what a new array is (own fields 0,
// no map, no slot array, no weak references, inline cells zero bytes), except that it keeps its
// block and capacity and is not registered with the collector.
void ResetDeadArray(RefDynamicArrayOfRValue* array) {
    RValue* items = array->items;
    for (int32_t i = 0; i < array->length; ++i) RValue_FreeToUndefined(&items[i]);
    std::memset(static_cast<void*>(items), 0, static_cast<size_t>(array->capacity) * sizeof(RValue));
    if (array->tableSlot >= 0) GCObjectTable::FreeSlot(array->tableSlot);
    if (array->properties || array->Slots() || (static_cast<uint32_t>(array->arrayFlags) & kArrayFlagHadProperties))
        [[unlikely]] {
        PLObjectBase_FreeSlots(array, false, nullptr);
        array->inlineCellsInUse = 0;
        std::memset(static_cast<void*>(array->inlineCells), 0, sizeof(array->inlineCells));
    }
    if (array->extra) [[unlikely]] array->ReleaseExtra();
    array->nextFree = nullptr;
    array->prototype = nullptr;
    array->className = nullptr;
    array->slotCount = 0;
    array->flags = kObjectFlagExtensible;
    array->markStamp = 0;
    array->generation = 0;
    array->tableSlot = -1;
    array->objectType = OBJECT_TYPE_ARRAY;
    array->defaultKind = VALUE_UNSET;
    array->count = 0;
    array->arrayFlags = 0;
    array->owner = 0;
    array->visitStamp = 0;
    array->length = 0;
}

// Zeroed room for `capacity` items of a new array: its record's own room when that is enough, else a
// block (null when it cannot be had).
RValue* NewItems(RefDynamicArrayOfRValue* array, int32_t capacity) {
    if (capacity <= RefDynamicArrayOfRValue::kRecordItems) {
        RValue* items = array->RecordItems();
        std::memset(static_cast<void*>(items), 0, static_cast<size_t>(capacity) * sizeof(RValue));
        return items;
    }
    return static_cast<RValue*>(
        MemoryManager_Alloc(static_cast<size_t>(capacity) * sizeof(RValue), __FILE__, __LINE__, true));
}

} // namespace

void Array_Discard(RefDynamicArrayOfRValue* array) {
    if (!array) return;
    const int32_t capacity = array->capacity;
    if (!array->items || capacity < 1 || capacity > kMostParkedItems || g_parkedArrayCount >= kMostParkedArrays) {
        delete array;
        return;
    }
    ResetDeadArray(array);
    g_parkedArrays[capacity].push_back(array);
    ++g_parkedArrayCount;
}

void Array_FreeParked() {
    for (std::vector<RefDynamicArrayOfRValue*>& parked : g_parkedArrays) {
        for (RefDynamicArrayOfRValue* array : parked) delete array;
        parked.clear();
        parked.shrink_to_fit();
    }
    g_parkedArrayCount = 0;
}

int32_t Array_ParkedCount() { return g_parkedArrayCount; }

namespace {

template <typename Real>
void SetRealsResult(RValue& result, const Real* values, int32_t count) {
    RValue_FreeToUndefined(&result);
    RefDynamicArrayOfRValue* array = Array_CreateWithCapacity(count);
    result.arr = array;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    GC_WriteBarrier(GC_TopRoot(), array);
    array->Grow(count);
    for (int32_t i = 0; i < count; ++i)
        array->items[i] = RValue_MakeReal(static_cast<double>(values[i]));
}

} // namespace

void Array_SetRealsResult(RValue& result, const double* values, int32_t count) { SetRealsResult(result, values, count); }
void Array_SetRealsResult(RValue& result, const float* values, int32_t count) { SetRealsResult(result, values, count); }

RefDynamicArrayOfRValue* Array_CreateWithCapacity(int32_t capacity) {
    // A count from script data may be anything: a large one is left to the writes themselves.
    constexpr int32_t kMostReserved = 1024;
    if (capacity > 0 && capacity <= kMostParkedItems && !g_parkedArrays[capacity].empty()) {
        RefDynamicArrayOfRValue* array = g_parkedArrays[capacity].back();
        g_parkedArrays[capacity].pop_back();
        --g_parkedArrayCount;
        array->count = 1;
        GC_RegisterNewObject(array);
        return array;
    }
    RefDynamicArrayOfRValue* array = Array_Create();
    if (capacity > 0 && capacity <= kMostReserved) {
        // Exactly the room asked for: appends past it grow the storage as usual.
        array->items = NewItems(array, capacity);
        if (array->items) array->capacity = capacity;
    }
    return array;
}

int32_t Array_AddRef(RefDynamicArrayOfRValue* array) { return ++array->count; }

int32_t Array_Release(RefDynamicArrayOfRValue* array) { return --array->count; }

void Array_ClaimOwner(RefDynamicArrayOfRValue* array) {
    if (array && array->owner == 0) array->owner = g_CurrentArrayOwner;
}

RValue* Array_GetItem(RefDynamicArrayOfRValue* array, int32_t index) { return &array->items[index]; }

int32_t Array_GetLength(const RefDynamicArrayOfRValue* array) { return array ? array->length : 0; }

RefDynamicArrayOfRValue* Array_Copy(RefDynamicArrayOfRValue* array, int64_t owner) {
    if (!array) return nullptr;
    RefDynamicArrayOfRValue* copy = Array_Create();
    copy->owner = owner;
    const int32_t length = array->length;
    if (length > 0) {
        copy->items = NewItems(copy, length);
        if (copy->items) {
            copy->capacity = length;
            copy->length = length;
            GCRootScope root(copy);
            for (int32_t i = 0; i < length; ++i) RValue_Copy(&copy->items[i], &array->items[i]);
        }
    }
    // The caller's reference moves from the shared array to the copy.
    Array_Release(array);
    return copy;
}

void RValue_FreeArrayRef(RValue* v) {
    Array_Release(v->arr);
    Array_ClaimOwner(v->arr);
}

void RValue_CopyArrayRef(RValue* destination, const RValue* source) {
    RefDynamicArrayOfRValue* array = source->arr;
    destination->arr = array;
    if (array) {
        Array_AddRef(array);
        Array_ClaimOwner(array);
        GC_WriteBarrier(GC_TopRoot(), array);
    }
}

// ---------------------------------------------------------------------------------------------------
// Element access for compiled code

RValue* RValue_ArrayIndex(RValue* value, int32_t index) {
    RefDynamicArrayOfRValue* array = RValue_GetArray(value);
    if (!array) {
        Error_Runtime("trying to index variable that is not an array");
        return value;
    }
    Array_ClaimOwner(array);
    if (static_cast<uint32_t>(index) < static_cast<uint32_t>(array->length)) return &array->items[index];
    Error_Runtime(kIndexOutOfBounds, index, array->length);
    return nullptr;
}

RValue* Arg_GetArrayElement(RValue* value, int32_t index) {
    if (value->Kind() == VALUE_UNSET) {
        Error_Runtime("ARRAY argument is unset");
        return nullptr;
    }
    RefDynamicArrayOfRValue* array = RValue_GetArray(value);
    if (!array || static_cast<uint32_t>(index) >= static_cast<uint32_t>(array->length)) return nullptr;
    return &array->items[index];
}

RValue* RValue_ArrayElementForWrite(RValue* value, int32_t index) {
    RefDynamicArrayOfRValue* array = RValue_GetArray(value);
    // No slot exists below 0: refuse before anything changes, so a failed store leaves the variable
    // as it was.
    if (index < 0) {
        Error_Runtime(kIndexOutOfBounds, index, array ? array->length : 0);
        return nullptr;
    }
    if (array) {
        array = CopyOnWrite(value);
    } else {
        value->Free();
        array = MakeArrayValue(value, g_CurrentArrayOwner, GC_TopRoot());
    }
    if (array->arrayFlags & kArrayFlagImmutable) Error_Runtime(kImmutableWrite);
    if (!GrowToInclude(array, index)) {
        Error_Runtime(kIndexOutOfBounds, index, array->length);
        return nullptr;
    }
    return &array->items[index];
}

// ---------------------------------------------------------------------------------------------------
// Element access for the engine

RefDynamicArrayOfRValue* g_ElementReferenceArray = nullptr;

// Reads element `index` of source into destination (both initialised), or the whole value for
// kNoIndex. Rules:
// - source no array, with an index: with `create` it becomes a new unowned array first; a property
//   object is read through its getter; anything else raises "trying to index a variable which is not
//   an array" (and, suppressed, is read as a whole).
// - source an array: an unowned array is claimed. An index below 0, a null array or an index past the
//   end fills g_ArrayIndexError, makes the destination the real 0 and gives false. With `create` and
//   `grow` the array first grows to include the index and an array of another owner is replaced by
//   an owned copy whatever its count. With `create` the item becomes an array unless it is one and the
//   destination becomes a pointer value (kind pointer, flags 0) to the item; without it the item is
//   copied.
bool RValue_GetElement(RValue* destination, RValue* source, PLObjectBase* self, int32_t index, bool create,
                       bool grow) {
    if (source->Kind() != VALUE_ARRAY) {
        if (index != kNoIndex) {
            if (create) {
                source->Free();
                MakeArrayValue(source, 0, CurrentHolder());
            } else if (RValue_IsPropertyObject(source)) {
                return RValue_ReadThroughProperty(destination, source->obj, self, index);
            } else {
                Error_Runtime("trying to index a variable which is not an array");
            }
        }
        if (source->Kind() != VALUE_ARRAY) {
            ReplaceWithCopy(destination, source);
            return true;
        }
    }

    RefDynamicArrayOfRValue* array = source->arr;
    Array_ClaimOwner(array);
    if (index == kNoIndex) {
        ReplaceWithCopy(destination, source);
        return true;
    }
    if (index < 0 || !array) {
        FillIndexError(index, Array_GetLength(array));
        RValue_FreeToUndefined(destination);
        SetRealZero(destination);
        return false;
    }
    if (create && grow) {
        GrowToInclude(array, index);
        if (array->owner != g_CurrentArrayOwner) {
            array = Array_Copy(array, g_CurrentArrayOwner);
            source->arr = array;
            GC_WriteBarrier(CurrentHolder(), array);
        }
    }
    if (index < array->length) {
        RValue* item = &array->items[index];
        if (create) {
            if (!RValue_GetArray(item)) {
                RValue_FreeToUndefined(item);
                MakeArrayValue(item, 0, array);
            }
            RValue_FreeToUndefined(destination);
            *destination = RValue_MakeElementReference(item);
            g_ElementReferenceArray = array;
        } else {
            ReplaceWithCopy(destination, item);
        }
        return true;
    }
    FillIndexError(index, array->length);
    RValue_FreeToUndefined(destination);
    SetRealZero(destination);
    return false;
}

// Writes source into element `index` of destination, or into destination as a whole for kNoIndex.
// A property object is written through its setter. With an index, a destination that holds no array
// becomes a new unowned array; then copy-on-write applies and Array_SetValue stores the value.
void RValue_SetElement(RValue* destination, const RValue* source, PLObjectBase* self, int32_t index) {
    const bool isArray = destination->Kind() == VALUE_ARRAY;
    if ((!isArray && index == kNoIndex) || RValue_IsPropertyObject(destination)) {
        RValue_SetValue(destination, source, self, index);
        return;
    }
    if (index == kNoIndex) {
        if (RValue_GetArray(source)) Array_ClaimOwner(source->arr);
        ReplaceWithCopy(destination, source);
        return;
    }
    if (!RValue_GetArray(destination)) {
        destination->Free();
        MakeArrayValue(destination, 0, GC_TopRoot());
    }
    CopyOnWrite(destination);
    Array_SetValue(destination, source, self, index);
}

// Stores source at `index` of the array value (no copy-on-write here). An immutable array raises
// first; growth keeps a source that lies inside the array pointing at the same item; an index below 0
// fills g_ArrayIndexError and stores nothing.
void Array_SetValue(RValue* arrayValue, const RValue* source, PLObjectBase* self, int32_t index) {
    RefDynamicArrayOfRValue* array = RValue_GetArray(arrayValue);
    if (!array) return;
    if (array->arrayFlags & kArrayFlagImmutable) Error_Runtime(kImmutableWrite);
    if (index >= array->length) {
        // A source inside the old block must follow its item into the new one.
        const auto begin = reinterpret_cast<uintptr_t>(array->items);
        const auto end = reinterpret_cast<uintptr_t>(array->items + array->length);
        const auto at = reinterpret_cast<uintptr_t>(source);
        const bool inside = array->items && at >= begin && at < end;
        const ptrdiff_t offset = inside ? static_cast<ptrdiff_t>((at - begin) / sizeof(RValue)) : 0;
        if (!GrowToInclude(array, index)) {
            Error_Runtime(kIndexOutOfBounds, index, array->length);
            return;
        }
        if (inside) source = array->items + offset;
    }
    if (index < 0) {
        FillIndexError(index, array->length);
        return;
    }
    GCRootScope root(array);
    RValue* item = &array->items[index];
    // An item holding nothing to release and no property object to write through (an item just
    // appended, for one): the general path comes down to the undefined form and a copy.
    constexpr uint32_t kReleasedOrWrittenThrough =
        1u << VALUE_STRING | 1u << VALUE_ARRAY | 1u << VALUE_PTR | 1u << VALUE_OBJECT;
    const uint32_t kind = item->Kind();
    if ((kind >= 32 || ((1u << kind) & kReleasedOrWrittenThrough) == 0) && item != source) {
        RValue_SetUndefinedRaw(item);
        RValue_Copy(item, source);
        return;
    }
    RValue_SetValue(item, source, self, index);
}

void RValue_SetValue(RValue* destination, const RValue* source, PLObjectBase* self, int32_t index) {
    if (RValue_IsPropertyObject(destination)) {
        WriteThroughProperty(destination->obj, source, self, index);
        return;
    }
    ReplaceWithCopy(destination, source);
}
