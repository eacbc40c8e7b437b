// Instances that keep their fields in themselves (vm_instances.h).
#include "game/lang/vm_instances.h"

#include "engine/core/gc.h"
#include "game/lang/lang_names.h"
#include "game/lang/vm_objects.h"

namespace lang {

void StartCompactInstance(PLObjectBase* object, const RValue& klass) {
    RValue* cell = &object->inlineCells[0];
    RValue_SetUndefinedRaw(cell);
    object->inlineKeys[0] = PLObjectBase::kHiddenInlineKey;
    object->inlineCellsInUse = 1;
    object->inlineCount = 1;
    object->flags |= kObjectFlagFieldsDeferred;
    GCRootScope root(object);
    RValue_Copy(cell, &klass);
}

PLObjectBase* MakeInstanceFields(PLObjectBase* instance) {
    if (!IsCompactInstance(instance)) {
        const RValue* cell = instance->FindSlot(v_fields.id);
        return cell && cell->Kind() == VALUE_OBJECT ? cell->obj : nullptr;
    }
    // What the cells hold moves: the class to its field, the fields (in their order) to the struct.
    const int32_t count = instance->inlineCount - 1;
    const RValue klass = instance->inlineCells[0];
    RValue values[kMostCompactFields];
    int32_t ids[kMostCompactFields];
    for (int32_t i = 0; i < count; ++i) {
        values[i] = instance->inlineCells[i + 1];
        ids[i] = static_cast<int32_t>(PLObjectBase::kInlineKeyBase + instance->inlineKeys[i + 1]);
    }
    ForgetMadeInstance(instance);
    instance->flags &= static_cast<uint16_t>(~kObjectFlagFieldsDeferred);
    instance->inlineCount = 0;
    instance->inlineCellsInUse = 0;
    // The instance as MakeInstance makes it: its type, its class and a new struct of its own for its
    // fields, inline in that order.
    const RValue kind = RValue_MakeInt64(OBJ_INSTANCE);
    RValue_CopyWords(instance->AddInlineSlot(v_type.id), &kind);
    RValue_CopyWords(instance->AddInlineSlot(v_klass.id), &klass);
    PLObjectBase* fields =
        PLObjectBase_Create(Object_GetInstanceVariableCount(), VALUE_UNSET, OBJECT_TYPE_PLAIN, false);
    RValue* fieldsCell = instance->AddInlineSlot(v_fields.id);
    fieldsCell->obj = fields;
    fieldsCell->flags = 0;
    fieldsCell->kind = VALUE_OBJECT;
    GC_WriteBarrierInto(instance, fields);
    fields->UseInlineFields();
    for (int32_t i = 0; i < count; ++i) {
        RValue* cell = fields->AddInlineSlot(ids[i]);
        RValue_CopyWords(cell, &values[i]);
        if (cell->Kind() == VALUE_OBJECT && cell->obj) GC_WriteBarrierInto(fields, cell->obj);
    }
    return fields;
}

} // namespace lang
