/*
 * Runs the getters and setters of accessor values and converts between property descriptor objects
 * and property values. A read goes through JS_GetPropertyValue, which looks the name up in the
 * chain and hands an accessor on to Accessor_CallGetter. Getter and setter calls both find their
 * method with AccessorMethod, then try bytecode, a built-in function and a native routine in that
 * order. The two descriptor conversions keep the attribute bits in the flags word of the value,
 * beside the plain value or accessor object it holds.
 */
#include "engine/core/script/accessors.h"

#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/code_records.h"
#include "engine/core/gc.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/callable.h"
#include "engine/core/script/invocation.h"
#include "engine/core/script/property_defaults.h"
#include "engine/core/script/type_conversion.h"

namespace {

constexpr uint32_t kAttributeBits = kValueFlagEnumerable | kValueFlagConfigurable | kValueFlagWritable;

// The method object in slot `index` of an accessor value; null when the value holds no accessor object
// or the slot holds no method object. *present tells whether the slot is set at all.
CScriptRef* AccessorMethod(const RValue* accessor, int index, bool* present) {
    *present = false;
    if (!JS_IsAccessorValue(accessor)) return nullptr;
    const RValue* slot = accessor->obj->PeekSlot(index);
    // A slot holding undefined gets past this test: it counts as present but yields no method.
    // Accessor_CallGetter treats the two cases differently, so present and the returned pointer
    // have to be read together.
    if (!slot || slot->Kind() == VALUE_UNSET) return nullptr;
    *present = true;
    const uint32_t kind = slot->Kind();
    if ((kind != VALUE_ACCESSOR && kind != VALUE_OBJECT) || !slot->obj ||
        slot->obj->objectType != OBJECT_TYPE_METHOD)
        return nullptr;
    return static_cast<CScriptRef*>(slot->obj);
}

// The native routine a built-in variable's function object keeps; null when it has none.
void* NativeRoutine(CScriptRef* method) {
    RValue routine;
    // The default operation is named directly, so a get-own function installed on the method
    // object is not consulted.
    JS_DefaultGetOwnProperty(method, &routine, "[[Call_Cpp_Builtin]]");
    return routine.Kind() == VALUE_PTR ? routine.ptr : nullptr;
}

// The descriptor's name when d has it (not unset), read through the chain.
bool ReadField(PLObjectBase* d, const char* name, RValue* out) {
    return JS_GetProperty(d, out, name) != VALUE_UNSET;
}

void DefineOn(PLObjectBase* object, const char* name, RValue* value) {
    // This overwrites the flags of the caller's value, which is why JS_FromPropertyDescriptor
    // takes the attribute bits from p and not from its working value.
    value->flags = kAttributeBits;
    JS_DefineOwnPropertyByName(object, name, value, false);
}

// An accessor slot as an ordinary value: an object value for a function, undefined for an empty slot.
RValue SlotAsValue(const RValue* accessor, int index) {
    RValue v = RValue_MakeUndefined();
    const RValue* slot = accessor->obj->PeekSlot(index);
    if (slot && (slot->Kind() == VALUE_ACCESSOR || slot->Kind() == VALUE_OBJECT)) {
        // The object pointer is borrowed from the slot and no reference is taken, so the result is
        // only good while the accessor keeps its function.
        v.obj = slot->obj;
        v.kind = VALUE_OBJECT;
    }
    return v;
}

} // namespace

// The slots start unset and not undefined, because AccessorMethod reports an unset slot as not
// present.
PLObjectBase* Accessor_Create() { return PLObjectBase_Create(2, VALUE_UNSET, OBJECT_TYPE_ACCESSOR, true); }

void Accessor_StoreFunction(PLObjectBase* accessor, int slot, const RValue* function) {
    RValue* cell = accessor->GetSlot(slot);
    cell->Free();
    if (function->Kind() == VALUE_OBJECT && function->obj) {
        cell->obj = function->obj;
        cell->flags = 0;
        cell->kind = VALUE_ACCESSOR;
        GC_WriteBarrier(accessor, function->obj);
    } else {
        RValue_SetUndefinedRaw(cell);
    }
}

void Accessor_CallGetter(PLObjectBase* self, RValue* result, const RValue* accessor) {
    // Result is left untouched here, and also when the slot is set but holds no method or the
    // method offers no way to run, so a caller that needs a defined result must prepare it first.
    if (!JS_IsAccessorValue(accessor)) return;
    bool present = false;
    CScriptRef* getter = AccessorMethod(accessor, 0, &present);
    if (!present) {
        RValue_SetUndefinedRaw(result);
        return;
    }
    if (!getter) return;
    if (getter->vmScript) {
        RValue_SetUndefinedRaw(result);
        GCRootScope root(self);
        Method_RunBytecode(getter, self, self, result, 0, nullptr, kCodeFlagKeepLocals);
    } else if (getter->builtinFn) {
        RValue_SetUndefinedRaw(result);
        // The root keeps self alive while the getter runs, since script may allocate and drop
        // other references to it.
        GCRootScope root(self);
        getter->builtinFn(*result, self, self, 0, nullptr);
    } else if (void* routine = NativeRoutine(getter)) {
        RValue_SetUndefinedRaw(result);
        GCRootScope root(self);
        reinterpret_cast<BuiltinVariableGetter>(routine)(self, 0, result);
    }
}

