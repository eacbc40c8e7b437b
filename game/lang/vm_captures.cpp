// Closures that keep their captured values in themselves (vm_captures.h).
#include "game/lang/vm_captures.h"

#include "engine/core/gc.h"
#include "engine/core/script_array.h"
#include "engine/core/script_call_stack.h"
#include "game/lang/lang_names.h"
#include "game/lang/vm_construct.h"
#include "game/lang/vm_instances.h"

namespace lang {

namespace {

constexpr uint32_t kDeferredFlags = kObjectFlagFieldsDeferred | kObjectFlagDeferredVariant;

// The field maker of the object-field layer. A closure defers only `upvalues` and `upvalueCount`. An
// instance that keeps its fields in itself (vm_instances.h) has no own property but `type`, `klass`
// and `fields` once they are made, which a look at one of those (or at all) makes.
bool MakeFieldsOnLook(PLObjectBase* object, int32_t id) {
    if (IsCompactInstance(object)) {
        if (id != kAllDeferredFields && id != v_type.id && id != v_klass.id && id != v_fields.id) return true;
        MakeInstanceFields(object);
        return false;
    }
    if (id == kAllDeferredFields || id == v_upvalues.id || id == v_upvalueCount.id) MakeUpvalueFields(object);
    return false;
}

} // namespace

int32_t DeferrableCount(const RValue* countCell) {
    if (!countCell || countCell->Kind() != VALUE_REAL || countCell->flags != 0) return -1;
    const double count = countCell->real;
    if (!(count >= 0 && count <= kMostDeferredValues)) return -1;
    const auto whole = static_cast<int32_t>(count);
    return whole == count ? whole : -1;
}

bool UpvaluesMadeDirectly(const Constructors& constructors) {
    return DirectMethod(constructors, constructors.upvalue, {&v_type, &v_value, &v_next}) != nullptr;
}

void DeferCaptures(PLObjectBase* closure, int32_t count, const RValue* const* values) {
    RValue* cells = closure->inlineCells;
    GCRootScope root(closure);
    if (count == 2) {
        // The count's cell holds a real: nothing to release.
        RValue_Copy(&cells[2], values[0]);
        RValue_Copy(&cells[3], values[1]);
        closure->flags |= kDeferredFlags;
        return;
    }
    if (count == 1) {
        RValue_Copy(&cells[3], values[0]);
    } else if (count > 2) {
        RefDynamicArrayOfRValue* hidden = Array_CreateWithCapacity(count);
        {
            GCRootScope items(hidden);
            for (int32_t i = 0; i < count; ++i)
                RValue_Copy(&hidden->items[i], values[i]);
        }
        hidden->length = count;
        cells[3].arr = hidden;
        cells[3].flags = 0;
        cells[3].kind = VALUE_ARRAY;
        GC_WriteBarrier(closure, hidden);
    }
    closure->flags |= kObjectFlagFieldsDeferred;
}

void StoreCaptured(PLObjectBase* closure, int32_t i, const RValue& value) {
    const Captures captures = CapturesOf(closure);
    RValue& cell = captures.cells[i];
    GCRootScope root(captures.holder);
    RValue_FreeToUndefined(&cell);
    RValue_Copy(&cell, &value);
}

void MakeUpvalueFields(PLObjectBase* closure) {
    if (!closure->FieldsDeferred()) return;
    const Captures captures = CapturesOf(closure);
    const int32_t count = captures.count;
    RValue* cells = closure->inlineCells;
    RefDynamicArrayOfRValue* array = nullptr;
    {
        // As the closure's body makes its upvalues array: a new unowned array reported with the closure
        // (the top root) as holder, claimed by the closure as the field's value.
        ScriptStackFrameScope frame("twc_Script_ObjClosure", closure);
        GCRootScope root(closure);
        array = Array_CreateWithCapacity(count);
        GC_WriteBarrier(GC_TopRoot(), array);
        // The values move into the array's items, where they stay reachable until their upvalue
        // objects are made below.
        for (int32_t i = 0; i < count; ++i) {
            RValue& value = captures.cells[i];
            RValue_CopyWords(&array->items[i], &value);
            if (value.Kind() == VALUE_OBJECT && value.obj) GC_WriteBarrier(array, value.obj);
            RValue_SetUndefinedRaw(&value);
        }
        array->length = count;
        if (closure->flags & kObjectFlagDeferredVariant) cells[2] = RValue_MakeReal(count);
        RValue_FreeToUndefined(&cells[3]); // the hidden array, emptied, or a value moved out
        closure->flags &= ~kDeferredFlags;
        cells[3].arr = array;
        cells[3].flags = 0;
        cells[3].kind = VALUE_ARRAY;
        Array_ClaimOwner(array);
        GC_WriteBarrier(GC_TopRoot(), array);
    }
    // Each value's upvalue object, made as the machine makes it when it captures a variable.
    static const Constructors constructors;
    for (int32_t i = 0; i < count; ++i) {
        ScriptValue upvalue = MakeUpvalue(constructors, array->items[i]);
        RValue& item = array->items[i];
        RValue_FreeToUndefined(&item);
        StoreUpvalueItem(array, item, upvalue.Raw());
    }
}

void InstallUpvalueFieldsMaker() {
    Object_SetDeferredFieldsMaker(&MakeFieldsOnLook);
}

} // namespace lang
