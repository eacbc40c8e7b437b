// Script arrays: growable vectors of values held by array values.
//
// Arrays are collectable objects (the collector frees them when unreachable). On top of that each
// array carries a reference count and a 64-bit owner tag, and writes are copy-on-write: a script that
// writes into an array it does not own while the array is shared first gets its own copy. Releasing
// the last reference never frees an array.
//
// The current array owner is one 64-bit global: a compiled script saves it on entry, sets it to its
// self pointer (sign-extended), sets it to a constant of an array literal's site before building the
// literal, and restores it on exit. Engine code that creates arrays outside scripts leaves them
// unowned (owner 0).
#pragma once

#include <cstdint>

#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"

inline constexpr uint32_t kArrayFlagImmutable = 1;

// An index meaning "no index": the operation applies to the value as a whole.
inline constexpr int32_t kNoIndex = INT32_MIN;

class RefDynamicArrayOfRValue : public PLObjectBase {
public:
    // Registers the array with the collector; all own fields 0 (count 0: creators set it to 1).
    RefDynamicArrayOfRValue();
    // Releases every item (as RValue::Free does), then frees the item block.
    ~RefDynamicArrayOfRValue() override;

    // Array records come from the engine's allocator (its cell pools), which hands cells back by
    // address order after a collection, unlike the C heap's bins. Each record has room for
    // kRecordItems items right behind it (RecordItems), where a small array keeps its items instead
    // of in a block of their own.
    static void* operator new(size_t size);
    static void operator delete(void* p) noexcept;
    static constexpr int32_t kRecordItems = 4;
    RValue* RecordItems() { return reinterpret_cast<RValue*>(this + 1); }
    // True when `items` is the record's own room (never freed or reallocated on its own).
    bool ItemsInRecord() const { return items == reinterpret_cast<const RValue*>(this + 1); }

    int32_t count = 0;      // references held by array values and other holders
    int32_t arrayFlags = 0; // kArrayFlagImmutable: every write raises an error
    RValue* items = nullptr; // `length` values; null when empty (a block, or RecordItems)
    int64_t owner = 0;      // owner tag; 0 means unowned
    int32_t visitStamp = 0; // last visit of the text builder's recursion check
    int32_t length = 0;     // visible number of values

    // Storage behind `items` (at least `length`). Storage grows with spare room so that appending
    // one element at a time costs amortised constant time; the visible length grows exactly. The
    // spare room holds no values: its bytes are whatever the block held, and code that makes an item
    // there writes the whole item.
    int32_t capacity = 0;

    // Sets the visible length to newLength (growing storage as needed); new items are the real 0.
    void Grow(int32_t newLength);

    // Collector: marking queues every item; freeing releases the items and deletes the array (on the
    // collector thread strings, arrays and owned pointers among the items are left to the main
    // thread, which also deletes the array).
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    void Free(bool keepMap) override;
    void FreeOnThread(bool keepMap, void* deferList) override;
};

// The current owner (read and written inline: every script entry and exit saves and sets it).
extern int64_t g_CurrentArrayOwner;
inline int64_t Array_GetCurrentOwner() { return g_CurrentArrayOwner; }
inline void Array_SetCurrentOwner(int64_t owner) { g_CurrentArrayOwner = owner; }

// Saves the current owner, sets a new one, and restores the saved one on exit (also on exceptions).
class ArrayOwnerScope {
public:
    explicit ArrayOwnerScope(int64_t owner) : m_saved(Array_GetCurrentOwner()) { Array_SetCurrentOwner(owner); }
    ~ArrayOwnerScope() { Array_SetCurrentOwner(m_saved); }
    ArrayOwnerScope(const ArrayOwnerScope&) = delete;
    ArrayOwnerScope& operator=(const ArrayOwnerScope&) = delete;

private:
    int64_t m_saved;
};

// Filled by element access when an index is out of range, for the variable-access code to report.
struct ArrayIndexError {
    uint8_t failed;      // 1 after a failure
    int32_t index;       // the index asked for
    int32_t secondIndex; // 0 here
    int32_t length;      // the array's length, 0 when the value was no array
    int32_t last;        // -1
};
extern ArrayIndexError g_ArrayIndexError;

