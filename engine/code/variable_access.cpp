/*
 * Finds a property's cell on the object or its direct prototype and lets RValue_GetElement read
 * it.
 */
#include "engine/code/variable_access.h"

#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"

bool Variable_GetInstanceValue(PLObjectBase* object, int32_t id, int32_t index, RValue* out, bool create, bool grow) {
    RValue_FreeToUndefined(out);
    RValue_SetUnset(out);
    if (!object || id < 10000) return false;

    PLObjectBase* holder = object;
    RValue* cell = object->PeekSlot(id);
    if (!cell && object->prototype) {
        // The holder changes together with the cell, so the element read is given the object that
        // owns it.
        holder = object->prototype;
        cell = holder->PeekSlot(id);
    }
    if (!cell) return false;
    return RValue_GetElement(out, cell, holder, index, create, grow);
}
