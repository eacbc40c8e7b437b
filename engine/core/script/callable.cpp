#include "engine/core/script/callable.h"

#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"

bool JS_IsCallable(const RValue* value) {
    return value->Kind() == VALUE_OBJECT && value->obj && value->obj->objectType == OBJECT_TYPE_METHOD;
}
