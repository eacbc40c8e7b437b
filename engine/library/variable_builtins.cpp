#include "engine/library/variable_builtins.h"

#include "engine/core/argument_readers.h"
#include "engine/core/code/builtin_table.h"
#include "engine/core/code/builtin_variables.h"
#include "engine/core/code/global_object.h"
#include "engine/core/code/variable_access.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/gc.h"
#include "engine/core/instance_iterator.h"
#include "engine/core/object_base.h"
#include "engine/core/rvalue.h"
#include "engine/core/script_array.h"

namespace {

bool IsInstance(const PLObjectBase* object) { return object->objectType == OBJECT_TYPE_INSTANCE; }

bool IsStructTarget(const RValue* target) { return target->Kind() == VALUE_OBJECT; }

// The object the target names first: the struct itself, or the first object of the number's walk.
PLObjectBase* FirstTarget(RValue* args, PLObjectBase* self, PLObjectBase* other) {
    if (IsStructTarget(&args[0])) return args[0].obj;
    InstanceIterator it;
    it.Begin(Arg_GetInt32(args, 0), self, other);
    return it.Current();
}

// The built-in variable index of the name, else its registry id (-1 when neither).
int32_t FindId(const char* name) {
    const int32_t builtin = Variable_BuiltIn_Find(name);
    return builtin >= 0 ? builtin : Code_Variable_Lookup(name);
}

// The built-in index of the name, else its registry id, registering the name when it is new.
int32_t FindOrAllocId(const char* name) {
    const int32_t builtin = Variable_BuiltIn_Find(name);
    return builtin >= 0 ? builtin : Code_Variable_FindAllocSlot(name);
}

// Ids read and written through the variable store: the global object's, and those up to the first
// global built-in. The rest go straight to the object's slots.
bool GoesThroughStore(const PLObjectBase* object, int32_t id) {
    return object == Variable_GetGlobalObject() || id <= BuiltinVariable_FirstGlobal();
}

// The object's own slot for the id, else its prototype's; null when neither has one.
RValue* OwnOrInheritedSlot(PLObjectBase* object, int32_t id) {
    RValue* slot = object->PeekSlot(id);
    if (!slot && object->prototype) slot = object->prototype->PeekSlot(id);
    return slot;
}

// A read succeeded with a value that is set.
bool ReadsSetValue(PLObjectBase* object, int32_t id) {
    RValue value;
    RValue_SetUndefinedRaw(&value);
    const bool read = Variable_GetInstanceValue(object, id, kNoIndex, &value, false, false);
    const bool set = read && value.Kind() != VALUE_UNSET;
    RValue_FreeToUndefined(&value);
    return set;
}

void StartUnset(RValue& result) {
    RValue_FreeToUndefined(&result);
    RValue_SetUnset(&result);
}

void UnsetToUndefined(RValue& result) {
    if (result.Kind() == VALUE_UNSET) RValue_SetUndefinedRaw(&result);
}

// Copies the variable's current value into result (which ends unset when there is none): through the
// store for its ids, else from the slot, which is created when missing and returned for the store
// that follows (null on the store's path).
RValue* ReadBeforeStore(PLObjectBase* object, int32_t id, RValue& result) {
    if (GoesThroughStore(object, id)) {
        Variable_GetInstanceValue(object, id, kNoIndex, &result, false, false);
        return nullptr;
    }
    RValue* slot = object->GetSlot(id);
    GCRootScope root(object);
    RValue_GetElement(&result, slot, object, kNoIndex, false, false);
    return slot;
}

// Stores value into the variable: through the store for its ids, else into the slot (made when
// missing) with the object as holder.
void Store(PLObjectBase* object, int32_t id, const RValue* value, RValue* slot) {
    if (GoesThroughStore(object, id)) {
        Variable_SetOnObject(object, id, kNoIndex, value);
        return;
    }
    GCRootScope root(object);
    if (!slot) slot = object->GetSlot(id);
    RValue_SetElement(slot, value, object, kNoIndex);
}

} // namespace

