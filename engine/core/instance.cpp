/*
 * Builds script-visible instances and takes them apart again. Construction registers the object
 * with the collector, links the shared prototype and then lets the installed setter attach the
 * game object. Teardown runs through PreFree, the two free methods and the destructor, and both
 * PreFree and the destructor detach the instance through hooks held in file-level pointers.
 */
#include "engine/core/instance.h"

#include "engine/core/code/game_header.h"
#include "engine/core/gc.h"
#include "engine/core/method_value.h"
#include "engine/core/object_container.h"
#include "engine/core/script/engine_object.h"

namespace {

PLObjectBase* g_instancePrototype = nullptr;
InstanceObjectSetter g_objectSetter = nullptr;
InstanceDetachHook g_detachHook = nullptr;
InstancePhysicsFreeHook g_physicsFreeHook = nullptr;
InstanceSkeletonFreeHook g_skeletonFreeHook = nullptr;

PLObjectBase* SharedPrototype() {
    if (!g_instancePrototype) {
        PLObjectBase* prototype = Method_CreatePrototype();
        prototype->className = "[[Instance]]";
        // Receives the address of the global, which is assigned nowhere else here; the return
        // below relies on this call filling it.
        ObjectContainer_AddShared(prototype, &g_instancePrototype);
    }
    return g_instancePrototype;
}

} // namespace

CInstance::CInstance(float x_, float y_, int32_t id_, int32_t objectIndex_, bool enterLists)
    : PLObjectBase(Object_GetInstanceVariableCount(), VALUE_UNSET), x(x_), y(y_), id(id_), objectIndex(objectIndex_),
      xstart(x_), ystart(y_), xprevious(x_), yprevious(y_) {
    objectType = OBJECT_TYPE_INSTANCE;
    GC_RegisterNewObject(this);
    // Roots the new instance for the rest of the constructor, while nothing else may refer to it
    // yet.
    GCRootScope root(this);
    // Under the object runtime the built-in variables that are no global ones are accessor properties.
    if (g_HeaderObjectRuntime) JS_AddBuiltinVariableAccessors(this, false);
    prototype = SharedPrototype();
    GC_WriteBarrier(this, prototype);
    if (g_objectSetter) g_objectSetter(this, objectIndex_, enterLists);
}

CInstance::~CInstance() {
    DetachFromGame();
    sequenceInstance = nullptr;
    delete pathState;
    pathState = nullptr;
    // A weak reference must never keep pointing at a deleted instance, also when PreFree did not run.
    PLObjectBase::PreFree();
}

bool CInstance::Mark(uint32_t* bitmap, int32_t bitCount) {
    // When the base class returns false, marking stops here and the sequence instance is not
    // queued.
    if (!PLObjectBase::Mark(bitmap, bitCount)) return false;
    if (sequenceInstance) GC_QueueObject(sequenceInstance, false);
    return true;
}

void CInstance::Free(bool keepMap) {
    PLObjectBase_FreeSlots(this, keepMap, nullptr);
    delete this;
}

// Deletes the object itself: GC_FreeOnThreadStep reads the type beforehand and does not touch an
// instance afterwards.
void CInstance::FreeOnThread(bool keepMap, void* deferList) {
    PLObjectBase_FreeSlots(this, keepMap, deferList);
    delete this;
}

void CInstance::PreFree() {
    DetachFromGame();
    PLObjectBase::PreFree();
}

void CInstance::FreeExtraData() {
    // The hook runs before the link is cleared, so it can still read it; a repeated call finds
    // null and skips it.
    if (physicsObject && g_physicsFreeHook) g_physicsFreeHook(this);
    physicsObject = nullptr;
    if (skeletonState && g_skeletonFreeHook) g_skeletonFreeHook(this);
    skeletonState = nullptr;
}

InstancePathState* CInstance::PathState() {
    if (!pathState) pathState = new InstancePathState();
    return pathState;
}

// Runs twice when PreFree precedes the destructor, so an installed detach hook must accept a
// second call for the same instance.
void CInstance::DetachFromGame() {
    // Pending lists, the collision tree and the object's instance lists belong to the instance code.
    if (g_detachHook) g_detachHook(this);
    FreeExtraData();
    objectResource = nullptr;
    previousObject = nullptr;
    skeletonState = nullptr;
}

// Read only during construction, so a new setter does not affect existing instances.
void Instance_SetObjectSetter(InstanceObjectSetter setter) { g_objectSetter = setter; }
void Instance_SetDetachHook(InstanceDetachHook hook) { g_detachHook = hook; }
void Instance_SetPhysicsFreeHook(InstancePhysicsFreeHook hook) { g_physicsFreeHook = hook; }
void Instance_SetSkeletonFreeHook(InstanceSkeletonFreeHook hook) { g_skeletonFreeHook = hook; }

PLObjectBase* Instance_GetPrototype() { return SharedPrototype(); }
