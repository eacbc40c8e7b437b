// Weak references: CWeakRef (object type 6) refers to a target object without keeping it alive.
//
// A weak reference is a plain struct of class "WeakRef" whose property "ref" is a native property
// object: reading it gives the target as an object value, or a pointer value holding null once the
// target is gone. Each target lists the weak references that point at it in its weakRefs array; the
// target's PreFree clears their target when the target dies, and marking the target keeps its weak
// references alive, so a weak reference lives at least as long as its target. A weak reference never
// marks its target.
#pragma once

#include <cstdint>

#include "engine/core/object_base.h"

class CWeakRef : public PLObjectBase {
public:
    // Object type 6, no slots, unset as default kind, registered with the collector; then a plain
    // struct of class "WeakRef" with the "ref" property (attribute flags 0). No target.
    CWeakRef();
    // Leaves its target's weakRefs, so that the target never points at a deleted weak reference.
    ~CWeakRef() override;

    // Release the contents, then delete the weak reference (its target, if any, is dead already).
    void Free(bool keepMap) override;
    void FreeOnThread(bool keepMap, void* deferList) override;

    // Stores the new target; a different earlier target first loses this weak reference from its
    // weakRefs. The caller then lists the weak reference on the target (WeakRef_Append).
    void SetReference(PLObjectBase* newTarget);

    PLObjectBase* target = nullptr; // null when none or when the target died
};

// Appends the weak reference to the target's weakRefs (the array grows by one entry), with a write
// barrier from the target, so that a collection that does not reach an older target still keeps the
// weak reference alive while the target lives.
void WeakRef_Append(PLObjectBase* target, CWeakRef* ref);
// Takes the weak reference out of the object's weakRefs (every entry of it); nothing when absent.
void WeakRef_Detach(PLObjectBase* object, CWeakRef* ref);
// Clears the target of every weak reference in the object's weakRefs and frees the array (the dying
// object's PreFree).
void WeakRef_ClearAll(PLObjectBase* object);

// The "ref" getter, in the native property form (engine/core/script/native_property.h), self the weak
// reference: with no index the target as an object value, or a pointer value holding null when the
// target is gone (result initialised); with an index it raises "trying to index a property which is not
// an array".
RValue& WeakRef_GetRef(PLObjectBase* self, PLObjectBase* other, RValue& result, int argc, RValue** args);