// A new empty array, count 1, unowned.
RefDynamicArrayOfRValue* Array_Create();
// Array_Create with storage for `capacity` items already behind it (length still 0), for a creator
// that knows how many items it will put in: filling them does not grow the storage step by step.
// More than 1024 items, and storage that cannot be had, are left to the writes, as for Array_Create.
RefDynamicArrayOfRValue* Array_CreateWithCapacity(int32_t capacity);
// A built-in's result becomes a new array of `count` reals (its old value released first), reported
// to the write barrier with the top root as holder.
void Array_SetRealsResult(RValue& result, const double* values, int32_t count);
void Array_SetRealsResult(RValue& result, const float* values, int32_t count);
// The collector's end of a dead array: deleted, or, when its item block holds 1 to 8 items, kept
// for Array_CreateWithCapacity of that many items to take again: its items released and its block
// zero bytes, everything else it owned released and every field as in a new array (count 0), out of
// the collector's table. Taking it back registers it and sets the count to 1.
void Array_Discard(RefDynamicArrayOfRValue* array);
// Frees every kept array (with the other reuse lists: PLObjectBase_FreeReuseLists).
void Array_FreeParked();
// How many dead arrays are kept.
int32_t Array_ParkedCount();
// How many array records the engine's allocator holds (live arrays, kept ones and those the collector
// has not deleted yet); any thread.
int32_t Array_RecordCount();
int32_t Array_AddRef(RefDynamicArrayOfRValue* array);
// Never frees.
int32_t Array_Release(RefDynamicArrayOfRValue* array);
// Sets the owner to the current owner when the array is unowned.
void Array_ClaimOwner(RefDynamicArrayOfRValue* array);
RValue* Array_GetItem(RefDynamicArrayOfRValue* array, int32_t index);
int32_t Array_GetLength(const RefDynamicArrayOfRValue* array);
// A new array (count 1, the given owner) holding copies of the items; the source loses one reference
// (the caller's reference moves to the copy). Null for null. Shallow.
RefDynamicArrayOfRValue* Array_Copy(RefDynamicArrayOfRValue* array, int64_t owner);

// Compiled code's element read: the address of item index. Errors: "trying to index variable that is
// not an array", "index out of bounds request %d maximum size is %d". While errors are suppressed a
// non-array gives the value's own address and an index out of range gives null.
RValue* RValue_ArrayIndex(RValue* value, int32_t index);

// The address of item index of an array argument, or null (index out of range, null array, another
// kind; "ARRAY argument is unset" is raised for an unset value first).
RValue* Arg_GetArrayElement(RValue* value, int32_t index);

// Compiled code's element store: copy-on-write, then the address of item index (growing the array).
// A value that holds no array becomes a new array owned by the current owner. Errors: "Unable to
// write to immutable array"; a negative index raises "index out of bounds request %d maximum size is
// %d" and gives null while errors are suppressed.
RValue* RValue_ArrayElementForWrite(RValue* value, int32_t index);

// The array whose item the last element reference that RValue_GetElement made points at.
extern RefDynamicArrayOfRValue* g_ElementReferenceArray;

// Engine element read (see the .cpp for the rules); true when an item was reached.
bool RValue_GetElement(RValue* destination, RValue* source, PLObjectBase* self, int32_t index, bool create,
                       bool grow);
// A property object's getter read into the destination (initialised), for element `index` or, with
// kNoIndex, the whole property: the getter runs on the object's target, else on self. True when the
// getter was called; otherwise (no getter, no target nor self: runtime errors) the real 0.
bool RValue_ReadThroughProperty(RValue* destination, PLObjectBase* property, PLObjectBase* self, int32_t index);
// Whether the value holds a property object (object type 4).
bool RValue_IsPropertyObject(const RValue* value);
// Engine element write.
void RValue_SetElement(RValue* destination, const RValue* source, PLObjectBase* self, int32_t index);
void Array_SetValue(RValue* arrayValue, const RValue* source, PLObjectBase* self, int32_t index);
// Writes source into destination (through a property object when destination is one).
void RValue_SetValue(RValue* destination, const RValue* source, PLObjectBase* self, int32_t index);

// The array a value holds, or null.
inline RefDynamicArrayOfRValue* RValue_GetArray(const RValue* v) {
    return v->Kind() == VALUE_ARRAY ? v->arr : nullptr;
}
