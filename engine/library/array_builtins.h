// The array built-ins: creation, length queries, element get and set (plain, pre- and post-assignment,
// two-dimensional), push, pop, insert, delete, resize, copy, comparison and sorting; and the element
// entry points that compiled scripts call directly, without going through the built-in table.
//
// The array model (reference count, owner tag, copy-on-write, element access) is in
// engine/core/script_array.h. How the built-ins use it:
//  - "Followed": where stated, a first argument of kind pointer that points at a value is replaced by
//    that value before anything else.
//  - An array value that holds no array object counts as "not an array" unless stated otherwise.
//  - Plain writes (array_set and its forms, array_create, array_copy) store in place with
//    Array_SetValue, without the copy-on-write check. The writes of array_push, array_insert and the
//    two-dimensional forms run with the current array owner set to the array's own owner, so that they
//    too go in place.
//  - Growth fills the new slots with the real 0. Removing an element releases what it holds.
//  - array_resize, array_insert, array_delete and array_sort refuse an immutable array with "Unable to
//    resize an immutable array".
//  - Every failure is raised as a runtime error; after one, the array keeps whatever changed before
//    the failing step.
//
// Main thread only: the current array owner, the index-error record and the sort comparator are single
// global slots.
#pragma once

#include <cstdint>

struct RValue;
class PLObjectBase;
class RefDynamicArrayOfRValue;

// ---------------------------------------------------------------------------------------------------
// Entry points of compiled code (the owner setter is Array_SetCurrentOwner, engine/core/script_array.h)

// Element read: the array value is followed; when it holds an array, element `index` is read into the
// result (initialised) as RValue_GetElement does with the create flag and no growth; an index out of range
// raises "array_get :: Index [%d] out of range [%d]". Any other value makes the result undefined.
// Returns the result.
RValue& Array_GetIntrinsic(RValue& result, RValue* arrayValue, int32_t index, bool create);

// Element write in place: the array value is followed; when it holds an array, the value is stored at
// `index` with Array_SetValue (growing the array). Errors: "array_set :: variable Index [%d] out of
// range [%d]" (negative index), "array_set :: takes 3 arguments" (an array value without an array),
// "array_set :: argument 0 is not an array" (any other value).
void Array_SetIntrinsic(RValue* arrayValue, int32_t index, const RValue* value);

// The two-dimensional store behind array_set_2D: element i of the (followed) array is made an array
// when it is none (the outer array grows to i + 1 when needed), with the current owner set to the outer
// array's owner for that step; then the value is stored in place at j of the inner array. An array
// value without an array does nothing. Errors: "array_set_2d :: argument 0 is not an array",
// "array_set_2D :: first referenced entry is not an array", "array_set_2d :: variable Index [%d] out of
// range [%d]".
void Array_Set2D(RValue* arrayValue, int32_t i, int32_t j, const RValue* value);

// Compares the contents of two arrays (null counts as empty): c = length(b) - length(a); while c is 0,
// items are compared in order, recursively where both are arrays, otherwise with RValue_Compare(b[i],
// a[i], MathEpsilon) in the lenient (equality) mode. Returns c; 0 means equal. An array met again while
// it is already being compared against the same partner (a cycle) counts as equal at that point.
int32_t Array_CompareContents(RefDynamicArrayOfRValue* a, RefDynamicArrayOfRValue* b);

// The comparison function of the array_sort in progress (a method value), or null. Set for the
// duration of one sort and restored afterwards, also when the sort raises.
extern const RValue* ArraySort_Comparator;

// Calls ArraySort_Comparator with the two values as its arguments and gives its result as an int32
// (RValue_ToInt32): negative puts `a` before `b`.
int32_t ArraySort_ByFunction(PLObjectBase* self, PLObjectBase* other, const RValue* a, const RValue* b);

// ---------------------------------------------------------------------------------------------------
// Quick forms, for callers that keep a call's arguments in place (a virtual machine's stack) and
// would otherwise copy them for the body: each does what its body does when called with `self` and
// these arguments, for the calls it takes, reading the arguments and never changing or releasing
// them; `result` must be undefined on entry and is the caller's own value, which the collector sees
// as a root (a machine's stack slot), never a cell of an object: so get's copy of an object item
// into it gives the write barrier no holder to remember while no collection is under way (the
// body reports the built-in's self). Each returns false, having done nothing, for every other
// call, which the body then makes: another argument count (get 2, set 3, push 2, pop 1, length 1), a
// first argument that is no array value holding an array, an index that is not a real within the
// array, an immutable array, a push that needs more storage, a store over a property object. None of
// them raises an error.

