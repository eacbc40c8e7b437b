/*
 * Wraps a native routine in a new method object, which Method_Invoke can then run through
 * builtinFn; gives null when no object could be made.
 */
#include "engine/script/native_function.h"

#include "engine/core/gc.h"
#include "engine/core/method_value.h"

CScriptRef* Function_CreateNative(BuiltinFunctionPtr routine, int length, bool /*constructible*/) {
    RValue holder;
    CScriptRef* function = RValue_NewMethodRef(&holder);
    if (!function) return nullptr;
    function->flags |= kObjectFlagExtensible;
    function->className = "Function";
    function->builtinFn = routine;
    function->AddReal("length", static_cast<double>(length), 0);
    return function;
}