bool Variable_ExistsOnObject(PLObjectBase* object, const char* name) {
    if (!object) return false;
    const int32_t id = FindId(name);
    if (id < 0) return false;
    if (IsInstance(object)) return ReadsSetValue(object, id);
    if (OwnOrInheritedSlot(object, id)) return true;
    // A built-in's name may also be a plain member of the object.
    const int32_t registryId = Code_Variable_Lookup(name);
    return registryId >= 0 && OwnOrInheritedSlot(object, registryId) != nullptr;
}

void F_VariableGlobalExists(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int /*argc*/,
                            RValue* args) {
    RValue_SetBool(&result, false);
    const int32_t id = FindId(Arg_GetString(args, 0));
    PLObjectBase* global = Variable_GetGlobalObject();
    if (id < 0 || !global) return;
    RValue_SetBool(&result, ReadsSetValue(global, id));
}

void F_VariableGlobalGet(RValue& result, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int /*argc*/,
                         RValue* args) {
    StartUnset(result);
    const char* name = Arg_GetString(args, 0);
    const int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin < 0) {
        const int32_t id = Code_Variable_Lookup(name);
        if (id >= 0) Variable_GetGlobal(id, kNoIndex, &result, false, false);
    } else if (builtin >= BuiltinVariable_FirstGlobal()) {
        Variable_GetInstanceValue(Variable_GetGlobalObject(), builtin, kNoIndex, &result, false, false);
    }
    UnsetToUndefined(result);
}

void F_VariableGlobalSet(RValue& /*result*/, PLObjectBase* /*self*/, PLObjectBase* /*other*/, int /*argc*/,
                         RValue* args) {
    const char* name = Arg_GetString(args, 0);
    const int32_t builtin = Variable_BuiltIn_Find(name);
    if (builtin < 0)
        Variable_SetGlobal(Code_Variable_FindAllocSlot(name), kNoIndex, &args[1]);
    else if (builtin >= BuiltinVariable_FirstGlobal())
        Variable_SetOnObject(Variable_GetGlobalObject(), builtin, kNoIndex, &args[1]);
}

void F_VariableInstanceExists(RValue& result, PLObjectBase* self, PLObjectBase* other, int /*argc*/,
                              RValue* args) {
    RValue_SetBool(&result, false);
    if (IsStructTarget(&args[0])) {
        RValue_SetBool(&result, Variable_ExistsOnObject(args[0].obj, Arg_GetString(args, 1)));
        return;
    }
    const int32_t target = Arg_GetInt32(args, 0);
    const char* name = Arg_GetString(args, 1);
    InstanceIterator it;
    for (it.Begin(target, self, other); PLObjectBase* instance = it.Current(); it.Advance()) {
        if (Instance_IsLive(instance) && Variable_ExistsOnObject(instance, name)) {
            RValue_SetBool(&result, true);
            return;
        }
    }
}

void F_VariableInstanceGet(RValue& result, PLObjectBase* self, PLObjectBase* other, int /*argc*/, RValue* args) {
    StartUnset(result);
    PLObjectBase* object = FirstTarget(args, self, other);
    const int32_t id = FindId(Arg_GetString(args, 1));
    if (object && id >= 0) {
        if (GoesThroughStore(object, id)) {
            Variable_GetInstanceValue(object, id, kNoIndex, &result, false, false);
        } else if (RValue* slot = OwnOrInheritedSlot(object, id)) {
            GCRootScope root(object);
            RValue_GetElement(&result, slot, object, kNoIndex, false, false);
        }
    }
    UnsetToUndefined(result);
}

void F_VariableInstanceSet(RValue& /*result*/, PLObjectBase* self, PLObjectBase* other, int /*argc*/,
                           RValue* args) {
    PLObjectBase* object = FirstTarget(args, self, other);
    const char* name = Arg_GetString(args, 1);
    if (!object) return;
    Store(object, FindOrAllocId(name), &args[2], nullptr);
}

