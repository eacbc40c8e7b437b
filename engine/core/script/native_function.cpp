/*
 * Makes the function objects through which scripts reach native routines, and supplies their
 * instance test and construct operations. Creation goes through NewFunctionObject, which sets the
 * common parts; the callers then add the routine and the construct operation. Internal slot 0 of a
 * function holds its prototype object: Function_CreateConstructor fills it, Function_Construct
 * gives it to new objects, and Function_HasInstance looks for it in a value's prototype chain.
 * Links stored directly are followed by a GC_WriteBarrier call, and objects still being assembled
 * are held by a GCRootScope.
 */
#include "engine/core/script/native_function.h"

#include <cstring>

#include "engine/core/gc.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/accessors.h"
#include "engine/core/script/invocation.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/standard_prototypes.h"

namespace {

// A method object set up as a function object of the object runtime.
CScriptRef* NewFunctionObject(int length) {
    RValue holder;
    CScriptRef* function = RValue_NewMethodRef(&holder);
    if (!function) return nullptr;
    if (PLObjectBase* prototype = JS_GetFunctionPrototype()) {
        PLObjectBase_SetPrototype(function, prototype);
        GC_WriteBarrier(function, prototype);
    }
    function->flags |= kObjectFlagExtensible;
    function->className = "Function";
    JS_SetDefaultPropertyOperations(function);
    function->hasInstanceFn = Function_HasInstance;
    function->AddReal("length", static_cast<double>(length), 0);
    return function;
}

// Stores a function object into an accessor slot (nothing for null: the slot stays unset).
void StoreAccessorSlot(PLObjectBase* accessor, int slot, PLObjectBase* function) {
    if (!function) return;
    RValue value = RValue_MakeUndefined();
    value.obj = function;
    value.kind = VALUE_OBJECT;
    Accessor_StoreFunction(accessor, slot, &value);
}

// Expects one of the three number kinds, as JS_SameValue ensures; the default case then means a
// real.
double NumberOf(const RValue* v) {
    switch (v->Kind()) {
    case VALUE_INT32: return static_cast<double>(v->i32);
    case VALUE_INT64: return static_cast<double>(v->i64);
    default: return v->real;
    }
}

} // namespace

CScriptRef* Function_CreateNative(BuiltinFunctionPtr routine, int length, bool constructible) {
    CScriptRef* function = NewFunctionObject(length);
    if (!function) return nullptr;
    function->builtinFn = routine;
    // Method_Invoke pads the arguments up to this count, so a routine may read that many cells
    // even when the caller passed fewer.
    function->builtinArgumentCount = length;
    function->constructFn = constructible ? Function_ConstructPlain : nullptr;
    return function;
}

void Function_DefineMethod(PLObjectBase* target, const char* name, BuiltinFunctionPtr routine, int length,
                           uint32_t attributes) {
    if (!target) return;
    target->AddObject(name, Function_CreateNative(routine, length, false), attributes);
}

CScriptRef* Function_CreateConstructor(BuiltinFunctionPtr call, BuiltinFunctionPtr construct, int length,
                                       PLObjectBase* prototype, uint32_t linkAttributes) {
    CScriptRef* constructor = Function_CreateNative(call, length, false);
    if (!constructor) return nullptr;
    // Nothing refers to the constructor until the prototype's "constructor" property does, so it
    // is rooted for the steps between.
    GCRootScope root(constructor);
    constructor->constructFn = construct;
    if (prototype) {
        RValue* slot = constructor->GetSlot(0);
        slot->Free();
        *slot = RValue_MakeObject(prototype);
        // The flags are set after the assignment, which replaces the whole value and would
        // overwrite them.
        slot->flags = kValueFlagConfigurable | kValueFlagWritable;
        GC_WriteBarrier(constructor, prototype);
        prototype->AddObject("constructor", constructor, linkAttributes);
    }
    return constructor;
}

void Function_ConstructPlain(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int /*argc*/,
                             RValue* /*args*/) {
    result.Free();
    JS_NewPlainObject(&result);
}

