/*
 * Creates property objects that carry native accessors, and sets up objects of native classes to
 * use them. The first set-up with an empty holder builds the class prototype, fills it with one
 * property object per table entry and stores it in the holder. Later set-ups only link their
 * object to what the holder keeps. Accessors called through these objects get the array index from
 * the two index readers.
 */
#include "engine/core/script/native_property.h"

#include "engine/core/gc.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/object_container.h"
#include "engine/core/script/native_function.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/standard_prototypes.h"
#include "engine/core/struct_text.h"
#include "engine/core/value_conversion.h"

namespace {

constexpr int32_t kTargetId = 0;
constexpr int32_t kGetterId = 1;
constexpr int32_t kSetterId = 2;

// The slot's old value is released before its fields are overwritten, so storing under an id that
// is already in use does not leak it.
void StorePointer(PLObjectBase* object, int32_t id, void* pointer) {
    RValue* cell = object->FindOrAddSlot(id);
    RValue_FreeToUndefined(cell);
    cell->ptr = pointer;
    cell->flags = 0;
    cell->kind = VALUE_PTR;
}

// The low 32 bits of an index value.
int32_t IndexOf(const RValue* value) {
    if (!value) return kNoArrayIndex;
    // Going through uint32_t keeps the low 32 bits as they are: 0x100000005 gives 5, and a
    // sign-extended INT32_MIN comes back as kNoArrayIndex.
    if (value->Kind() == VALUE_INT64) return static_cast<int32_t>(static_cast<uint32_t>(value->i64));
    return RValue_ToInt32(value);
}

// Every collection keeps a native class's shared prototype while its holder has it, whether or not a
// global object container exists.
void MarkHeldPrototype(void* holder) { GC_QueueObject(*static_cast<PLObjectBase**>(holder), false); }

} // namespace

PLObjectBase* NativeProperty_Define(PLObjectBase* target, CompiledScriptFunction getter, CompiledScriptFunction setter) {
    PLObjectBase* property = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PROPERTY, false);
    property->className = "Property";
    property->flags |= kObjectFlagExtensible;
    JS_SetDefaultPropertyOperations(property);
    if (PLObjectBase* object = JS_GetStandardPrototype(StandardPrototype::Object)) {
        property->prototype = object;
        GC_WriteBarrier(property, object);
    }
    StorePointer(property, kTargetId, target);
    StorePointer(property, kGetterId, reinterpret_cast<void*>(getter));
    StorePointer(property, kSetterId, reinterpret_cast<void*>(setter));
    return property;
}

int32_t NativeProperty_GetterIndex(int argc, RValue** args) {
    return argc >= 1 && args ? IndexOf(args[0]) : kNoArrayIndex;
}

// A setter receives the value first, so the index is args[1]. No count is passed to check against,
// so a non-null args must hold two entries.
int32_t NativeProperty_SetterIndex(RValue** args) { return args ? IndexOf(args[1]) : kNoArrayIndex; }

void PLObjectBase_SetupNativeClass(PLObjectBase* object, PLObjectBase** holder, const char* className,
                                   const char* prototypeName, const NativePropertyEntry* table, int32_t count) {
    if (!object) return;
    object->flags |= kObjectFlagExtensible;
    object->className = className;
    JS_SetDefaultPropertyOperations(object);
    if (!holder) return;
    if (!*holder) {
        RValue made;
        PLObjectBase* prototype = RValue_NewStruct(&made);
        // The prototype is not in the holder yet, so this root keeps it alive if the allocations
        // below start a collection.
        GCRootScope root(prototype);
        prototype->flags |= kObjectFlagExtensible;
        prototype->prototype = nullptr;
        prototype->className = prototypeName;
        prototype->AddObject("toString", Function_CreateNative(Struct_ToStringWithPrototypes, 0, false), 6);
        prototype->SetGetOwnPropertyFunction(JS_DefaultGetOwnProperty);
        // The null target makes each accessor act on the object being accessed, which is what lets
        // one prototype serve the whole class.
        for (int32_t i = 0; i < count; ++i)
            prototype->AddObject(table[i].name, NativeProperty_Define(nullptr, table[i].getter, table[i].setter), 0);
        // Shared as the method, instance and struct prototypes are: a game loaded later in the
        // process makes its own.
        ObjectContainer_AddShared(prototype, holder);
        GC_AddRootHook(MarkHeldPrototype, holder);
    }
    object->prototype = *holder;
    GC_WriteBarrier(object, *holder);
}
