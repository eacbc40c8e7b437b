/*
 * Implements array objects, whose elements live in a separate store object and not in the array's
 * own properties. The array's get-own and define operations turn index names into store cells and
 * pass other names to the default operations, while "length" is a native accessor over the store.
 * A store has a capacity, its slotCount, and a length kept in its property map, and the two may
 * differ. JS_ArrayStore is the common way from an array to its store, and growth and truncation
 * replace the whole cell block through Reallocate.
 */
#include "engine/core/script/array_objects.h"

#include <cmath>
#include <cstring>

#include "engine/base/memory_manager.h"
#include "engine/core/argument_readers.h"
#include "engine/core/gc.h"
#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/error_objects.h"
#include "engine/core/script/native_function.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/standard_prototypes.h"

namespace {

constexpr int32_t kLengthId = 0;       // in the store's property map
constexpr int32_t kStoreSlot = 1;      // internal slot of the array object
// Elements and the "length" property are configurable and writable but not enumerable.
constexpr uint32_t kElementBits = kValueFlagConfigurable | kValueFlagWritable;
// The most cells a store may hold (a length or index beyond it is refused rather than allocated).
constexpr uint32_t kMostCells = 1u << 26;

// Only the recorded number changes; the caller has to make the cells match it.
void SetLength(PLObjectBase* store, uint32_t length) {
    RValue* cell = store->FindOrAddSlot(kLengthId);
    RValue_FreeToUndefined(cell);
    RValue_SetReal(cell, static_cast<double>(length));
}

// Gives the store exactly `capacity` cells: cells past it are released, new ones take `fill`.
void Reallocate(PLObjectBase* store, uint32_t capacity, uint32_t fill) {
    RValue* old = store->Slots();
    const uint32_t oldCount = static_cast<uint32_t>(store->slotCount);
    // Only the cells that will be dropped are released. Going from 4 cells to 2 releases cells 2
    // and 3, while 0 and 1 move to the new block with their references.
    for (uint32_t i = capacity; i < oldCount; ++i) RValue_FreeToUndefined(&old[i]);
    RValue* cells = capacity ? static_cast<RValue*>(MemoryManager_Alloc(capacity * sizeof(RValue), __FILE__, __LINE__, true))
                             : nullptr;
    const uint32_t kept = capacity < oldCount ? capacity : oldCount;
    // A bit copy hands each reference over to the new block, so the old cells must not be released
    // afterwards, only their memory freed.
    if (kept) std::memcpy(static_cast<void*>(cells), old, kept * sizeof(RValue));
    for (uint32_t i = kept; i < capacity; ++i) {
        cells[i] = RValue_MakeUndefined();
        if (fill == VALUE_UNSET) RValue_SetUnset(&cells[i]);
    }
    if (old) MemoryManager_Free(old);
    // With a capacity of 0 the store ends with no block and a slotCount of 0, a state
    // JS_ArrayStore still accepts.
    store->SetSlots(cells);
    store->slotCount = static_cast<int32_t>(capacity);
}

// The capacity is only a reserve: the cells start unset and the length is 0, unlike
// JS_NewFilledStore, where every cell counts at once.
PLObjectBase* NewStore(int32_t capacity) {
    PLObjectBase* store = PLObjectBase_Create(capacity > 0 ? capacity : 0, VALUE_UNSET, OBJECT_TYPE_PLAIN, true);
    if (store) SetLength(store, 0);
    return store;
}

} // namespace

bool JS_IndexName(const char* name, uint32_t* index) {
    if (!name) return false;
    uint64_t value = 0;
    for (const char* p = name; *p; ++p) {
        if (*p < '0' || *p > '9') return false;
        value = value * 10 + static_cast<uint64_t>(*p - '0');
        // The test runs after every digit, so value is below 2^32 before each multiplication and
        // cannot overflow 64 bits however long the name is. The name 4294967294 is the largest
        // index; 4294967295 is an ordinary property name.
        if (value > 4294967294ull) return false;
    }
    *index = static_cast<uint32_t>(value);
    return true;
}

bool JS_ArrayGet(const RValue* object, const RValue* key, RValue* out) {
    // False means only that object is no array, in which case out is not written. A key outside
    // the array still returns true, with out undefined.
    if (object->Kind() != VALUE_OBJECT || !JS_IsClass(object->obj, "Array")) return false;
    *out = RValue_MakeUndefined();
    if (key->Kind() == VALUE_UNDEFINED) return true;
    // Real keys are cut towards zero, so 2.7 reads element 2 and -0.5 reads element 0. NaN fails
    // the range comparisons below and gives undefined.
    const double i = key->Kind() == VALUE_REAL ? std::trunc(key->real) : static_cast<double>(Arg_GetInt32(key, 0));
    PLObjectBase* store = JS_ArrayStore(object->obj);
    if (store && i >= 0 && i < JS_ArrayStoreLength(store) && i < store->slotCount)
        RValue_Copy(out, &store->Slots()[static_cast<uint32_t>(i)]);
    return true;
}

