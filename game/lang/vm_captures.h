// Closures that keep their captured values in themselves until someone outside the machine looks.
//
// A closure the machine makes (directly, vm_construct.h) whose captured variables are all locals of
// the running frame, none of them holding an array, keeps their values in its own inline cells instead
// of an `upvalues` array of upvalue objects, and is marked kObjectFlagFieldsDeferred. The first look
// at its `upvalues` or `upvalueCount` field, or at all its fields (a walk, a new field), from anywhere
// (the engine's object-field layer calls the maker installed here) makes the array and the upvalue
// objects as the machine made them for every closure before: an array made by the closure's body
// holding, in the function's upvalue order, one new upvalue object per value, each holding the value
// the closure's calls have left. From then on the closure is like any other, for good. `type` and
// `funktion` keep their cells throughout, so looking at them makes nothing.
//
// While the values are deferred the closure's cells 2 and 3 hold (cells 0 and 1: type and funktion):
//   two values          the values (kObjectFlagDeferredVariant set; the count is 2, a real)
//   otherwise           cell 2 the count as the function gave it (a real); cell 3 nothing (undefined)
//                       for none, the value itself for one, and for more a hidden array of the values
//                       which no one else holds.
// The collector marks and releases these cells as any other. A capture of an enclosing closure's
// upvalue shares that closure's upvalue object, so the enclosing closure has its upvalues made first
// and the new closure is made as before; a value that is an array is held by upvalue objects only
// (they are its owners, as before): such a capture, or a later write of an array, makes them too.
//
// Main thread only. Not for use outside the machine.
#pragma once

#include <cstdint>

#include "engine/core/object_base.h"
#include "engine/core/script_array.h"

namespace lang {

struct Constructors;

// The deferred values of a closure: `count` cells from `cells`, which belong to `holder` (the closure,
// or its hidden array) for the write barrier.
struct Captures {
    RValue* cells = nullptr;
    int32_t count = 0;
    PLObjectBase* holder = nullptr;
};
// Only for a closure whose values are deferred.
inline Captures CapturesOf(PLObjectBase* closure) {
    RValue* cells = closure->inlineCells;
    if (closure->flags & kObjectFlagDeferredVariant) return {cells + 2, 2, closure};
    const auto count = static_cast<int32_t>(cells[2].real);
    if (count <= 1) return {cells + 3, count, closure};
    RefDynamicArrayOfRValue* hidden = cells[3].arr;
    return {hidden->items, count, hidden};
}

// The most values a closure keeps in itself.
inline constexpr int32_t kMostDeferredValues = 64;
// The capture count of a closure made with this count cell when its values can be kept in the closure
// (a real of a whole number up to kMostDeferredValues, no flags), else -1.
int32_t DeferrableCount(const RValue* countCell);
// Whether the upvalue objects would be made directly now (their constructor's checks pass), so that
// making them later runs no constructor's script.
bool UpvaluesMadeDirectly(const Constructors& constructors);
// Keeps copies of the `count` values (none an array) in a closure just made by MakeClosure with its
// captures deferred (its upvalues cell undefined, its count cell a real `count`), and marks it.
void DeferCaptures(PLObjectBase* closure, int32_t count, const RValue* const* values);
// Writes value i (not an array) of a closure whose values are deferred, as a field write would.
void StoreCaptured(PLObjectBase* closure, int32_t i, const RValue& value);
// Makes the upvalues array and upvalue objects of a closure whose values are deferred, holding them.
void MakeUpvalueFields(PLObjectBase* closure);
// Installs the maker the object-field layer calls (kObjectFlagFieldsDeferred), for these closures and
// for the instances of vm_instances.h; done by every machine.
void InstallUpvalueFieldsMaker();

} // namespace lang