void Accessor_CallSetter(PLObjectBase* self, const RValue* value, const RValue* accessor) {
    if (!JS_IsAccessorValue(accessor)) return;
    bool present = false;
    CScriptRef* setter = AccessorMethod(accessor, 1, &present);
    if (!setter) return;
    // Both of these call forms take an argument array, so the value is copied into a local of its
    // own; the native routine further down reads the caller's value directly.
    if (setter->builtinFn || setter->vmScript) {
        RValue argument;
        RValue_Copy(&argument, value);
        RValue scratch = RValue_MakeUndefined();
        GCRootScope root(self);
        try {
            if (setter->vmScript)
                Method_RunBytecode(setter, self, self, &scratch, 1, &argument, kCodeFlagKeepLocals);
            else
                setter->builtinFn(scratch, self, self, 1, &argument);
        } catch (...) {
            // A script error leaves as an exception, so the setter's result and the argument copy
            // are released here before it travels on; the normal path releases the same two below.
            RValue_FreeToUndefined(&scratch);
            RValue_FreeToUndefined(&argument);
            throw;
        }
        RValue_FreeToUndefined(&scratch);
        RValue_FreeToUndefined(&argument);
    } else if (void* routine = NativeRoutine(setter)) {
        GCRootScope root(self);
        reinterpret_cast<BuiltinVariableSetter>(routine)(self, 0, value);
    }
}

void JS_GetPropertyValue(PLObjectBase* object, RValue* out, const char* name) {
    RValue found;
    JS_GetProperty(object, &found, name);
    if (!JS_IsAccessorValue(&found)) {
        RValue_Copy(out, &found);
        return;
    }
    // Accessor_CallGetter may return without writing, so out is made undefined beforehand.
    RValue_SetUndefinedRaw(out);
    const RValue* getter = found.obj->PeekSlot(0);
    // A getter slot can be unset, when no getter was ever given, or undefined, when a descriptor
    // gave "get" as undefined; both read as undefined.
    if (!getter || getter->Kind() == VALUE_UNSET || getter->Kind() == VALUE_UNDEFINED) return;
    // The getter could delete or redefine the property it belongs to, so the accessor object is
    // rooted for the length of the call.
    GCRootScope keep(found.obj);
    Accessor_CallGetter(object, out, &found);
}

int JS_ToPropertyDescriptor(RValue* out, const RValue* d) {
    RValue_SetUndefinedRaw(out);
    if (d->Kind() != VALUE_OBJECT || !d->obj) return 1;
    PLObjectBase* object = d->obj;
    RValue field;

    const bool hasValue = ReadField(object, "value", &field);
    if (hasValue) {
        RValue_Copy(out, &field);
        // The copied value brings its own flags along; they are cleared so that the bits come from
        // the descriptor alone. For value 5 with only writable true, out ends as 5 with just the
        // writable bit.
        out->flags = 0;
    }
    // A missing attribute leaves its bit clear, the same as one that converts to false.
    if (ReadField(object, "enumerable", &field) && JS_ToBoolean(&field)) out->flags |= kValueFlagEnumerable;
    if (ReadField(object, "configurable", &field) && JS_ToBoolean(&field)) out->flags |= kValueFlagConfigurable;
    const bool hasWritable = ReadField(object, "writable", &field);
    if (hasWritable && JS_ToBoolean(&field)) out->flags |= kValueFlagWritable;

    PLObjectBase* accessor = nullptr;
    const char* const names[2] = {"get", "set"};
    for (int index = 0; index < 2; ++index) {
        if (!ReadField(object, names[index], &field)) continue;
        // A getter given as undefined is accepted, while one given together with "writable" is
        // refused even if "writable" is false, because the presence of the field counts and not
        // its value.
        if ((!JS_IsCallable(&field) && field.Kind() != VALUE_UNDEFINED) || hasValue || hasWritable) {
            // The attribute bits are saved across the release, so out still carries them on this
            // failure path.
            const uint32_t flags = out->flags;
            RValue_FreeToUndefined(out);
            out->flags = flags;
            return 1;
        }
        // "get" and "set" share one accessor object, made by whichever comes first. Out holds no
        // value that needs releasing at this point, since a "value" field would have been refused
        // above.
        if (!accessor) {
            accessor = Accessor_Create();
            if (!accessor) return 1;
            const uint32_t flags = out->flags;
            out->obj = accessor;
            out->kind = VALUE_OBJECT;
            out->flags = flags;
            GC_WriteBarrier(GC_TopRoot(), accessor);
        }
        Accessor_StoreFunction(accessor, index, &field);
    }
    return 0;
}

void JS_FromPropertyDescriptor(RValue* result, const RValue* p) {
    // The old content is released before p is looked at, so p must not depend on what result held.
    result->Free();
    if (p->Kind() == VALUE_UNDEFINED || p->Kind() == VALUE_UNSET) {
        RValue_SetUndefinedRaw(result);
        return;
    }
    PLObjectBase* object = JS_NewPlainObject(result);
    if (!object) return;
    GCRootScope root(object);
    RValue v;
    if (JS_IsAccessorValue(p)) {
        v = SlotAsValue(p, 0);
        DefineOn(object, "get", &v);
        // An accessor with no setter still gets a "set" field holding undefined, which
        // JS_ToPropertyDescriptor accepts when the object is converted back.
        v = SlotAsValue(p, 1);
        DefineOn(object, "set", &v);
    } else {
        v = *p; // the define operation stores its own counted copy
        DefineOn(object, "value", &v);
        // The bit copy took no reference, so v is overwritten without a release.
        RValue_SetUndefinedRaw(&v);
        v.kind = VALUE_BOOL;
        v.real = (p->flags & kValueFlagWritable) ? 1.0 : 0.0;
        DefineOn(object, "writable", &v);
    }
    RValue_SetUndefinedRaw(&v);
    v.kind = VALUE_BOOL;
    v.real = (p->flags & kValueFlagEnumerable) ? 1.0 : 0.0;
    DefineOn(object, "enumerable", &v);
    v.real = (p->flags & kValueFlagConfigurable) ? 1.0 : 0.0;
    DefineOn(object, "configurable", &v);
}