// The class of the object is not checked, so arguments objects, which keep their store in the same
// slot, can use this too.
PLObjectBase* JS_ArrayStore(PLObjectBase* array) {
    if (!array) return nullptr;
    const RValue* cell = array->FindSlot(kStoreSlot);
    PLObjectBase* store = cell && cell->Kind() == VALUE_OBJECT ? cell->obj : nullptr;
    // Only what a store looks like: a length entry and a slot array of slotCount cells.
    if (!store || (store->slotCount > 0 && !store->Slots())) return nullptr;
    const RValue* length = store->FindSlot(kLengthId);
    return length && length->Kind() == VALUE_REAL ? store : nullptr;
}

uint32_t JS_ArrayStoreLength(PLObjectBase* store) {
    const RValue* cell = store ? store->FindSlot(kLengthId) : nullptr;
    // A missing store counts as length 0, so callers may ask for the length before testing the
    // pointer.
    return cell && cell->Kind() == VALUE_REAL ? static_cast<uint32_t>(cell->real) : 0;
}

PLObjectBase* JS_NewFilledStore(int32_t length) {
    if (length < 0) length = 0;
    PLObjectBase* store = PLObjectBase_Create(length, VALUE_UNDEFINED, OBJECT_TYPE_PLAIN, true);
    // The length covers all the cells from the start, so each one can be addressed by index
    // straight away.
    if (store) SetLength(store, static_cast<uint32_t>(length));
    return store;
}

bool JS_ArraySetElement(PLObjectBase* store, uint32_t index, const RValue* value) {
    if (!store || index >= kMostCells) return false;
    GCRootScope root(store);
    const uint32_t capacity = static_cast<uint32_t>(store->slotCount);
    if (index >= capacity) {
        // Growing by half keeps repeated appends from reallocating each time. With 8 cells, index
        // 8 gives 12 cells; index 20 is past 12 and gives exactly 21; an empty store with index 0
        // gets 1.
        const uint32_t grown = capacity * 3 / 2;
        Reallocate(store, grown > index ? grown : index + 1, VALUE_UNSET);
    }
    // The length only ever grows here. Writing index 5 into an array of length 2 makes it 6, and
    // cells newly added between them are unset.
    if (index >= JS_ArrayStoreLength(store)) SetLength(store, index + 1);
    RValue copy;
    // The copy is taken before the old cell is released, so storing a cell's value back into
    // itself does not lose it.
    RValue_Copy(&copy, value);
    RValue* cell = &store->Slots()[index];
    cell->Free();
    *cell = copy;
    // Elements get these fixed bits whatever flags the value carried, including the ones of a
    // descriptor passed by JS_Array_DefineOwnProperty.
    cell->flags = kElementBits;
    return true;
}

bool JS_ArrayStoreOpenFront(PLObjectBase* store, uint32_t count) {
    const uint32_t length = JS_ArrayStoreLength(store);
    // Count is checked first so that the subtraction cannot wrap below zero, and comparing this
    // way avoids a sum that could overflow.
    if (!store || count >= kMostCells || length >= kMostCells - count) return false;
    GCRootScope root(store);
    const uint32_t total = count + length;
    RValue* cells = static_cast<RValue*>(MemoryManager_Alloc(total * sizeof(RValue), __FILE__, __LINE__, true));
    RValue* old = store->Slots();
    const uint32_t oldCount = static_cast<uint32_t>(store->slotCount);
    for (uint32_t i = 0; i < count; ++i) RValue_SetUnset(&(cells[i] = RValue_MakeUndefined()));
    // Only cells within the length move. Opening 2 places before [a, b] gives [unset, unset, a, b]
    // with length 4 and no spare capacity.
    const uint32_t kept = length < oldCount ? length : oldCount;
    if (kept) std::memcpy(static_cast<void*>(cells + count), old, kept * sizeof(RValue));
    for (uint32_t i = count + kept; i < total; ++i) RValue_SetUnset(&(cells[i] = RValue_MakeUndefined()));
    // Spare cells past the old length are not carried over, so they are released before their
    // block is freed.
    for (uint32_t i = kept; i < oldCount; ++i) RValue_FreeToUndefined(&old[i]);
    if (old) MemoryManager_Free(old);
    store->SetSlots(cells);
    store->slotCount = static_cast<int32_t>(total);
    SetLength(store, total);
    return true;
}

