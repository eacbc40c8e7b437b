/*
 * Reads and writes variables of objects, instances and globals by numeric id. A target is either
 * an object, handled directly, or a number, which is resolved to one or more instances through the
 * instance lists before the per-object code runs. Reads leave their failure in g_NoInstance and
 * g_ArrayIndexError; the error-raising reads clear both first and then turn them into one message.
 * Globals live as slots of the global object, and the scoped functions walk from it along
 * ScopeLink. A separate byte table holds one mark per user variable id.
 */
#include "engine/core/code/variable_access.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "engine/core/code/builtin_table.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/code/vm_run_info.h"
#include "engine/core/gc.h"
#include "engine/core/instance_selection.h"
#include "engine/core/method_value.h"
#include "engine/core/object_base.h"
#include "engine/core/runtime_error.h"
#include "engine/core/rvalue.h"
#include "engine/core/script/accessors.h"
#include "engine/core/script/engine_object.h"
#include "engine/core/script_array.h"
#include "engine/core/value_conversion.h"

namespace {

const char* UndefinedObjectName(int /*objectIndex*/) {
    return "<undefined>";
}

// Called without a null check, so it must always point to a function; Variable_SetObjectNameSource
// puts the default back when given null.
const char* (*s_objectName)(int objectIndex) = UndefinedObjectName;

constexpr int32_t kGlobalMarkCount = 10000;
// The attribute bits that belong to the variable rather than to the value in it; StoreGlobalCell
// carries them over from one value to the next.
constexpr uint32_t kAttributeMask = kValueFlagEnumerable | kValueFlagConfigurable | kValueFlagWritable;

// Set when a look-up finds no instance or no name for an object. It stays set until a later read
// or Variable_SetNoInstance clears it, so a read that reports it must clear it first.
bool g_NoInstance = false;
std::vector<uint8_t> g_GlobalMarks;

bool IsInstance(const PLObjectBase* object) { return object && object->objectType == OBJECT_TYPE_INSTANCE; }

// Used when walking lists of instances. Look-ups by instance id test only IsDeleted, so a
// deactivated instance can still be read and written through its id.
bool IsSkipped(const PLObjectBase* instance) {
    return (Instance_GetFlags(instance) & (kInstanceFlagDeleted | kInstanceFlagDeactivated)) != 0;
}
bool IsDeleted(const PLObjectBase* instance) { return (Instance_GetFlags(instance) & kInstanceFlagDeleted) != 0; }

bool IsUnset(const RValue* v) { return v->Kind() == VALUE_UNSET; }

// Reads a cell of holder with the holder published as the current holder.
bool ReadCell(RValue* out, RValue* cell, PLObjectBase* holder, int32_t index, bool create, bool grow) {
    GCRootScope root(holder);
    return RValue_GetElement(out, cell, holder, index, create, grow);
}

// Reads a property of an object found in holder (the object, or its prototype). A property object
// there is read through its getter, run on the object, with or without an index; it is never replaced
// by an array.
bool ReadObjectCell(RValue* out, RValue* cell, PLObjectBase* holder, PLObjectBase* object, int32_t index, bool create,
                    bool grow) {
    if (!RValue_IsPropertyObject(cell)) return ReadCell(out, cell, holder, index, create, grow);
    // The root is the holder, which may be the prototype, while the getter runs on the object
    // itself, so an inherited property sees the object's own state.
    GCRootScope root(holder);
    return RValue_ReadThroughProperty(out, cell->obj, object, index);
}

// Stores into a cell of object with the object held as a root.
void StoreCell(RValue* cell, const RValue* value, PLObjectBase* object, int32_t index) {
    GCRootScope root(object);
    RValue_SetElement(cell, value, object, index);
}

// Makes a released cell hold a new empty array (write barrier from holder).
void MakeEmptyArray(RValue* cell, PLObjectBase* holder) {
    // The old content is overwritten, not released, so the caller must have freed the cell first.
    // The barrier comes last, once the array is reachable from the holder's cell.
    RefDynamicArrayOfRValue* array = Array_Create();
    cell->arr = array;
    cell->flags = 0;
    cell->kind = VALUE_ARRAY;
    GC_WriteBarrier(holder, array);
}

// The property of a per-instance built-in on an object that is no instance: by id, then by the
// built-in's name (a user variable of that name), on the object, then on its prototype.
RValue* FindBuiltinProperty(PLObjectBase* object, int32_t id, PLObjectBase** holder) {
    // Negative when no user variable bears the built-in's name; the name look-up below is then
    // left out.
    const int32_t nameId = Code_Variable_Find(Variable_BuiltIn_GetName(id));
    // Both ids are tried on the object before the prototype is looked at, so an own property under
    // the name wins over an inherited one under the built-in id.
    PLObjectBase* candidates[2] = {object, object->prototype};
    for (PLObjectBase* o : candidates) {
        if (!o) continue;
        RValue* cell = o->PeekSlot(id);
        if (!cell && nameId >= 0) cell = o->PeekSlot(nameId);
        if (cell) {
            *holder = o;
            return cell;
        }
    }
    return nullptr;
}

// A user variable of one instance for the number-based reads: its property by id, else its
// prototype's; with create a missing one becomes a new empty array.
bool ReadInstanceProperty(PLObjectBase* instance, int32_t id, int32_t index, RValue* out, bool create, bool grow) {
    // Unlike Variable_GetInstanceValue, this neither treats built-in ids apart nor looks at the
    // running static object. A missing property without create returns false and leaves out as it
    // was.
    PLObjectBase* holder = instance;
    RValue* cell = instance->PeekSlot(id);
    if (!cell && instance->prototype) {
        holder = instance->prototype;
        cell = holder->PeekSlot(id);
    }
    if (!cell) {
        if (!create) return false;
        // The new array goes on the instance, not on the prototype, where other objects sharing
        // that prototype would see it.
        holder = instance;
        cell = instance->GetSlot(id);
        RValue_FreeToUndefined(cell);
        MakeEmptyArray(cell, instance);
    }
    return ReadObjectCell(out, cell, holder, instance, index, create, grow);
}

// Writes the instance's own slot by id, making no distinction for built-ins and not looking at the
// prototype, unlike Variable_SetOnObject.
void WriteInstanceProperty(PLObjectBase* instance, int32_t id, int32_t index, const RValue* value) {
    GCRootScope root(instance);
    RValue_SetElement(instance->GetSlot(id), value, instance, index);
}

// The first active instance of an object's own list, else of the pending-change, then the
// pending-activation list whose object matches.
template <typename Matches>
PLObjectBase* FirstOfObject(int32_t objectIndex, Matches matches) {
    // Instances in the object's own list are taken without calling matches; only the two pending
    // lists, which mix objects, need the test.
    for (int32_t i = 0; i < Object_InstanceCount(objectIndex); ++i) {
        PLObjectBase* instance = Object_InstanceAt(objectIndex, i);
        if (instance && !IsSkipped(instance)) return instance;
    }
    for (InstanceListKind list : {InstanceListKind::PendingChange, InstanceListKind::PendingActivation}) {
        for (int32_t i = 0; i < InstanceList_Count(list); ++i) {
            PLObjectBase* instance = InstanceList_At(list, i);
            if (instance && !IsSkipped(instance) && matches(Instance_GetObjectIndex(instance))) return instance;
        }
    }
    return nullptr;
}

// The number shown for -1 in read errors: the self instance of the running bytecode frame.
int32_t NumberForMessage(int32_t number) {
    // Only -1 is replaced. If no bytecode frame is running, or its self is no instance, -1 itself
    // is shown.
    if (number != -1) return number;
    VMRunErrorInfo info{};
    if (VM_GetActiveRunErrorInfo(&info) && IsInstance(info.self)) return Instance_GetId(info.self);
    return number;
}

// Clears the state that a failed read reports, so that only this read's failure is reported.
void BeginCheckedRead() {
    g_ArrayIndexError.failed = 0;
    g_NoInstance = false;
}

// Raises the read error of a failed error-raising read. `object` is the object target, or null for a
// number.
void RaiseReadError(int32_t number, PLObjectBase* object, int32_t id, int32_t index) {
    // The order matters: an index failure is the most specific and is reported first, then a
    // missing instance, then the object or number. For an object that is no instance the index
    // message shows -1 in place of an object index. The id is printed twice, so id 100012 read at
    // index 4 on object 3 ends in "3.100012(100012,4)".
    if (g_ArrayIndexError.failed) {
        int32_t shown = number;
        if (object) shown = IsInstance(object) ? Instance_GetObjectIndex(object) : -1;
        Error_Runtime("Variable Index [%d] out of range [%d] - %d.%d(%d,%d)", g_ArrayIndexError.index,
                      g_ArrayIndexError.length, shown, id, id, index);
        return;
    }
    if (g_NoInstance) {
        Error_Runtime("Unable to find any instance for object index '%d' name '%s'", number, s_objectName(number));
        return;
    }
    if (object) {
        Error_Runtime("Unable to get variable %s from object %p\n", Code_Variable_GetName(id),
                      static_cast<void*>(object));
        return;
    }
    Error_Runtime("Variable Get %d (%d, %d)", NumberForMessage(number), id, index);
}

bool IsNumberKind(const RValue* v) {
    switch (v->Kind()) {
    case VALUE_REAL:
    case VALUE_INT32:
    case VALUE_INT64:
    case VALUE_BOOL:
        return true;
    default:
        return false;
    }
}

// An unset global that bears a built-in function's name reads as a method value of that built-in.
bool ReadBuiltinFunction(int32_t id, RValue* out) {
    int32_t functionId = -1;
    // The function is found by the variable's name, not its id, since variables and functions are
    // numbered separately.
    if (!Code_Function_Find(Code_Variable_GetName(id), &functionId)) return false;
    const BuiltinFunction* entry = Code_Function_GetEntry(functionId);
    if (!entry) return false; // a script or an extension function
    // Out is released only once a built-in entry is found, so the earlier failures leave the
    // caller's value in place.
    RValue_FreeToUndefined(out);
    CScriptRef* method = RValue_NewMethodRef(out);
    if (!method) return false;
    method->builtinFn = entry->function;
    method->builtinArgumentCount = entry->argumentCount;
    method->functionName = entry->name;
    return true;
}

// Stores value into a global's cell. The cell keeps its attribute flags, or gets 7 when it was unset;
// the ownership bit stays that of the value stored.
void StoreGlobalCell(RValue* cell, const RValue* value, PLObjectBase* owner, int32_t index) {
    // Taken before the store, which may replace the cell's flags together with its value. A set
    // cell whose attribute bits are 1 thus still has 1 after a value carrying 7 is stored.
    const uint32_t attributes = IsUnset(cell) ? kAttributeMask : (cell->flags & kAttributeMask);
    StoreCell(cell, value, owner, index);
    cell->flags = (cell->flags & ~kAttributeMask) | attributes;
}

bool IsAccessor(const RValue* v) {
    return v->Kind() == VALUE_OBJECT && v->obj && v->obj->objectType == OBJECT_TYPE_ACCESSOR;
}

} // namespace

