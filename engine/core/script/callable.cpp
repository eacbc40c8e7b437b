/*
 * Tells callable values from others by the type of the object they hold; both value tests end in
 * Object_IsMethod, which takes a null object as not callable, and they differ only in how they
 * treat the engine-only kinds.
 */
#include "engine/core/script/callable.h"

#include "engine/core/object_base.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"

bool Object_IsMethod(const PLObjectBase* object) { return object && object->objectType == OBJECT_TYPE_METHOD; }

bool JS_IsMethodValue(const RValue* value) { return value->Kind() == VALUE_OBJECT && Object_IsMethod(value->obj); }

bool JS_IsCallable(const RValue* value) {
    switch (value->Kind()) {
    case VALUE_OBJECT:
        return Object_IsMethod(value->obj);
    case VALUE_ARRAY:
    case VALUE_PTR:
    case VALUE_VEC3:
    case VALUE_VEC4:
    case VALUE_MATRIX:
    case VALUE_ACCESSOR:
    case VALUE_ITERATOR:
        Error_Runtime("unhandled type for JS_IsCallable %d", static_cast<int>(value->Kind()));
        return false;
    default:
        return false;
    }
}
