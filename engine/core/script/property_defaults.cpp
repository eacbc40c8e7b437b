/*
 * Reads, defines, deletes and assigns properties of script objects by name. A request enters
 * through a dispatcher, which takes the nearest matching callback on the prototype chain but runs
 * it on the object that was asked about; the default callbacks then turn the name into a variable
 * id and work on that object's own cells. Assignment is layered on top: JS_Put asks JS_CanPut,
 * then either calls a setter or builds a descriptor and passes it to a define operation. Attribute
 * bits travel in the flags word of the value, so that word has to be set on purpose before each
 * store. Reads hand out borrowed bits, while stores make counted copies.
 */
#include "engine/core/script/property_defaults.h"

#include <cstring>

#include "engine/core/code/variable_names.h"
#include "engine/core/gc.h"
#include "engine/core/object_base.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/accessors.h"
#include "engine/core/script/arguments_object.h"
#include "engine/core/script/array_objects.h"
#include "engine/core/script/error_objects.h"
#include "engine/core/script/native_function.h"
#include "engine/core/script/standard_prototypes.h"

namespace {

constexpr uint32_t kAttributeBits = kValueFlagEnumerable | kValueFlagConfigurable | kValueFlagWritable;

bool IsUnsetValue(const RValue* v) { return v->Kind() == VALUE_UNSET; }
// Defining and JS_CanPut treat undefined as absent, but JS_GetProperty and JS_Put test only for
// unset. An own property holding undefined therefore still ends a chain read, and it keeps its
// attribute bits on assignment.
bool IsAbsent(const RValue* v) { return v->Kind() == VALUE_UNSET || v->Kind() == VALUE_UNDEFINED; }

int Reject(bool throwFlag) { return throwFlag ? kPutRejectedThrow : kPutRejected; }

// Stores a counted copy of value with the given flags word into the object's property of that name,
// creating the property when the object has none yet. The object is the write barrier's holder.
void StoreProperty(PLObjectBase* object, const char* name, const RValue* value, uint32_t flags) {
    const int32_t id = Code_Variable_FindAllocSlot(name);
    if (id < 0) return;
    RValue copy;
    RValue_Copy(&copy, value); // taken before the cell is released: value may be that cell's own copy
    // Replaces whatever flags came with the value, so the stored attributes are exactly those the
    // caller decided on.
    copy.flags = flags;
    RValue* cell = object->FindOrAddSlot(id);
    // The old contents go first because the next line is a plain bit store. That store hands the
    // reference gained by the copy to the cell, so the copy must not be freed afterwards.
    cell->Free();
    *cell = copy;
}

// Returns the callback alone, not the object that carried it. Callers pass their own object to it,
// so a callback borrowed from a prototype still reads the object in question.
GetOwnPropertyFn FindGetOwn(PLObjectBase* object) {
    for (PLObjectBase* o = object; o; o = o->prototype)
        if (GetOwnPropertyFn fn = o->GetOwnPropertyFunction()) return fn;
    return nullptr;
}

} // namespace

PLObjectBase* JS_NewPlainObject(RValue* destination) {
    PLObjectBase* object = RValue_NewStruct(destination);
    if (!object) return nullptr;
    if (PLObjectBase* prototype = JS_GetObjectPrototype()) {
        PLObjectBase_SetPrototype(object, prototype);
        GC_WriteBarrier(object, prototype);
    }
    object->flags |= kObjectFlagExtensible;
    object->className = "Object";
    JS_SetDefaultPropertyOperations(object);
    return object;
}