CScriptRef* Function_CreateForBuiltinAccessor(void* routine, int length) {
    CScriptRef* function = NewFunctionObject(length);
    if (!function) return nullptr;
    function->constructFn = Function_ConstructPlain;
    // The routine has a getter's or setter's signature, not that of builtinFn, so it is kept apart
    // as a pointer property.
    function->AddPtr("[[Call_Cpp_Builtin]]", routine, 0);
    return function;
}

PLObjectBase* Accessor_CreateForBuiltinVariable(void* getter, void* setter) {
    PLObjectBase* accessor = Accessor_Create();
    if (!accessor) return nullptr;
    // Creating the function objects allocates while only this scope holds the accessor.
    GCRootScope root(accessor);
    if (getter) StoreAccessorSlot(accessor, 0, Function_CreateForBuiltinAccessor(getter, 0));
    if (setter) StoreAccessorSlot(accessor, 1, Function_CreateForBuiltinAccessor(setter, 1));
    return accessor;
}

PLObjectBase* Accessor_CreateNative(BuiltinFunctionPtr getter, BuiltinFunctionPtr setter) {
    PLObjectBase* accessor = Accessor_Create();
    if (!accessor) return nullptr;
    GCRootScope root(accessor);
    if (getter) StoreAccessorSlot(accessor, 0, Function_CreateNative(getter, 0, false));
    if (setter) StoreAccessorSlot(accessor, 1, Function_CreateNative(setter, 0, false));
    return accessor;
}

bool JS_SameValue(const RValue* a, const RValue* b) {
    const uint32_t kind = a->Kind();
    // Kinds are compared before values, so an int32 1 and a real 1.0 are not the same.
    if (kind != b->Kind() || kind > VALUE_NULL) return false;
    switch (kind) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
        return NumberOf(a) == NumberOf(b);
    case VALUE_STRING: {
        const char* x = RValue_GetCString(a);
        const char* y = RValue_GetCString(b);
        // A missing text counts as an empty one, which also keeps null away from strcmp.
        return std::strcmp(x ? x : "", y ? y : "") == 0;
    }
    case VALUE_UNDEFINED:
    case VALUE_NULL:
        return true;
    case VALUE_OBJECT:
        return a->obj == b->obj;
    default:
        return false;
    }
}

int Function_HasInstance(PLObjectBase* function, const RValue* value) {
    // This test comes first, so a value that is no object gives 0 even when the function has no
    // prototype object.
    if (value->Kind() != VALUE_OBJECT || !value->obj) return 0;
    const RValue* slot = function ? function->PeekSlot(0) : nullptr;
    if (!slot || slot->Kind() != VALUE_OBJECT || !slot->obj) return 2;
    // The walk starts at the value's prototype, not the value itself, so a function's own
    // prototype object does not count as its instance merely by being that object.
    for (PLObjectBase* o = value->obj->prototype; o; o = o->prototype)
        if (o == slot->obj) return 1;
    return 0;
}

void Function_Construct(RValue& result, PLObjectBase* self, PLObjectBase* other, int argc, RValue* args) {
    result.Free();
    PLObjectBase* object = JS_NewPlainObject(&result);
    if (!object) return;
    // The object must survive the constructor body, which runs script code.
    GCRootScope root(object);
    if (self && self->objectType == OBJECT_TYPE_METHOD) {
        const RValue* slot = self->PeekSlot(0);
        PLObjectBase* prototype = slot && slot->Kind() == VALUE_OBJECT ? slot->obj : nullptr;
        PLObjectBase_SetPrototype(object, prototype);
        if (prototype) GC_WriteBarrier(object, prototype);
        // Without bytecode no body runs, and the new object with its prototype is the whole
        // result.
        if (static_cast<CScriptRef*>(self)->vmScript) {
            RValue scratch = RValue_MakeUndefined();
            // The return value goes to a scratch value and is dropped, because the result already
            // holds the new object; a constructor cannot replace it by returning another.
            Method_Invoke(object, other, &scratch, self, argc, args);
            RValue_FreeToUndefined(&scratch);
        }
    }
}
