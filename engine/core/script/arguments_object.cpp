/*
 * Builds the arguments object of a call and serves reads and writes of its elements.
 * JS_CreateArgumentsObject copies the call's values into a separate store object and installs
 * JS_Arguments_GetOwnProperty. Reads and assignments then both go through StoreCell, which decides
 * whether a name means a store cell or an ordinary property.
 */
#include "engine/core/script/arguments_object.h"

#include <algorithm>

#include "engine/core/gc.h"
#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/array_objects.h"
#include "engine/core/script/invocation.h"
#include "engine/core/script/property_defaults.h"

namespace {

constexpr int32_t kStoreSlot = 1; // internal slot of the arguments object
constexpr uint32_t kLinkBits = kValueFlagConfigurable | kValueFlagWritable;
constexpr uint32_t kElementBits = kValueFlagEnumerable | kValueFlagConfigurable | kValueFlagWritable;

} // namespace

PLObjectBase* JS_CreateArgumentsObject(RValue* result, PLObjectBase* method, int argc, const RValue* args,
                                       bool noCallee) {
    // A negative count or a missing array is treated as a call without arguments, so the copy loop
    // never reads through a null pointer.
    if (argc < 0 || !args) argc = 0;
    PLObjectBase* object = JS_NewPlainObject(result);
    if (!object) return nullptr;
    GCRootScope root(object);
    object->flags |= kObjectFlagExtensible;
    object->SetGetOwnPropertyFunction(JS_Arguments_GetOwnProperty);
    object->className = "Arguments";
    object->AddInt("length", argc, kLinkBits);

    // With one argument and three declared parameters the store has three cells while "length" is
    // 1: index 2 reads an undefined cell, and index 3 goes to the property map.
    PLObjectBase* store = JS_NewFilledStore(std::max(argc, Method_DeclaredCount(method)));
    RValue* slot = object->FindOrAddSlot(kStoreSlot);
    RValue_FreeToUndefined(slot);
    *slot = RValue_MakeObject(store);
    GC_WriteBarrier(object, store);
    for (int i = argc - 1; i >= 0; --i) {
        RValue* cell = &store->Slots()[i];
        RValue_FreeToUndefined(cell);
        RValue_Copy(cell, &args[i]);
        // The bits are set after the copy so that flags carried by the passed value do not become
        // the element's attributes.
        cell->flags = kElementBits;
    }

    if (!noCallee && method) {
        RValue callee = RValue_MakeObject(method);
        callee.flags = kLinkBits;
        JS_DefineOwnPropertyByName(object, "callee", &callee, false);
    }
    return object;
}

namespace {

// The store's cell that an index name addresses, or null (no store, no index name, past the length).
RValue* StoreCell(PLObjectBase* object, const char* name, PLObjectBase** store) {
    uint32_t index = 0;
    *store = JS_ArrayStore(object);
    // The index is checked against both the recorded length and the real cell count, since the two
    // are kept separately and only the second bounds the memory.
    if (!*store || !JS_IndexName(name, &index) || index >= JS_ArrayStoreLength(*store) ||
        index >= static_cast<uint32_t>((*store)->slotCount))
        return nullptr;
    return &(*store)->Slots()[index];
}

} // namespace

void JS_Arguments_GetOwnProperty(PLObjectBase* object, RValue* result, const char* name) {
    PLObjectBase* store = nullptr;
    // The result shares the cell's reference, so a caller that keeps it beyond the next write to
    // the cell needs a counted copy.
    if (const RValue* cell = StoreCell(object, name, &store)) *result = *cell;
    else JS_DefaultGetOwnProperty(object, result, name);
}

int JS_Arguments_PutByName(PLObjectBase* object, const char* name, const RValue* value) {
    PLObjectBase* store = nullptr;
    RValue* cell = StoreCell(object, name, &store);
    if (!cell) {
        RValue descriptor = *value; // bit copy: the define operation stores its own counted copy
        return JS_DefineOwnPropertyByName(object, name, &descriptor, false);
    }
    // Releasing the old value must not take the store away while its cell is being rewritten.
    GCRootScope root(store);
    const uint32_t flags = value->flags;
    RValue_FreeToUndefined(cell);
    RValue_Copy(cell, value);
    cell->flags = flags;
    return kPutDefined;
}