PLObjectBase* JS_NewPlainObjectWithPrototype(RValue* destination, PLObjectBase* prototype, const char* className) {
    // RValue_NewStruct, inline.
    PLObjectBase* object =
        PLObjectBase_Create(Object_GetInstanceVariableCount(), VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
    // The destination is filled before the null test, so when creation yields null the caller
    // holds an object value with a null payload and not raw memory.
    destination->obj = object;
    destination->flags = 0;
    destination->kind = VALUE_OBJECT;
    if (!object) return nullptr;
    GC_WriteBarrier(GC_TopRoot(), object);
    // The store of the Object prototype that JS_NewPlainObject makes still passes the barrier (during a
    // collection it may queue the prototype); the field itself takes the given prototype at once.
    if (PLObjectBase* objectPrototype = JS_GetObjectPrototype()) GC_WriteBarrier(object, objectPrototype);
    object->prototype = prototype;
    if (prototype) GC_WriteBarrier(object, prototype);
    object->flags |= kObjectFlagExtensible;
    // Only the pointer is kept, so a class name passed in must outlive the object.
    object->className = className ? className : "Object";
    JS_SetDefaultPropertyOperations(object);
    return object;
}

bool JS_IsClass(const PLObjectBase* object, const char* name) {
    return object && object->className && std::strcmp(object->className, name) == 0;
}

// Builds a cycle: the object's slot 0 holds the link, and the link's "constructor" refers back to
// the object. The attributes are 2 + 4 = 6, without the enumerable bit, so a walk that asks for
// enumerable properties passes the constructor over.
void JS_AttachConstructorLink(PLObjectBase* object) {
    constexpr uint32_t kLinkAttributes = kValueFlagConfigurable | kValueFlagWritable;
    // Making the link allocates, and the object may not be reachable from anywhere else yet, so it
    // is rooted for the whole call.
    GCRootScope root(object);
    RValue linkValue;
    PLObjectBase* link = JS_NewPlainObject(&linkValue);
    if (!link) return;
    link->AddObject("constructor", object, kLinkAttributes);
    RValue* slot = object->GetSlot(0);
    slot->Free();
    *slot = linkValue;
    slot->flags = kLinkAttributes;
    GC_WriteBarrier(object, link);
}

void JS_SetDefaultPropertyOperations(PLObjectBase* object) {
    // One table for every object that takes the defaults.
    static const PLObjectExtra kDefaults{.getOwnPropertyFn = JS_DefaultGetOwnProperty,
                                         .deletePropertyFn = JS_DefaultDeleteProperty,
                                         .putPropertyFn = JS_DefaultDefineOwnProperty,
                                         .shared = true};
    object->UsePropertyFunctions(kDefaults);
}

bool JS_IsAccessorValue(const RValue* value) {
    const uint32_t kind = value->Kind();
    // The payload is tested before its type is read, since an object value may hold null.
    return (kind == VALUE_OBJECT || kind == VALUE_ACCESSOR) && value->obj &&
           value->obj->objectType == OBJECT_TYPE_ACCESSOR;
}

// Undefined counts as data here; only unset and accessors are excluded.
bool JS_IsDataDescriptor(const RValue* value) { return !IsUnsetValue(value) && !JS_IsAccessorValue(value); }

void JS_DefaultGetOwnProperty(PLObjectBase* object, RValue* result, const char* name) {
    RValue_SetUnset(result);
    if (!object || !name) return;
    int id = Code_Variable_Find(name);
    if (id < 0) return;
    // The result borrows the cell's reference. It must not be freed, and it must be copied if it
    // has to survive a change to the property.
    if (const RValue* cell = object->FindSlot(id)) *result = *cell;
}

int JS_DefaultDefineOwnProperty(PLObjectBase* object, const char* name, RValue* descriptor, bool throwFlag) {
    if (!object || !name || !descriptor) return Reject(throwFlag);
    GCRootScope root(object);

    RValue current;
    // Goes through the dispatcher, so an object with its own get-own operation is asked through
    // that and not through its property map.
    JS_GetOwnProperty(object, &current, name);

    // A property holding undefined counts as absent: it is redefined freely.
    if (IsAbsent(&current)) {
        if (!object->IsExtensible()) return Reject(throwFlag);
        StoreProperty(object, name, descriptor, descriptor->flags);
        return kPutDefined;
    }
    // An unset descriptor asks for no change to the existing property, so it succeeds without a
    // store.
    if (IsUnsetValue(descriptor)) return kPutDefined;

    const uint32_t currentFlags = current.flags;
    const uint32_t wanted = descriptor->flags;
    if (JS_SameValue(descriptor, &current) && currentFlags == wanted) return kPutDefined;

    const bool configurable = (currentFlags & kValueFlagConfigurable) != 0;
    // A non-configurable property can't gain the configurable or the enumerable bit. With current
    // flags 4, wanted 6 or 5 is refused, while wanted 4 goes on to the value checks.
    if (!configurable) {
        if (wanted & kValueFlagConfigurable) return Reject(throwFlag);
        if ((wanted & kValueFlagEnumerable) && !(currentFlags & kValueFlagEnumerable)) return Reject(throwFlag);
    }

    uint32_t newFlags = wanted;
    const bool currentIsData = JS_IsDataDescriptor(&current);
    const bool descriptorIsData = JS_IsDataDescriptor(descriptor);
    // Worked example for a change of sort: current flags 2 and wanted 7 mask out bit 1, the
    // enumerable bit the old property lacked, and 6 is stored. The writable bit is not masked.
    if (currentIsData != descriptorIsData) {
        if (!configurable) return Reject(throwFlag);
        // Changing between data and accessor keeps no enumerable or configurable bit the old lacked.
        newFlags &= ~(~currentFlags & (kValueFlagEnumerable | kValueFlagConfigurable));
    } else if (currentIsData) {
        // Once both configurable and writable are off, the value is frozen and writable can't come
        // back. A non-configurable property that is still writable skips this block and may take a
        // new value.
        if (!configurable && !(currentFlags & kValueFlagWritable)) {
            if (wanted & kValueFlagWritable) return Reject(throwFlag);
            if (!JS_SameValue(descriptor, &current)) return Reject(throwFlag);
        }
    } else {
        Error_Runtime("these are both accessors i guess??");
        return Reject(throwFlag);
    }

    StoreProperty(object, name, descriptor, newFlags);
    return kPutDefined;
}

namespace {

bool AllDigits(const char* name) {
    if (!*name) return false;
    for (const char* p = name; *p; ++p)
        if (*p < '0' || *p > '9') return false;
    return true;
}

// Deleting an element of an array or arguments object: the cell becomes undefined, the length stays.
// An index past the length deletes nothing (false).
bool DeleteElement(PLObjectBase* object, const char* name) {
    PLObjectBase* store = JS_ArrayStore(object);
    uint32_t index = 0;
    if (!store || !JS_IndexName(name, &index) || index >= JS_ArrayStoreLength(store)) return false;
    // The length can exceed the cells that exist. With length 10 and 4 slots, deleting "6" has no
    // cell to clear and still reports true, while deleting "12" was refused above.
    if (index < static_cast<uint32_t>(store->slotCount)) RValue_FreeToUndefined(&store->Slots()[index]);
    return true;
}

} // namespace

void JS_DefaultDeleteProperty(PLObjectBase* object, RValue* result, const char* name, bool strict) {
    // True is the starting answer, so a null object, an unknown name and a missing cell all count
    // as deleted.
    RValue_SetBool(result, true);
    if (!object || !name) return;
    // Both tests are needed: a digit name on an object of another class is deleted as an ordinary
    // named property below.
    if (AllDigits(name) && (JS_IsClass(object, "Array") || JS_IsClass(object, "Arguments"))) {
        RValue_SetBool(result, DeleteElement(object, name));
        return;
    }
    const int32_t id = Code_Variable_Find(name);
    if (id < 0) return;
    const RValue* cell = object->FindSlot(id);
    if (!cell) return;
    if (!(cell->flags & kValueFlagConfigurable)) {
        RValue_SetBool(result, false);
        if (strict) JS_ThrowTypeError("Trying to delete a non-configurable variable in a strict mode script.");
        return;
    }
    object->RemoveProperty(id);
}

void JS_GetOwnProperty(PLObjectBase* object, RValue* result, const char* name) {
    GetOwnPropertyFn fn = object ? FindGetOwn(object) : nullptr;
    if (!fn) {
        RValue_SetUnset(result);
        return;
    }
    fn(object, result, name);
}

int JS_DefineOwnPropertyByName(PLObjectBase* object, const char* name, RValue* descriptor, bool throwFlag) {
    for (PLObjectBase* o = object; o; o = o->prototype)
        if (PutPropertyFn fn = o->PutPropertyFunction()) return fn(object, name, descriptor, throwFlag);
    return JS_DefaultDefineOwnProperty(object, name, descriptor, throwFlag);
}

int JS_DefineOwnProperty(PLObjectBase* object, const RValue* name, RValue* descriptor, bool throwFlag) {
    const char* text = name->Kind() == VALUE_STRING ? RValue_GetCString(name) : nullptr;
    return JS_DefineOwnPropertyByName(object, text ? text : "", descriptor, throwFlag);
}

void JS_DeleteProperty(PLObjectBase* object, RValue* result, const char* name, bool strict) {
    for (PLObjectBase* o = object; o; o = o->prototype) {
        if (DeletePropertyFn fn = o->DeletePropertyFunction()) {
            fn(object, result, name, strict);
            return;
        }
    }
    JS_DefaultDeleteProperty(object, result, name, strict);
}

uint32_t JS_GetProperty(PLObjectBase* object, RValue* result, const char* name) {
    // Set first so that a null object or a chain without callbacks still gives a defined result.
    RValue_SetUnset(result);
    for (PLObjectBase* o = object; o; o = o->prototype) {
        GetOwnPropertyFn fn = FindGetOwn(o);
        if (!fn) break; // nothing above carries a get-own operation either
        // Each level is asked for its own property only. If the object lacks the name and its
        // prototype holds 5, the first call leaves unset, the second yields 5 and the walk stops.
        fn(o, result, name);
        if (!IsUnsetValue(result)) break;
    }
    return result->Kind();
}

bool JS_CanPut(PLObjectBase* object, const char* name) {
    if (!object) return false;
    RValue own;
    JS_GetOwnProperty(object, &own, name);
    if (JS_IsAccessorValue(&own)) {
        // Slot 1 is the setter; an accessor without one can't be assigned to.
        const RValue* setter = own.obj->PeekSlot(1);
        return setter && !IsAbsent(setter);
    }
    if (!IsAbsent(&own)) return (own.flags & kValueFlagWritable) != 0;
    if (!object->prototype) return object->IsExtensible();
    RValue inherited;
    JS_GetProperty(object->prototype, &inherited, name);
    // An inherited accessor passes on extensibility alone; whether it has a setter isn't examined
    // here.
    if (IsUnsetValue(&inherited) || JS_IsAccessorValue(&inherited)) return object->IsExtensible();
    // An inherited read-only value blocks the assignment even though the object has no such
    // property itself: prototype flags 3 give false, 7 give true.
    return (inherited.flags & kValueFlagWritable) != 0;
}

int JS_Put(PLObjectBase* object, const char* name, const RValue* value, bool throwFlag) {
    if (!JS_CanPut(object, name)) {
        if (throwFlag) JS_ThrowTypeError("NoMessage");
        return kPutRejected;
    }
    RValue own;
    JS_GetOwnProperty(object, &own, name);
    if (IsUnsetValue(&own) || JS_IsAccessorValue(&own)) {
        RValue found;
        // The search starts at the object itself, so this one read finds an own accessor as well
        // as an inherited one.
        JS_GetProperty(object, &found, name);
        if (JS_IsAccessorValue(&found)) {
            // The setter runs script that may replace or delete the property, so the accessor is
            // rooted until the call returns.
            GCRootScope keep(found.obj);
            Accessor_CallSetter(object, value, &found);
            return kPutDefined;
        }
        RValue descriptor = *value; // bit copy: the define operation stores its own counted copy
        // A new property gets 1 + 2 + 4 = 7, whatever flags the assigned value carried.
        descriptor.flags = kAttributeBits;
        return JS_DefineOwnPropertyByName(object, name, &descriptor, throwFlag);
    }
    RValue descriptor = *value;
    // Carrying the old bits over keeps assignment from changing attributes: a property with flags
    // 6 stays at 6 even if the value arrives with 0.
    descriptor.flags = own.flags;
    if (JS_IsClass(object, "Arguments")) return JS_Arguments_PutByName(object, name, &descriptor);
    return JS_DefineOwnPropertyByName(object, name, &descriptor, throwFlag);
}
