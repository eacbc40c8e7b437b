// Instances that keep their fields in themselves until someone outside the machine looks.
//
// An instance the machine makes for a class call (vm_construct.h) is one object instead of two: the
// instance struct keeps its class in its first inline cell, under the hidden key (no property id
// gives it), and the fields the program gives it in the cells after, under their ids, in the order
// they were first written; it is marked kObjectFlagFieldsDeferred. The first look at any of its
// properties from anywhere (the engine's object-field layer calls the maker installed by
// vm_captures.h) makes it the instance the machine made for every class call before: `type`, `klass`
// and `fields` inline in that order, `fields` a new struct holding the fields in their order. From
// then on it is like any other instance, for good.
//
// The machine itself reads and writes such an instance's fields in place (InstanceInfo::fields is
// the instance itself), as long as they fit its three free cells and hold numbers, nil, booleans or
// objects; any other write makes the fields struct first and goes on with it. The collector marks and
// releases the cells as any other.
//
// Main thread only. Not for use outside the machine.
#pragma once

#include <cstdint>

#include "engine/core/object_base.h"

namespace lang {

// The most fields an instance keeps in itself.
inline constexpr int32_t kMostCompactFields = PLObjectBase::kInlineCells - 1;

// True for an instance that keeps its fields in itself.
__attribute__((always_inline)) inline bool IsCompactInstance(const PLObjectBase* object) {
    return (object->flags & kObjectFlagFieldsDeferred) && object->inlineCount != 0 &&
           object->inlineKeys[0] == PLObjectBase::kHiddenInlineKey;
}
// Its class (its first cell).
inline PLObjectBase* CompactClass(const PLObjectBase* instance) { return instance->inlineCells[0].obj; }

// Makes a fresh plain struct (no property, inline fields on) an instance of `klass` that keeps its
// fields in itself: the class goes into its first cell, a copy reported with the top root as holder.
void StartCompactInstance(PLObjectBase* object, const RValue& klass);
// A new cell for the field `id`, which the instance does not hold, holding nil: null, with nothing
// done, when the instance has no cell left or the id fits no inline key.
inline RValue* AddCompactField(PLObjectBase* instance, int32_t id) {
    const int32_t n = instance->inlineCount;
    const uint32_t key = static_cast<uint32_t>(id) - PLObjectBase::kInlineKeyBase;
    if (n >= PLObjectBase::kInlineCells || key > PLObjectBase::kMostInlineKey) return nullptr;
    RValue* cell = &instance->inlineCells[n];
    RValue_SetUndefinedRaw(cell);
    instance->inlineKeys[n] = static_cast<uint16_t>(key);
    instance->inlineCellsInUse = static_cast<uint8_t>(instance->inlineCellsInUse | (1u << n));
    instance->inlineCount = static_cast<uint8_t>(n + 1);
    return cell;
}
// Makes the instance's fields struct (see above) when it keeps its fields in itself; the instance's
// fields struct either way (null when it has none). Every machine's instance cache forgets the
// instance then, so no entry goes on taking it for its own fields struct.
PLObjectBase* MakeInstanceFields(PLObjectBase* instance);
// Empties the instance's entry in the instance cache of every machine alive (vm.cpp).
void ForgetMadeInstance(const PLObjectBase* instance);

} // namespace lang
