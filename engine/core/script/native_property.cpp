#include "engine/core/script/native_property.h"

#include "engine/core/object_base.h"

namespace {

constexpr int32_t kOwnerId = 0;
constexpr int32_t kGetterId = 1;
constexpr int32_t kSetterId = 2;

void StorePointer(PLObjectBase* object, int32_t id, void* pointer) {
    RValue* cell = object->FindOrAddSlot(id);
    RValue_FreeToUndefined(cell);
    cell->ptr = pointer;
    cell->flags = 0;
    cell->kind = VALUE_PTR;
}

void* ReadPointer(PLObjectBase* object, int32_t id) {
    RValue* cell = object->FindSlot(id);
    return cell && cell->Kind() == VALUE_PTR ? cell->ptr : nullptr;
}

} // namespace

PLObjectBase* NativeProperty_Define(PLObjectBase* owner, NativePropertyGetter getter, NativePropertySetter setter) {
    PLObjectBase* property = PLObjectBase_Create(0, VALUE_UNSET, OBJECT_TYPE_PROPERTY, false);
    property->className = "Property";
    StorePointer(property, kOwnerId, owner);
    StorePointer(property, kGetterId, reinterpret_cast<void*>(getter));
    StorePointer(property, kSetterId, reinterpret_cast<void*>(setter));
    return property;
}

bool NativeProperty_Get(PLObjectBase* property, int32_t index, int32_t subIndex, RValue* out) {
    if (!property || property->objectType != OBJECT_TYPE_PROPERTY) return false;
    auto getter = reinterpret_cast<NativePropertyGetter>(ReadPointer(property, kGetterId));
    if (!getter) return false;
    return getter(static_cast<PLObjectBase*>(ReadPointer(property, kOwnerId)), index, subIndex, out);
}
