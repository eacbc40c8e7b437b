/*
 * Gives plain objects made by native code their class name and one shared prototype, which is
 * built on first request and reused for every later object.
 */
#include "engine/core/script/struct_object.h"

#include "engine/core/gc.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/object_container.h"
#include "engine/core/script/native_function.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/struct_text.h"

namespace {

PLObjectBase* g_structPrototype = nullptr;

} // namespace

PLObjectBase* StructObject_GetPrototype() {
    if (!g_structPrototype) {
        PLObjectBase* prototype = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
        // Roots the new prototype while its members are added, because nothing else here refers to
        // it until the container takes it.
        GCRootScope root(prototype);
        prototype->className = "[[Object]]";
        prototype->AddObject("toString", Function_CreateNative(Struct_ToString, 0, false), 6);
        prototype->SetGetOwnPropertyFunction(JS_DefaultGetOwnProperty);
        ObjectContainer_AddShared(prototype, &g_structPrototype);
    }
    return g_structPrototype;
}

void InitStructObject(PLObjectBase* object) {
    if (!object) return;
    object->flags |= kObjectFlagExtensible;
    object->className = "Object";
    object->prototype = StructObject_GetPrototype();
    // Reports the new reference to the collector, so it must follow the store of the prototype.
    GC_WriteBarrier(object, object->prototype);
}
