// Helpers shared by the machine's files (game/lang/vm*.cpp): direct reads of the language objects'
// fields and the calls the machine makes of their constructors. Not for use outside the machine.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <initializer_list>

#include "engine/core/code/script_helpers.h"
#include "engine/core/code/variable_names.h"
#include "engine/core/object_base.h"
#include "game/lang/lang_names.h"
#include "game/lang/vm.h"
#include "game/lang/vm_instances.h"
#include "game/lang/vm_objects.h"

namespace lang {

// The line of the machine's script a run records while an element is fetched and decoded, and
// through the bodies that have no line of their own (calls among them).
inline constexpr int32_t kRunLineDispatch = 273;
// The line of the set-property body.
inline constexpr int32_t kRunLineSetProperty = 438;
// The line a run records while the body of the opcode runs (vm_run.cpp).
int32_t RunBodyLine(int64_t op);

// A native property object: a write over it goes through its setter, a read through its getter.
inline bool IsPropertyObject(const RValue* value) {
    return value->Kind() == VALUE_OBJECT && value->obj && value->obj->objectType == OBJECT_TYPE_PROPERTY;
}

// A field of an object, read in place; null when the object has no such field.
inline const RValue* FieldOf(PLObjectBase* object, const NameIdRef& field) {
    const RValue* slot = object->PeekSlot(field.id);
    return slot && slot->Kind() != VALUE_UNSET ? slot : nullptr;
}
// FieldOf for a field the machine's own objects keep at a known place: the objects it makes directly
// keep their fields inline in their constructor's order (`type` first), with neither map nor side
// block. The inline cell `at` is the field's when its key is the field's; anything else is looked up.
inline RValue* FieldCellAt(PLObjectBase* object, int32_t at, const NameIdRef& field) {
    if (!object->properties && !object->extra && at < object->inlineCount &&
        static_cast<uint32_t>(object->inlineKeys[at]) ==
            static_cast<uint32_t>(field.id) - PLObjectBase::kInlineKeyBase)
        [[likely]]
        return &object->inlineCells[at];
    return object->PeekSlot(field.id);
}
inline const RValue* FieldAt(PLObjectBase* object, int32_t at, const NameIdRef& field) {
    const RValue* slot = FieldCellAt(object, at, field);
    return slot && slot->Kind() != VALUE_UNSET ? slot : nullptr;
}
inline PLObjectBase* FieldObjectAt(PLObjectBase* object, int32_t at, const NameIdRef& field) {
    const RValue* slot = FieldAt(object, at, field);
    return slot && slot->Kind() == VALUE_OBJECT ? slot->obj : nullptr;
}
// A counted copy of a field (undefined when absent).
inline ScriptValue FieldCopy(PLObjectBase* object, const NameIdRef& field) {
    const RValue* slot = FieldOf(object, field);
    return slot ? ScriptValue::Copy(*slot) : ScriptValue();
}
inline PLObjectBase* FieldObject(PLObjectBase* object, const NameIdRef& field) {
    const RValue* slot = FieldOf(object, field);
    return slot && slot->Kind() == VALUE_OBJECT ? slot->obj : nullptr;
}
inline void SetField(PLObjectBase* object, const NameIdRef& field, const RValue& value) {
    Variable_SetOnObject(object, field.id, kNoIndex, &value);
}

// The first three inline keys of an instance the machine makes directly (`type`, `klass`, `fields`),
// read as one word of its key array; 0 when one of them does not fit an inline key.
inline uint64_t InstanceKeys() {
    uint64_t keys = 0;
    int shift = 0;
    for (const NameIdRef* field : {&v_type, &v_klass, &v_fields}) {
        const uint32_t key = static_cast<uint32_t>(field->id) - PLObjectBase::kInlineKeyBase;
        if (key > PLObjectBase::kMostInlineKey) return 0;
        keys |= static_cast<uint64_t>(key) << shift;
        shift += 16;
    }
    return keys;
}

// True for a struct value (is_struct).
inline bool IsStructValue(const RValue& value) {
    return value.Kind() == VALUE_OBJECT && value.obj && value.obj->objectType == OBJECT_TYPE_PLAIN;
}
// The language kind of a value (vm_objects.h): its `type` when it is a struct with an integer type,
// else -1.
inline int64_t ObjKindOf(const RValue& value) {
    if (!IsStructValue(value)) return -1;
    // An instance keeping its fields in itself has its `type` made only at the first look.
    if (IsCompactInstance(value.obj)) [[unlikely]]
        return OBJ_INSTANCE;
    const RValue* type = FieldAt(value.obj, 0, v_type);
    if (!type) return -1;
    const uint32_t kind = type->Kind();
    if (kind == VALUE_INT64) return type->i64;
    if (kind == VALUE_INT32) return type->i32;
    return -1;
}
inline bool IsNumeric(const RValue& value) {
    const uint32_t kind = value.Kind();
    return kind == VALUE_REAL || kind == VALUE_INT32 || kind == VALUE_INT64 || kind == VALUE_BOOL;
}

// Instructions between two looks at the clock.
inline constexpr uint32_t kClockInterval = 4096;
// Work added by AddRunWork that no run has counted yet.
extern int64_t g_runWork;
// That work as instructions (at most a clock interval, which is enough to bring the clock's turn),
// leaving none.
inline int32_t TakeRunWork() {
    const int64_t work = g_runWork;
    g_runWork = 0;
    return work < int64_t(kClockInterval) ? static_cast<int32_t>(work) : static_cast<int32_t>(kClockInterval);
}

// The collection stress mode (SetCollectionStress): its interval in instructions (0: off), the
// number of runs under way (a nested run counts again) and the seconds the collections inside runs
// took (the stress mode's and CollectWhenDue's), which the run time limit leaves out.
extern uint32_t g_collectionStress;
extern int32_t g_runsUnderWay;
extern double g_collectionStressSeconds;
// A stress collection (GC_StressCollect), timed.
void CollectForStress();
// A collection (GC_CollectAtSafePoint), timed, when the objects or heap bytes allocated since the last
// collection have reached as much again as survived it in the collectable generations (objects, at
// most twice the live data of the last full collection in all) or in all (bytes), and at least a
// minimum; or when the program's data is above its budget and the heap has grown by that minimum
// since. Data still above the budget after it gets a collection of every generation the game collects
// while it plays (a full collection), and so does what a collection leaves when it has grown to half
// as much again as that live data; a program's first collection the object count calls for is a full
// one. Runs call it at the clock's turns, with the automatic collection on. False when the data is
// above the budget afterwards; and, without collecting, while the data the last collection left above
// the budget is still above it and has not grown by the minimum (the program keeps more than the
// budget; a new program, VirtualMachine::Init, starts without that verdict).
bool CollectWhenDue();
// The collection of a clock's turn: the stress mode's, else CollectWhenDue with the automatic
// collection on. False when the program's data (ProgramDataBytes) is still above its budget after it.
bool CollectAtTurn();
// Makes CollectWhenDue count from its next call rather than from the last collection. An outermost run
// starts with it: what was allocated before the run is the frame loop's step to collect.
void ForgetSurvivors();
// A stress collection when the stress mode is on and a run is under way: called before each object
// or built-in call the machine makes.
inline void CollectionStressPoint() {
    if (g_collectionStress != 0 && g_runsUnderWay > 0) [[unlikely]]
        CollectForStress();
}

// `new` of a constructor of the compiled game, with the global object as self.
ScriptValue NewObject(const NameIdRef& constructor, std::initializer_list<ScriptValue> args);
// The same for the language's object constructors (vm_objects.h), whose compiled body is given:
// while `new` would call that body through the constructor's method value, the object is made the
// way `new` makes it and the body is called directly, without the general call path; otherwise
// NewObject.
ScriptValue MakeObject(const NameIdRef& constructor, CompiledScriptFunction body,
                       std::initializer_list<ScriptValue> args);
// Calls a built-in by id with the global object as self.
ScriptValue CallBuiltinId(int32_t id, std::initializer_list<ScriptValue> args);
// The member of a struct under a variable id; null when absent.
inline const RValue* MemberOf(PLObjectBase* object, int32_t id) {
    const RValue* slot = object->PeekSlot(id);
    return slot && slot->Kind() != VALUE_UNSET ? slot : nullptr;
}
// A write of a struct's member, as Variable_SetOnObject does it: on a struct with neither a slot array
// nor a prototype (the language's fields and methods structs) that is the member's own cell, found
// or added, written with the struct as root.
inline void SetMemberOf(PLObjectBase* object, int32_t id, const RValue& value) {
    if (id >= kBuiltinVariableIdLimit && !object->Slots() && !object->prototype) {
        GCRootScope root(object);
        RValue_SetElement(object->FindOrAddSlot(id), &value, object, kNoIndex);
        return;
    }
    Variable_SetOnObject(object, id, kNoIndex, &value);
}
// The text of any value as the built-in string gives it; a text longer than the string limit raises
// the runtime error (game/lang/text_limits.h).
ScriptValue StringOf(const RValue& value);

} // namespace lang
