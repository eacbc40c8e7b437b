// Array objects of the object runtime: objects of class "Array" that keep their elements in a
// separate element store, with a "length" accessor and index names ("0", "1", ...; the empty name is
// index 0) that address elements.
//
// An array object carries its own get-own and put operations (the default delete); "length" is an
// accessor (attribute bits 6) of JS_ArrayLengthGet and JS_ArrayLengthSet; internal slot 0 holds the
// constructor link, internal slot 1 the element store. The element store is a plain object whose slot
// array holds the elements: its slot count is the allocated capacity, cells never written are unset
// (holes); the element count (the array's length) is kept in the store's property map under the
// internal id 0, apart from the slot array.
//
// Main thread only.
#pragma once

#include <cstdint>

class PLObjectBase;
struct RValue;

// The result (initialised) becomes a new array object with an empty element store of that capacity.
// Returns the array object.
PLObjectBase* JS_CreateArrayObject(RValue& result, int32_t capacity);
// The element store of an array (or arguments) object, null when internal slot 1 holds no object.
PLObjectBase* JS_ArrayStore(PLObjectBase* array);
// The store's element count.
uint32_t JS_ArrayStoreLength(PLObjectBase* store);
// A new element store of `length` undefined cells, its length `length` (0 when negative).
PLObjectBase* JS_NewFilledStore(int32_t length);
// Writes a counted copy of the value (attribute bits 6) into element `index`, growing the capacity
// (to capacity x 3 / 2, or index + 1 when that is not enough) and the length as needed. Always true.
bool JS_ArraySetElement(PLObjectBase* store, uint32_t index, const RValue* value);

// The element of an array object that a key selects (the bytecode interpreter's container read):
// out (raw) becomes a counted copy of element i, where i is the key's integer value (a real truncated
// toward zero, any other kind through the int32 argument reader, which raises for what it cannot
// read), or undefined when the key is undefined or i lies outside 0 .. length - 1. A hole is copied as
// it is (unset). False, leaving out alone, unless `object` is an object value holding an array object.
bool JS_ArrayGet(const RValue* object, const RValue* key, RValue* out);

// Opens `count` holes at the front of the store: the slot array is reallocated to exactly count + length
// cells (capacity and length both become that), the elements move up by count. False, changing
// nothing, when the store would exceed the most cells a store holds.
bool JS_ArrayStoreOpenFront(PLObjectBase* store, uint32_t count);

// The Array constructor's call and construct operation: one number argument gives an empty array of
// that capacity; one argument of another kind a one-element array; otherwise the arguments as elements
// (attribute bits 6).
void JS_ArrayConstruct(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
// Array.isArray: true exactly when argument 0 is an object value whose class name is "Array".
void JS_ArrayIsArray(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
// The natives of "length": the element count (0 for an object that is no array); setting it drops
// elements past the new length and reallocates the store to exactly that capacity (new cells
// undefined).
void JS_ArrayLengthGet(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);
void JS_ArrayLengthSet(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args);

// Index names: every character a decimal digit (the empty name included, as index 0). Returns false
// for other names and for indices above 4294967294.
bool JS_IndexName(const char* name, uint32_t* index);

// The array object's property operations: index names read the element (undefined past the length)
// and write it (growing the store); other names behave as on plain objects.
void JS_Array_GetOwnProperty(PLObjectBase* object, RValue* result, const char* name);
int JS_Array_DefineOwnProperty(PLObjectBase* object, const char* name, RValue* descriptor, bool throwFlag);