// ---------------------------------------------------------------------------------------------------
// One object

bool Variable_GetInstanceValue(PLObjectBase* object, int32_t id, int32_t index, RValue* out, bool create, bool grow) {
    // Out must hold a valid value on entry, as it is released first. Every failure before a cell
    // is read leaves it unset, which callers can tell from a variable holding undefined.
    RValue_FreeToUndefined(out);
    RValue_SetUnset(out);
    if (!object || id < 0) return false;

    if (id < kBuiltinVariableIdLimit) {
        // Built-in ids from BuiltinVariable_FirstGlobal up go to the built-in getter whatever the
        // object is; the lower, per-instance ones only for real instances. On other objects those
        // are ordinary properties and are searched as such.
        if (id >= BuiltinVariable_FirstGlobal() || IsInstance(object))
            return Variable_BuiltIn_Get(object, id, index, out);
        PLObjectBase* holder = object;
        RValue* cell = FindBuiltinProperty(object, id, &holder);
        return cell ? ReadObjectCell(out, cell, holder, object, index, create, grow) : false;
    }

    PLObjectBase* holder = object;
    RValue* cell = object->PeekSlot(id);
    if (!cell && object->prototype) {
        holder = object->prototype;
        cell = holder->PeekSlot(id);
    }
    if (!cell) {
        // The last place searched is the static object of the running function, so a static is
        // found only when neither the object nor its prototype has the variable.
        if (PLObjectBase* statics = VM_GetRunningStaticObject()) {
            holder = statics;
            cell = statics->PeekSlot(id);
        }
    }
    if (!cell) {
        if (!create) return false;
        // Holder may point to the prototype or the static object after the failed searches; it is
        // set back because the new array belongs to the object.
        holder = object;
        cell = object->GetSlot(id);
        RValue_FreeToUndefined(cell);
        MakeEmptyArray(cell, object);
    }
    return ReadObjectCell(out, cell, holder, object, index, create, grow);
}

