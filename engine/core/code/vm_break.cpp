// The break instruction's array and static operations: chkindex, pushaf, popaf, pushac, setowner,
// isstaticok, setstatic, savearef and restorearef.
//
// Element references. pushac leaves on the stack a reference to an element of an array, which pushaf,
// popaf and the next pushac use later; a push with the create flag leaves one too. The code that runs
// in between may grow, shrink or drop that array, which moves or frees its storage, so a reference
// never holds the element's address: it holds the array (one counted reference, and the collector marks
// the array through the run's cells) and the index, and the element is found again, bounds-checked, at
// each use. On the stack a reference is an owned pointer value (kind pointer, flags bit 3) to an
// ElementReference: every path that releases a cell deletes it, and a copy of it (a store into a
// variable, an argument of a call) is a plain pointer value that nothing follows. The check before a
// code runs lets only these operations take what pushac leaves.

#include <cstdint>

#include "engine/core/code/code_records.h"
#include "engine/core/code/vm_cells.h"
#include "engine/core/gc.h"
#include "engine/core/object_base.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script_array.h"

using namespace vm;

namespace {

constexpr int32_t kIndexLimit = 32000;
// The property id of the static object's initialised marker (one below the first user variable id).
constexpr int32_t kStaticInitialisedId = 99999;
constexpr const char* kIndexOutOfRange = "Variable Index [%d] out of range [%d]";

class ElementReference final : public OwnedObject {
public:
    ElementReference(RefDynamicArrayOfRValue* a, int32_t i) : array(a), index(i) { Array_AddRef(array); }
    ~ElementReference() override { Array_Release(array); }
    ElementReference(const ElementReference&) = delete;
    ElementReference& operator=(const ElementReference&) = delete;

    RefDynamicArrayOfRValue* const array;
    const int32_t index;
};

ElementReference* ReferenceOf(const RValue* cell) {
    if (KindOf(cell) != VALUE_PTR || !(cell->flags & kValueFlagOwned) || !cell->ptr) return nullptr;
    return dynamic_cast<ElementReference*>(static_cast<OwnedObject*>(cell->ptr));
}

// Makes a released (or raw) cell a reference to element `index` of the array.
void SetReference(RValue* cell, RefDynamicArrayOfRValue* array, int32_t index) {
    cell->ptr = static_cast<OwnedObject*>(new ElementReference(array, index));
    SetCellKind(cell, VALUE_PTR);
    cell->flags = kValueFlagOwned;
}

// The element a reference names; null after raising when the array no longer has it.
RValue* Resolve(const ElementReference* ref) {
    if (ref->index < ref->array->length) return &ref->array->items[ref->index];
    Error_Runtime(kIndexOutOfRange, ref->index, ref->array->length);
    return nullptr;
}

// The value a cell stands for: the element a reference names, else the cell itself (null after an
// error).
RValue* Follow(RValue* cell) {
    if (const ElementReference* ref = ReferenceOf(cell)) return Resolve(ref);
    return cell;
}

// The current array holder (the array whose element the last pushac referenced) and the one savearef
// keeps: array values holding one reference each, else undefined.
RValue g_holder = RValue_MakeUndefined();
RValue g_savedHolder = RValue_MakeUndefined();

void Hold(RValue* holder, RefDynamicArrayOfRValue* array) {
    if (array) Array_AddRef(array);
    RValue_FreeToUndefined(holder);
    if (!array) return;
    holder->arr = array;
    holder->flags = 0;
    holder->kind = VALUE_ARRAY;
}

struct IndexFailure {
    bool failed;
    int32_t index;
    int32_t length;
};
IndexFailure TakeIndexFailure() {
    const IndexFailure failure{g_ArrayIndexError.failed != 0, g_ArrayIndexError.index, g_ArrayIndexError.length};
    g_ArrayIndexError.failed = 0;
    return failure;
}
void RaiseIndexFailure(const IndexFailure& failure) {
    if (failure.failed) Error_Runtime(kIndexOutOfRange, failure.index, failure.length);
}

// chkindex: the int32 on top (left there) must lie in [0, 32000).
RValue* CheckIndex(RValue* sp, VMState* st) {
    if (sp->i32 < 0) VM_Error(st, "Array index must be positive");
    else if (sp->i32 >= kIndexLimit) VM_Error(st, "Array index must be < %d", kIndexLimit);
    return sp;
}

// pushaf: [index, value] -> [element index of the value].
RValue* PushElement(RValue* sp, VMState* st) {
    const int32_t index = sp->i32;
    RValue* cell = sp + 1;
    RValue result = RValue_MakeReal(0.0);
    IndexFailure failure{};
    if (RValue* source = Follow(cell)) {
        g_ArrayIndexError.failed = 0;
        if (!RValue_GetElement(&result, source, st->self, index, false, false)) failure = TakeIndexFailure();
    }
    RValue_FreeToUndefined(cell);
    *cell = result;
    RaiseIndexFailure(failure);
    return cell;
}

// popaf: [index, reference, value] -> []: stores the value at `index` of the referenced element.
RValue* PopElement(RValue* sp, VMState* st) {
    const int32_t index = sp->i32;
    RValue* refCell = sp + 1;
    RValue* value = sp + 2;
    IndexFailure failure{};
    if (const ElementReference* ref = ReferenceOf(refCell)) {
        if (RValue* target = Resolve(ref)) {
            g_ArrayIndexError.failed = 0;
            // The array that holds the element is the holder of what the store makes or copies.
            GCRootScope root(ref->array);
            RValue_SetElement(target, value, st->self, index);
            failure = TakeIndexFailure();
        }
    } else {
        Error_Runtime("Array setup incorrect");
    }
    Hold(&g_holder, nullptr);
    RValue_FreeToUndefined(refCell);
    RValue_FreeToUndefined(value);
    RaiseIndexFailure(failure);
    return sp + 3;
}

// pushac: [index, array] -> [reference to element index]; the element becomes an array unless it is one.
RValue* PushElementReference(RValue* sp) {
    const int32_t index = sp->i32;
    RValue* cell = sp + 1;
    RValue* source = Follow(cell);
    if (!source) return cell;
    if (KindOf(source) != VALUE_ARRAY) {
        Error_Runtime("variable is not an array");
        return cell;
    }
    RefDynamicArrayOfRValue* array = source->arr;
    if (array) Array_ClaimOwner(array);
    if (array && index >= 0) {
        if (index >= array->length) array->Grow(index + 1);
        // Growth fails only when the storage cannot be had; the array is then unchanged.
        if (index < array->length) {
            RValue* item = &array->items[index];
            if (KindOf(item) != VALUE_ARRAY) {
                RValue_FreeToUndefined(item);
                item->arr = Array_Create();
                item->flags = 0;
                item->kind = VALUE_ARRAY;
                GC_WriteBarrier(array, item->arr);
            }
            Hold(&g_holder, array);
            // The new reference keeps the array while the cell's old value (which may be the only
            // other holder) is released.
            RValue made;
            SetReference(&made, array, index);
            RValue_FreeToUndefined(cell);
            *cell = made;
            return cell;
        }
    }
    Error_Runtime(kIndexOutOfRange, index, array ? array->length : 0);
    return cell;
}

// isstaticok: pushes 1 when the code's static object carries the initialised marker, else 0.
RValue* IsStaticInitialised(RValue* sp, VMState* st) {
    bool set = false;
    if (st->code) {
        const RValue* slot = st->code->GetStaticObject()->PeekSlot(kStaticInitialisedId);
        set = slot && slot->Kind() != VALUE_UNSET;
    }
    SetInt32(--sp, set ? 1 : 0);
    return sp;
}

// setstatic: sets the code's static object's initialised marker to the real 1.
void SetStaticInitialised(VMState* st) {
    if (!st->code) return;
    RValue* slot = st->code->GetStaticObject()->GetSlot(kStaticInitialisedId);
    RValue_FreeToUndefined(slot);
    *slot = RValue_MakeReal(1.0);
}

} // namespace

