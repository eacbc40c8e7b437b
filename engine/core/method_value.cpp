#include "engine/core/method_value.h"

#include "engine/core/gc.h"
#include "engine/core/runtime_error.h"
#include "engine/core/value_conversion.h"

CScriptRef::CScriptRef() : PLObjectBase(Object_GetInstanceVariableCount(), VALUE_UNSET) {
    objectType = OBJECT_TYPE_METHOD;
    RValue_SetUnset(&boundSelf);
    GC_RegisterNewObject(this);
}

RValue& Method_Call(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, const RValue* method,
                    RValue** args) {
    switch (method->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
        // Function ids: no built-in table and no scripts exist yet, so no id names a function.
        Error_Runtime("attempting to call invalid function with script index %d", RValue_ToInt32(method));
        return result;
    default:
        break;
    }
    if (method->Kind() != VALUE_OBJECT || !method->obj || method->obj->objectType != OBJECT_TYPE_METHOD) {
        Error_Runtime("argument is not a method, unable to call");
        return result;
    }
    auto* ref = static_cast<CScriptRef*>(method->obj);
    RValue_FreeToUndefined(&result);
    if (ref->compiledFn) {
        PLObjectBase* callSelf = ref->boundSelf.Kind() == VALUE_OBJECT ? ref->boundSelf.obj : self;
        return ref->compiledFn(callSelf, other, result, argc, args);
    }
    return result;
}