bool Variable_SetOnObject(PLObjectBase* object, int32_t id, int32_t index, const RValue* value) {
    if (!object) return false;
    if (id < 0) {
        Error_Runtime("unable to set built in variable %s\n", Variable_BuiltIn_GetName(id));
        return false;
    }
    if (id >= kBuiltinVariableIdLimit) {
        GCRootScope root(object);
        RValue* cell = object->PeekSlot(id);
        // An ordinary value on the prototype is not written: the object gets a slot of its own
        // that hides it from later reads. Only a property object there is used in place.
        if (!cell && object->prototype) {
            // A bound property (a native property object) on the prototype is written through.
            RValue* inherited = object->prototype->PeekSlot(id);
            if (inherited && RValue_IsPropertyObject(inherited)) cell = inherited;
        }
        if (!cell) cell = object->GetSlot(id);
        RValue_SetElement(cell, value, object, index);
        return true;
    }
    // For an instance the bound is 0, so every built-in id goes to the built-in setter; for other
    // objects only the global built-ins do.
    if (id >= (IsInstance(object) ? 0 : BuiltinVariable_FirstGlobal()))
        return Variable_BuiltIn_Set(object, id, index, value);

    // A per-instance built-in on an object that is no instance: an ordinary property, the first that
    // exists of the object's and then its prototype's, else a new one of the object.
    PLObjectBase* holder = object;
    RValue* cell = FindBuiltinProperty(object, id, &holder);
    if (!cell) cell = object->GetSlot(id);
    StoreCell(cell, value, object, index);
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Targets and instance numbers

bool Variable_GetFrom(const RValue* target, int32_t id, int32_t index, RValue* out, bool create, bool grow) {
    // Kinds other than object are converted to an instance number. The -1 passed on failure is
    // only a filler, since RaiseReadError words the message from the object.
    if (target->Kind() == VALUE_OBJECT) {
        BeginCheckedRead();
        if (Variable_GetInstanceValue(target->obj, id, index, out, create, grow)) return true;
        RaiseReadError(-1, target->obj, id, index);
        return false;
    }
    return Variable_GetByInstanceId(RValue_ToInt32(target), id, index, out, create, grow);
}

bool Variable_GetByInstanceId(int32_t number, int32_t id, int32_t index, RValue* out, bool create, bool grow) {
    BeginCheckedRead();
    RValue_FreeToUndefined(out);
    RValue_SetUnset(out);
    bool ok = false;
    // Every active instance is read and the last successful read wins: with values 1, 2 and 3 in
    // list order, out ends as 3. Create and grow are passed as false, so this form adds no arrays
    // to the instances.
    if (number == kInstanceNumberAll) {
        for (int32_t i = 0; i < InstanceList_Count(InstanceListKind::RoomActive); ++i) {
            PLObjectBase* instance = InstanceList_At(InstanceListKind::RoomActive, i);
            if (!instance || IsSkipped(instance)) continue;
            // A local value keeps a failed read on one instance from wiping out the result of an
            // earlier one.
            RValue value;
            RValue_SetUnset(&value);
            if (ReadInstanceProperty(instance, id, index, &value, false, false)) {
                RValue_FreeToUndefined(out);
                *out = value; // moves the reference
                ok = true;
            } else {
                RValue_FreeToUndefined(&value);
            }
        }
    } else if (number == kInstanceNumberNoone) {
        // Reading from noone succeeds with undefined and raises nothing.
        RValue_SetUndefinedRaw(out);
        return true;
    } else if (number >= kFirstInstanceId) {
        PLObjectBase* instance = CInstance_Find(number);
        if (instance && !IsDeleted(instance)) ok = ReadInstanceProperty(instance, id, index, out, create, grow);
    } else if (number >= 0) {
        // The pending lists are matched on the exact object index here, while
        // Variable_GetFirstByInstanceId also accepts descendants. Finding no instance does not set
        // g_NoInstance, so that failure gets the general "Variable Get" text.
        PLObjectBase* instance = FirstOfObject(number, [number](int32_t objectIndex) { return objectIndex == number; });
        if (instance) ok = ReadInstanceProperty(instance, id, index, out, create, grow);
    }
    if (!ok) RaiseReadError(number, nullptr, id, index);
    return ok;
}

// Picks one instance and reads it through Variable_GetInstanceValue, so built-ins and statics work
// too. It raises no missing-instance error itself but sets g_NoInstance, which
// Variable_GetFromIdChecked turns into a message.
bool Variable_GetFirstByInstanceId(int32_t number, int32_t id, int32_t index, RValue* out, bool create, bool grow) {
    g_NoInstance = false;
    PLObjectBase* instance = nullptr;
    if (number == kInstanceNumberAll) {
        // The loop stops at the first usable instance, whether or not it has the variable; later
        // instances are not tried.
        for (int32_t i = 0; i < InstanceList_Count(InstanceListKind::RoomActive) && !instance; ++i) {
            PLObjectBase* candidate = InstanceList_At(InstanceListKind::RoomActive, i);
            if (candidate && !IsSkipped(candidate)) instance = candidate;
        }
    } else if (number >= kFirstInstanceId) {
        PLObjectBase* candidate = CInstance_Find(number);
        if (candidate && !IsDeleted(candidate)) instance = candidate;
    } else if (number >= 0) {
        instance = FirstOfObject(number,
                                 [number](int32_t objectIndex) { return Object_IsDescendantOf(objectIndex, number); });
    }
    if (!instance) {
        g_NoInstance = true;
        RValue_FreeToUndefined(out);
        RValue_SetUnset(out);
        return false;
    }
    return Variable_GetInstanceValue(instance, id, index, out, create, grow);
}

bool Variable_GetFromIdChecked(int32_t number, int32_t id, int32_t index, RValue* out) {
    // Without this, an index failure left by an earlier read would be reported as the cause of
    // this one.
    BeginCheckedRead();
    if (Variable_GetFirstByInstanceId(number, id, index, out, false, false)) return true;
    RaiseReadError(number, nullptr, id, index);
    return false;
}

// A missing variable on an object leaves out unset without an error from here, while a failed read
// through a number raises one. For other kinds of target out is not touched, so the caller must
// set it beforehand.
void Variable_GetFromTarget(const RValue* target, int32_t id, int32_t index, RValue* out) {
    if (target->Kind() == VALUE_OBJECT) {
        Variable_GetInstanceValue(target->obj, id, index, out, false, false);
    } else if (IsNumberKind(target)) {
        Variable_GetFromIdChecked(RValue_ToInt32(target), id, index, out);
    }
}

bool Variable_SetOn(const RValue* target, int32_t id, int32_t index, const RValue* value) {
    if (target->Kind() == VALUE_OBJECT) return Variable_SetOnObject(target->obj, id, index, value);
    return Variable_SetByInstanceId(RValue_ToInt32(target), id, index, value);
}

// True means the number was of a usable form, not that anything was written: an unknown instance
// id or an object without instances also gives true. Variable_SetByIdChecked raises an error in
// such cases.
bool Variable_SetByInstanceId(int32_t number, int32_t id, int32_t index, const RValue* value) {
    if (number == kInstanceNumberAll) {
        for (int32_t i = 0; i < InstanceList_Count(InstanceListKind::RoomActive); ++i) {
            PLObjectBase* instance = InstanceList_At(InstanceListKind::RoomActive, i);
            if (instance && !IsSkipped(instance)) WriteInstanceProperty(instance, id, index, value);
        }
        return true;
    }
    if (number < 0) return false;
    if (number >= kFirstInstanceId) {
        PLObjectBase* instance = CInstance_Find(number);
        if (instance && !IsDeleted(instance)) WriteInstanceProperty(instance, id, index, value);
        return true;
    }
    for (int32_t i = 0; i < Object_InstanceCount(number); ++i) {
        PLObjectBase* instance = Object_InstanceAt(number, i);
        if (instance && !IsSkipped(instance)) WriteInstanceProperty(instance, id, index, value);
    }
    for (int32_t i = 0; i < InstanceList_Count(InstanceListKind::PendingChange); ++i) {
        PLObjectBase* instance = InstanceList_At(InstanceListKind::PendingChange, i);
        if (instance && !IsSkipped(instance) && Instance_GetObjectIndex(instance) == number)
            WriteInstanceProperty(instance, id, index, value);
    }
    return true;
}

// Stores into every matching instance and returns the result of the last store. If the first two
// succeed and the third fails, the result is false although two were written.
bool Variable_SetByIdChecked(int32_t number, int32_t id, int32_t index, const RValue* value) {
    bool result = false;
    if (number == kInstanceNumberAll) {
        // Kept apart from result, because a store that fails still proves that an instance exists
        // and must not raise the missing-instance error.
        bool any = false;
        for (int32_t i = 0; i < InstanceList_Count(InstanceListKind::RoomActive); ++i) {
            PLObjectBase* instance = InstanceList_At(InstanceListKind::RoomActive, i);
            if (!instance || IsSkipped(instance)) continue;
            any = true;
            result = Variable_SetOnObject(instance, id, index, value);
        }
        if (!any) Error_Runtime("Unable to find any instance for object index '%d'", number);
        return result;
    }
    if (number >= kFirstInstanceId) {
        PLObjectBase* instance = CInstance_Find(number);
        if (!instance) {
            Error_Runtime("Unable to find any instance for object index '%d'", number);
            return false;
        }
        // A deleted instance that can still be found by id makes the store fail quietly; only an
        // id that finds nothing raises the error.
        return IsDeleted(instance) ? false : Variable_SetOnObject(instance, id, index, value);
    }
    if (number < 0) return false;
    bool matched = false;
    for (int32_t i = 0; i < Object_InstanceCount(number); ++i) {
        PLObjectBase* instance = Object_InstanceAt(number, i);
        if (!instance || IsSkipped(instance)) continue;
        matched = true;
        result = Variable_SetOnObject(instance, id, index, value);
    }
    for (InstanceListKind list : {InstanceListKind::PendingChange, InstanceListKind::PendingActivation}) {
        for (int32_t i = 0; i < InstanceList_Count(list); ++i) {
            PLObjectBase* instance = InstanceList_At(list, i);
            if (!instance || !Object_IsDescendantOf(Instance_GetObjectIndex(instance), number)) continue;
            // Set before the skip test, so a pending instance that is deleted or deactivated
            // receives no value but still prevents the error below. In the object's own list
            // above, skipped instances do not count.
            matched = true;
            if (!IsSkipped(instance)) result = Variable_SetOnObject(instance, id, index, value);
        }
    }
    if (!matched)
        Error_Runtime("Unable to find any instance for object index '%d' name '%s'", number,
                      Object_Exists(number) ? s_objectName(number) : "(null)");
    return result;
}

// A target that is neither an object nor a number fails without an error and without being
// converted, unlike in Variable_SetOn.
bool Variable_SetOnTargetChecked(const RValue* target, int32_t id, int32_t index, const RValue* value) {
    if (target->Kind() == VALUE_OBJECT) return Variable_SetOnObject(target->obj, id, index, value);
    if (IsNumberKind(target)) return Variable_SetByIdChecked(RValue_ToInt32(target), id, index, value);
    return false;
}

// ---------------------------------------------------------------------------------------------------
// Globals and the global scope chain

bool Variable_GetGlobal(int32_t id, int32_t index, RValue* out, bool create, bool grow) {
    RValue_FreeToUndefined(out);
    RValue_SetUnset(out);
    PLObjectBase* global = Variable_GetGlobalObject();
    // The slot count is tested before GetSlot, whose result is used below without a null check.
    if (!global || global->slotCount == 0) return false;
    RValue* cell = global->GetSlot(id);
    // With create, any value that is not an array is discarded: a global holding 5 becomes an
    // empty array before the index is applied.
    if (create && cell->Kind() != VALUE_ARRAY) {
        RValue_FreeToUndefined(cell);
        MakeEmptyArray(cell, global);
    }
    bool ok = ReadCell(out, cell, global, index, create, grow);
    // Tests for unset rather than undefined, so a global assigned undefined still reads as
    // undefined even if a built-in function shares its name.
    if (IsUnset(out) && ReadBuiltinFunction(id, out)) return true;
    return ok;
}

void Variable_SetGlobal(int32_t id, int32_t index, const RValue* value) {
    PLObjectBase* global = Variable_GetGlobalObject();
    if (!global) return;
    GCRootScope root(global);
    if (global->slotCount > 0) StoreGlobalCell(global->GetSlot(id), value, global, index);
}

bool Variable_GetGlobalScoped(int32_t id, int32_t index, RValue* out) {
    JS_PrepareGlobalScope();
    RValue_FreeToUndefined(out);
    RValue_SetUnset(out);
    bool found = false;
    PLObjectBase* global = Variable_GetGlobalObject();
    // The nearest object with a set value wins. A cell whose read yields unset does not end the
    // walk, and the search goes on along the chain.
    for (PLObjectBase* o = global; o && !found; o = o->ScopeLink()) {
        // A global object without slots (a game without global variables) holds none; the objects
        // further along (the engine object) keep their properties by id whatever their slot count.
        if (o == global && o->slotCount <= 0) continue;
        RValue* cell = o->PeekSlot(id);
        // An object without the variable cannot end the walk; passing it by also keeps an index from
        // being applied to its empty cell.
        if (!cell || IsUnset(cell)) continue;
        ReadCell(out, cell, o, index, false, false);
        found = !IsUnset(out);
    }
    if (found && IsAccessor(out)) {
        // The accessor's reference moves from out to this local, so out is marked unset without
        // being released; releasing it there would drop a reference the local still uses. The root
        // keeps the accessor alive while its getter runs, and the local is released afterwards.
        RValue accessor = *out;
        RValue_SetUnset(out);
        GCRootScope keep(accessor.obj);
        Accessor_CallGetter(Variable_GetGlobalObject(), out, &accessor);
        RValue_FreeToUndefined(&accessor);
    }
    // Also reached when a getter leaves out unset, so the built-in function is the last resort in
    // that case too.
    if (IsUnset(out) && ReadBuiltinFunction(id, out)) return true;
    return found;
}

void Variable_SetGlobalScoped(int32_t id, int32_t index, const RValue* value) {
    JS_PrepareGlobalScope();
    PLObjectBase* global = Variable_GetGlobalObject();
    if (!global || global->slotCount == 0) return;
    PLObjectBase* owner = nullptr;
    RValue* cell = nullptr;
    // Looks for the object that already holds the variable, so an assignment changes the value
    // that Variable_GetGlobalScoped would find instead of hiding it behind a new global.
    for (PLObjectBase* o = global; o; o = o->ScopeLink()) {
        RValue* c = o->PeekSlot(id);
        if (c && !IsUnset(c)) {
            owner = o;
            cell = c;
            break;
        }
    }
    if (!cell) {
        owner = global;
        cell = global->GetSlot(id);
    }
    // An accessor stays in its cell and its setter receives the value; the index plays no part.
    // Storing over the cell would lose the accessor.
    if (IsAccessor(cell)) {
        GCRootScope root(owner);
        Accessor_CallSetter(owner, value, cell);
        return;
    }
    StoreGlobalCell(cell, value, owner, index);
}

bool Variable_DeleteGlobal(int32_t id, int32_t /*index*/) {
    JS_PrepareGlobalScope();
    for (PLObjectBase* o = Variable_GetGlobalObject(); o; o = o->ScopeLink()) {
        RValue* cell = o->PeekSlot(id);
        if (!cell || IsUnset(cell)) continue;
        // The first object with a set value decides: if its cell is not configurable the delete is
        // refused and the walk stops there.
        if (!(cell->flags & kValueFlagConfigurable)) return false;
        RValue_FreeToUndefined(cell);
        // The slot stays but counts as absent in later walks, so a variable of the same id further
        // along the chain becomes visible. Deleting a variable that is not found also returns
        // true.
        RValue_SetUnset(cell);
        return true;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------------
// Global marks, access state, names

uint8_t Variable_GetFlag(int32_t id) {
    // Marks are stored from the first user variable id on, so id kFirstUserVariableId + 3 uses
    // position 3. The subtraction is done in 64 bits so that a very low id cannot overflow. Ids
    // outside the table read as 0, and Variable_SetFlag ignores them.
    const int64_t position = static_cast<int64_t>(id) - kFirstUserVariableId;
    if (position < 0 || position >= static_cast<int64_t>(g_GlobalMarks.size())) return 0;
    return g_GlobalMarks[static_cast<size_t>(position)];
}

void Variable_SetFlag(int32_t id, uint8_t mark) {
    const int64_t position = static_cast<int64_t>(id) - kFirstUserVariableId;
    if (position < 0 || position >= static_cast<int64_t>(g_GlobalMarks.size())) return;
    g_GlobalMarks[static_cast<size_t>(position)] = mark;
}

int32_t Variable_GetFlagCount() { return static_cast<int32_t>(g_GlobalMarks.size()); }

void Variable_ResizeFlags(int32_t count) {
    // A negative count is treated as 0. Marks below the new count are kept and added ones start at
    // 0.
    g_GlobalMarks.resize(static_cast<size_t>(std::max(count, 0)), 0);
    // Shrinking to size zero keeps the vector's capacity, so giving back the memory has to be
    // asked for separately.
    if (count <= 0) g_GlobalMarks.shrink_to_fit();
}

// Resets every mark, also those set earlier, and brings the table back to its starting size.
void VarStorage_InitFlags() { g_GlobalMarks.assign(kGlobalMarkCount, 0); }

void VarStorage_FreeAll() {
    Variable_BuiltIn_FreeAll();
    g_GlobalMarks.clear();
    g_GlobalMarks.shrink_to_fit();
}

void Variable_ShutdownHook() {}

void Variable_SetObjectNameSource(const char* (*source)(int objectIndex)) {
    s_objectName = source ? source : UndefinedObjectName;
}

bool Variable_GetNoInstance() { return g_NoInstance; }
void Variable_SetNoInstance(bool value) { g_NoInstance = value; }

const char* Object_GetKindName(PLObjectBase* self, PLObjectBase* other, int32_t number) {
    constexpr const char* kUnknownObject = "<unknown_object>";
    PLObjectBase* object = Instance_FindFirst(self, other, number);
    if (!object) {
        // Both failure paths set the shared flag, so a caller can tell this placeholder from a
        // real name through Variable_GetNoInstance.
        g_NoInstance = true;
        return kUnknownObject;
    }
    // Instances are named by their object and accessors and methods by fixed words; only the
    // remaining kinds use the class name, which may be null.
    if (IsInstance(object)) return s_objectName(Instance_GetObjectIndex(object));
    if (object->objectType == OBJECT_TYPE_ACCESSOR) return "accessor";
    if (object->objectType == OBJECT_TYPE_METHOD) return "function";
    const char* name = object->className;
    if (!name) {
        g_NoInstance = true;
        return kUnknownObject;
    }
    // The class names of constructor scripts carry the script prefix; a name no longer than the
    // prefix is kept whole.
    constexpr const char* kScriptPrefix = "twc_Script_";
    if (std::strncmp(name, kScriptPrefix, 10) == 0 && std::strlen(name) >= 11) name += 11;
    // Tested after the prefix is removed, so "twc_Script____struct___12" first becomes
    // "___struct___12" and is then shown as "struct", hiding the generated number.
    if (std::strncmp(name, "___struct___", 12) == 0) return "struct";
    return name;
}