RValue* DoBreak(uint32_t word, RValue* sp, const uint8_t*, VMState* st) {
    switch (Immediate(word)) {
    case kBreakCheckIndex: return CheckIndex(sp, st);
    case kBreakPushElement: return PushElement(sp, st);
    case kBreakPopElement: return PopElement(sp, st);
    case kBreakPushElementRef: return PushElementReference(sp);
    case kBreakSetOwner:
        Array_SetCurrentOwner(static_cast<int64_t>(sp->i32));
        return sp + 1;
    case kBreakIsStaticOk: return IsStaticInitialised(sp, st);
    case kBreakSetStatic: SetStaticInitialised(st); return sp;
    case kBreakSaveHolder: Hold(&g_savedHolder, RValue_GetArray(&g_holder)); return sp;
    case kBreakRestoreHolder:
        Hold(&g_holder, RValue_GetArray(&g_savedHolder));
        Hold(&g_savedHolder, nullptr);
        return sp;
    default:
        // Breakpoints never stand in the code (vm_debug.h); the check refuses the break word itself.
        VM_Error(st, "Unhandled break instruction %08x", static_cast<uint32_t>(Immediate(word)));
        return sp;
    }
}

void VM_TakeElementReference(RValue* cell, int32_t index) {
    RefDynamicArrayOfRValue* array = g_ElementReferenceArray;
    g_ElementReferenceArray = nullptr;
    const bool known = array && index >= 0 && index < array->length && &array->items[index] == cell->ptr;
    if (known) SetReference(cell, array, index);
    else SetUndefined(cell);
}

void VM_MarkElementReference(const RValue* cell) {
    if (const ElementReference* ref = ReferenceOf(cell)) GC_QueueObject(ref->array, false);
}

void VM_MarkArrayHolders() {
    GC_QueueValue(&g_holder);
    GC_QueueValue(&g_savedHolder);
}

void VM_ReleaseArrayHolders() {
    Hold(&g_holder, nullptr);
    Hold(&g_savedHolder, nullptr);
}
