/*
 * Keeps both ends of a weak link in step: the reference's own target pointer and the back pointers
 * in the target's weakRefs array. Linking takes two calls, SetReference and then WeakRef_Append,
 * because neither does the other's half. Unlinking can start from either end: the destructor or a
 * change of target takes one reference out of the array, while WeakRef_ClearAll nulls the pointers
 * and drops the whole array.
 */
#include "engine/core/weak_ref.h"

#include <cstring>

#include "engine/base/memory_manager.h"
#include "engine/core/gc.h"
#include "engine/core/runtime_error.h"
#include "engine/core/script/native_property.h"
#include "engine/core/script/struct_object.h"

CWeakRef::CWeakRef() : PLObjectBase(0, VALUE_UNSET) {
    objectType = OBJECT_TYPE_WEAKREF;
    GC_RegisterNewObject(this);
    // Rooted before the struct set-up and the property creation, because nothing else holds the
    // new object if a collection runs meanwhile.
    GCRootScope root(this);
    InitStructObject(this);
    PLObjectBase_SetClassName(this, "WeakRef");
    AddObject("ref", NativeProperty_Define(this, WeakRef_GetRef, nullptr), 0);
}

CWeakRef::~CWeakRef() {
    if (target) WeakRef_Detach(target, this);
    target = nullptr;
}

void CWeakRef::Free(bool keepMap) {
    PLObjectBase::Free(keepMap);
    delete this;
}

void CWeakRef::FreeOnThread(bool keepMap, void* deferList) {
    PLObjectBase::FreeOnThread(keepMap, deferList);
    delete this;
}

void CWeakRef::SetReference(PLObjectBase* newTarget) {
    if (target && target != newTarget) WeakRef_Detach(target, this);
    target = newTarget;
}

void WeakRef_Append(PLObjectBase* target, CWeakRef* ref) {
    if (!target || !ref) return;
    PLObjectExtra& extra = target->OwnExtra();
    // The count is widened before the addition, so the size is computed in size_t: with 2 entries
    // and 8-byte pointers, 3 * 8 = 24 bytes.
    size_t bytes = sizeof(CWeakRef*) * (static_cast<size_t>(extra.weakRefCount) + 1);
    auto* grown = static_cast<CWeakRef**>(MemoryManager_Realloc(extra.weakRefs, bytes, __FILE__, __LINE__));
    if (!grown) return;
    extra.weakRefs = grown;
    extra.weakRefs[extra.weakRefCount++] = ref;
    GC_WriteBarrier(target, ref);
}

void WeakRef_Detach(PLObjectBase* object, CWeakRef* ref) {
    if (!object || !object->WeakRefs()) return;
    PLObjectExtra& extra = *object->extra;
    // Compacts in place and keeps the order: taking a out of [a, b, a] moves b to slot 0 and
    // leaves kept at 1.
    uint32_t kept = 0;
    for (uint32_t i = 0; i < extra.weakRefCount; ++i)
        if (extra.weakRefs[i] != ref) extra.weakRefs[kept++] = extra.weakRefs[i];
    extra.weakRefCount = kept;
    if (kept == 0) {
        MemoryManager_Free(extra.weakRefs);
        extra.weakRefs = nullptr;
    }
}

void WeakRef_ClearAll(PLObjectBase* object) {
    if (!object || !object->WeakRefs()) return;
    PLObjectExtra& extra = *object->extra;
    // A reference that meanwhile points at another object keeps that target.
    for (uint32_t i = 0; i < extra.weakRefCount; ++i)
        if (extra.weakRefs[i] && extra.weakRefs[i]->target == object) extra.weakRefs[i]->target = nullptr;
    MemoryManager_Free(extra.weakRefs);
    extra.weakRefs = nullptr;
    extra.weakRefCount = 0;
}

RValue& WeakRef_GetRef(PLObjectBase* self, PLObjectBase*, RValue& result, int argc, RValue** args) {
    if (NativeProperty_GetterIndex(argc, args) != kNoArrayIndex) {
        Error_Runtime("trying to index a property which is not an array");
        return result;
    }
    PLObjectBase* target = self && self->objectType == OBJECT_TYPE_WEAKREF ? static_cast<CWeakRef*>(self)->target
                                                                          : nullptr;
    RValue_FreeToUndefined(&result);
    if (target) {
        result.obj = target;
        result.kind = VALUE_OBJECT;
    } else {
        result.ptr = nullptr;
        result.kind = VALUE_PTR;
    }
    result.flags = 0;
    return result;
}
