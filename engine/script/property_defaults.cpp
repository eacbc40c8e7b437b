/*
 * Finds an own property in two steps, name to variable id and id to map entry; a miss at either
 * step leaves the result unset.
 */
#include "engine/script/property_defaults.h"

#include "engine/code/variable_names.h"
#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"

void JS_DefaultGetOwnProperty(PLObjectBase* object, RValue* result, const char* name) {
    RValue_SetUnset(result);
    if (!object || !object->properties || !name) return;
    int id = Code_Variable_Find(name);
    if (id < 0) return;
    int32_t index = object->properties->Find(id);
    if (index >= 0) *result = *object->properties->entries[index].value;
}