void F_VariableStructSetPre(RValue& result, PLObjectBase* self, PLObjectBase* other, int /*argc*/, RValue* args) {
    PLObjectBase* object = FirstTarget(args, self, other);
    const char* name = Arg_GetString(args, 1);
    if (!object) return;
    Store(object, FindOrAllocId(name), &args[2], nullptr);
    RValue_FreeToUndefined(&result);
    RValue_Copy(&result, &args[2]);
}

void F_VariableStructSetPost(RValue& result, PLObjectBase* self, PLObjectBase* other, int /*argc*/,
                             RValue* args) {
    PLObjectBase* object = FirstTarget(args, self, other);
    const char* name = Arg_GetString(args, 1);
    if (!object) return;
    const int32_t id = FindOrAllocId(name);
    StartUnset(result);
    RValue* slot = ReadBeforeStore(object, id, result);
    // A variable that held nothing reads as undefined, as variable_struct_get gives it.
    UnsetToUndefined(result);
    Store(object, id, &args[2], slot);
}

void F_VariableInstanceGetNames(RValue& result, PLObjectBase* self, PLObjectBase* other, int /*argc*/,
                                RValue* args) {
    PLObjectBase* object = FirstTarget(args, self, other);
    RValue_FreeToUndefined(&result);
    RefDynamicArrayOfRValue* array = Array_Create();
    result.arr = array;
    result.flags = 0;
    result.kind = VALUE_ARRAY;
    GC_WriteBarrier(GC_TopRoot(), array);
    IntHashMap* map = object ? object->Map() : nullptr;
    if (!map) return;
    array->Grow(map->count);
    int32_t cursor = 0;
    int32_t key = 0;
    int32_t index = 0;
    while (map->Next(&cursor, &key) && index < array->length)
        RValue_SetString(&array->items[index++], Code_Variable_GetName(key));
}

void F_VariableInstanceNamesCount(RValue& result, PLObjectBase* self, PLObjectBase* other, int /*argc*/,
                                  RValue* args) {
    PLObjectBase* object = FirstTarget(args, self, other);
    double count = -1;
    if (object) count = object->OwnPropertyCount();
    RValue_SetReal(&result, count);
}

void F_VariableStructRemove(RValue& /*result*/, PLObjectBase* self, PLObjectBase* other, int /*argc*/,
                            RValue* args) {
    PLObjectBase* object = FirstTarget(args, self, other);
    const char* name = Arg_GetString(args, 1);
    if (!object || !object->Map()) return;
    const int32_t id = FindId(name);
    if (id < 0) return;
    // A built-in's name may be held as a plain member of the same name.
    if (!object->RemoveProperty(id)) object->RemoveProperty(Code_Variable_Lookup(name));
}

void Variable_RegisterFunctions() {
    Code_Function_Add("variable_global_exists", F_VariableGlobalExists, 1);
    Code_Function_Add("variable_global_get", F_VariableGlobalGet, 1);
    Code_Function_Add("variable_global_set", F_VariableGlobalSet, 2);
    Code_Function_Add("variable_instance_exists", F_VariableInstanceExists, 2);
    Code_Function_Add("variable_instance_get", F_VariableInstanceGet, 2);
    Code_Function_Add("variable_instance_set", F_VariableInstanceSet, 3);
    Code_Function_Add("variable_instance_get_names", F_VariableInstanceGetNames, 1);
    Code_Function_Add("variable_instance_names_count", F_VariableInstanceNamesCount, 1);
    Code_Function_Add("variable_struct_exists", F_VariableInstanceExists, 2);
    Code_Function_Add("variable_struct_get", F_VariableInstanceGet, 2);
    Code_Function_Add("variable_struct_set", F_VariableInstanceSet, 3);
    Code_Function_Add("variable_struct_set_pre", F_VariableStructSetPre, 3);
    Code_Function_Add("variable_struct_set_post", F_VariableStructSetPost, 3);
    Code_Function_Add("variable_struct_get_names", F_VariableInstanceGetNames, 1);
    Code_Function_Add("variable_struct_names_count", F_VariableInstanceNamesCount, 1);
    Code_Function_Add("variable_struct_remove", F_VariableStructRemove, 2);
}