PLObjectBase* JS_CreateArrayObject(RValue& result, int32_t capacity) {
    result.Free();
    PLObjectBase* array =
        JS_NewPlainObjectWithPrototype(&result, JS_GetStandardPrototype(StandardPrototype::Array), "Array");
    if (!array) return nullptr;
    GCRootScope root(array);
    array->flags |= kObjectFlagExtensible;
    PLObjectExtra& extra = array->OwnExtra();
    // From here on named access goes through these functions, which find the store by its slot;
    // until the store is attached below they fall back to the default operations.
    extra.getOwnPropertyFn = JS_Array_GetOwnProperty;
    extra.putPropertyFn = JS_Array_DefineOwnProperty;
    extra.deletePropertyFn = JS_DefaultDeleteProperty;
    array->AddObject("length", Accessor_CreateNative(JS_ArrayLengthGet, JS_ArrayLengthSet), kElementBits);
    JS_AttachConstructorLink(array);
    array->FindOrAddSlot(0)->flags = 0;
    PLObjectBase* store = NewStore(capacity);
    RValue* slot = array->FindOrAddSlot(kStoreSlot);
    RValue_FreeToUndefined(slot);
    *slot = RValue_MakeObject(store);
    GC_WriteBarrier(array, store);
    return array;
}

void JS_ArrayConstruct(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    // A single number only reserves room: 5 gives 5 cells and length 0. A number that is negative,
    // NaN or at least kMostCells reserves nothing, and a single argument of another kind becomes
    // element 0.
    const bool capacityOnly = argc == 1 && args[0].Kind() == VALUE_REAL;
    const uint32_t asked = capacityOnly && args[0].real >= 0 && args[0].real < kMostCells
                               ? static_cast<uint32_t>(args[0].real)
                               : 0;
    // At least 8 cells are made, and never fewer than there are arguments, so the loop below does
    // not reallocate. Three arguments give 8 cells and length 3.
    PLObjectBase* array = JS_CreateArrayObject(result, static_cast<int32_t>(capacityOnly ? asked : (argc > 8 ? argc : 8)));
    PLObjectBase* store = JS_ArrayStore(array);
    if (!store || capacityOnly) return;
    for (int i = 0; i < argc; ++i) JS_ArraySetElement(store, static_cast<uint32_t>(i), &args[i]);
}

void JS_ArrayIsArray(RValue& result, PLObjectBase*, PLObjectBase*, int argc, RValue* args) {
    RValue_SetBool(&result, argc > 0 && args[0].kind == VALUE_OBJECT && JS_IsClass(args[0].obj, "Array"));
}

void JS_ArrayLengthGet(RValue& result, PLObjectBase* self, PLObjectBase*, int, RValue*) {
    // A getter can run with any object as self, so one that is not an array reports 0.
    PLObjectBase* store = JS_IsClass(self, "Array") ? JS_ArrayStore(self) : nullptr;
    RValue_SetReal(&result, store ? static_cast<double>(JS_ArrayStoreLength(store)) : 0.0);
}

void JS_ArrayLengthSet(RValue&, PLObjectBase* self, PLObjectBase*, int argc, RValue* args) {
    PLObjectBase* store = JS_IsClass(self, "Array") ? JS_ArrayStore(self) : nullptr;
    if (!store || argc < 1) return;
    const uint32_t n = Arg_GetUint32(args, 0);
    // The bound also guarantees that n fits the signed slotCount.
    if (n >= kMostCells) {
        JS_ThrowRangeError("Invalid array length");
        return;
    }
    // The block is cut or grown to exactly n, so the reserve is lost: setting 3 on an array with 8
    // cells leaves 3. Cells added here are undefined, where growth by index adds unset ones.
    if (n != static_cast<uint32_t>(store->slotCount)) Reallocate(store, n, VALUE_UNDEFINED);
    SetLength(store, n);
}

void JS_Array_GetOwnProperty(PLObjectBase* object, RValue* result, const char* name) {
    uint32_t index = 0;
    PLObjectBase* store = JS_ArrayStore(object);
    if (!store || !JS_IndexName(name, &index)) {
        JS_DefaultGetOwnProperty(object, result, name);
        return;
    }
    // An index past the end reads as undefined and not as unset, so it does not look like an
    // absent property.
    if (index < JS_ArrayStoreLength(store) && index < static_cast<uint32_t>(store->slotCount)) *result = store->Slots()[index];
    else *result = RValue_MakeUndefined();
}

int JS_Array_DefineOwnProperty(PLObjectBase* object, const char* name, RValue* descriptor, bool throwFlag) {
    uint32_t index = 0;
    PLObjectBase* store = JS_ArrayStore(object);
    if (!store || !JS_IndexName(name, &index)) return JS_DefaultDefineOwnProperty(object, name, descriptor, throwFlag);
    // With a store at hand this fails only for an index of kMostCells or more: 67108864 is a valid
    // index name but is refused with a range error.
    if (!JS_ArraySetElement(store, index, descriptor)) {
        JS_ThrowRangeError("Invalid array length");
        return kPutRejected;
    }
    return kPutDefined;
}
