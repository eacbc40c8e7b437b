/*
 * Holds the pointer to the current global object; creating one replaces the pointer, clearing sets
 * it to null, and neither deletes an object.
 */
#include "engine/core/code/global_object.h"

#include "engine/core/object_base.h"

namespace {
PLObjectBase* g_GlobalObject = nullptr;
} // namespace

PLObjectBase* Variable_GetGlobalObject() { return g_GlobalObject; }

PLObjectBase* Variable_CreateGlobalObject(int32_t slotCount) {
    g_GlobalObject = PLObjectBase_Create(slotCount > 0 ? slotCount : 0, VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
    return g_GlobalObject;
}

void Variable_ClearGlobalObject() { g_GlobalObject = nullptr; }