bool Array_GetQuick(PLObjectBase* self, int argc, const RValue* args, RValue& result);
bool Array_SetQuick(PLObjectBase* self, int argc, const RValue* args, RValue& result);
bool Array_PushQuick(PLObjectBase* self, int argc, const RValue* args, RValue& result);
bool Array_PopQuick(PLObjectBase* self, int argc, const RValue* args, RValue& result);
bool Array_LengthQuick(PLObjectBase* self, int argc, const RValue* args, RValue& result);

// ---------------------------------------------------------------------------------------------------
// Built-ins

// Registers, in this order: array_length 1, array_length_1d 1, array_length_2d 2, array_height_2d 1,
// array_get 2, array_set 3, array_set_pre 3, array_set_post 3, array_get_2D 2, array_set_2D 3,
// array_set_2D_pre 3, array_set_2D_post 3, array_equals 2, array_create -1, array_copy 5,
// array_resize 2, array_push -1, array_pop 1, array_insert -1, array_delete 3, array_sort 2,
// @@array_set_owner@@ 1. The function ids follow from this order.
void Array_RegisterFunctions();

// The built-in bodies (built-in signature: result, self, other, argument count, arguments).
//
//  array_length(array)              number of elements; undefined when not an array (also array_length_1d)
//  array_length_2d(array, i)        number of elements of the array at element i; 0 when that is none
//  array_height_2d(array)           number of elements; 0 when not an array
//  array_get(array, index [, create])          the element (array followed)
//  array_set / _pre / _post(array, index, value)  undefined / the new value / the old element
//  array_get_2D(array, i, j)                    element j of the array at element i
//  array_set_2D / _pre / _post(array, i, j, value)  undefined / the new value / the old element
//  array_push(array, value...)      appends the values (the array grows once)
//  array_pop(array)                 the last element, removed; undefined for an empty array
//  array_insert(array, index, value...)   inserts the values at index; past the end leaves zeros between
//  array_delete(array, index, count)      removes up to count elements; a negative count removes none
//  array_resize(array, size)        sets the length; a negative size changes nothing
//  array_copy(dest, dest index, source, source index, length)
//                                   copies as through a temporary (overlapping ranges of one array keep
//                                   the source values); source positions out of range and negative
//                                   destination indices are skipped; the destination grows as needed
//  array_equals(a, b)               Array_CompareContents(a, b) == 0
//  array_create(size [, value])     new array of size elements (real 0 when no value), owned by the
//                                   current array owner
//  array_sort(array, order)         order is a method (comparison function) or read as a bool (true
//                                   ascending, false descending by RValue_Compare). A comparator that
//                                   raises leaves the array as it was; an inconsistent one still gives
//                                   some order of the same values
//  @@array_set_owner@@(owner)       sets the current array owner (int64)
#define DOREVU_ARRAY_BUILTIN(name) \
    void name(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args)
DOREVU_ARRAY_BUILTIN(F_ArrayLength);
DOREVU_ARRAY_BUILTIN(F_ArrayLength2D);
DOREVU_ARRAY_BUILTIN(F_ArrayHeight2D);
DOREVU_ARRAY_BUILTIN(F_ArrayGet);
DOREVU_ARRAY_BUILTIN(F_ArraySet);
DOREVU_ARRAY_BUILTIN(F_ArraySetPre);
DOREVU_ARRAY_BUILTIN(F_ArraySetPost);
DOREVU_ARRAY_BUILTIN(F_ArrayGet2D);
DOREVU_ARRAY_BUILTIN(F_ArraySet2D);
DOREVU_ARRAY_BUILTIN(F_ArraySet2DPre);
DOREVU_ARRAY_BUILTIN(F_ArraySet2DPost);
DOREVU_ARRAY_BUILTIN(F_ArrayEquals);
DOREVU_ARRAY_BUILTIN(F_ArrayCreate);
DOREVU_ARRAY_BUILTIN(F_ArrayCopy);
DOREVU_ARRAY_BUILTIN(F_ArrayResize);
DOREVU_ARRAY_BUILTIN(F_ArrayPush);
DOREVU_ARRAY_BUILTIN(F_ArrayPop);
DOREVU_ARRAY_BUILTIN(F_ArrayInsert);
DOREVU_ARRAY_BUILTIN(F_ArrayDelete);
DOREVU_ARRAY_BUILTIN(F_ArraySort);
DOREVU_ARRAY_BUILTIN(F_ArraySetOwner);
#undef DOREVU_ARRAY_BUILTIN
