/*
 * Keeps sets of objects reachable for the collector and looks after the one set that is global.
 * Marking walks the member map and queues what it finds, so membership is enough to keep an object
 * alive. The free functions work on the global container and leave membership alone while there is
 * none. Shared objects also sit in the callers' cache variables, whose addresses are remembered
 * here so that they can be emptied together.
 */
#include "engine/core/object_container.h"

#include <algorithm>
#include <vector>

#include "engine/core/gc.h"
#include "engine/core/instance.h"

namespace {

GCObjectContainer* g_globalContainer = nullptr;
// Every cache ObjectContainer_AddShared has filled.
std::vector<PLObjectBase**> g_sharedCaches;

// The addresses stay listed after the reset, so a cache variable must live as long as this
// function can still be called, as a static one does.
void ForgetSharedObjects() {
    for (PLObjectBase** cache : g_sharedCaches) *cache = nullptr;
}

} // namespace

GCObjectContainer::GCObjectContainer() : PLObjectBase(Object_GetInstanceVariableCount(), VALUE_UNSET) {
    // Create returns null when it gets no memory, so the methods that use the map test it first.
    members = PtrHashMap::Create(PtrHashMap::kInitialCapacity);
    objectType = OBJECT_TYPE_CONTAINER;
    GC_RegisterNewObject(this);
}

GCObjectContainer::~GCObjectContainer() {
    // A container that is deleted while it is the global one leaves no dangling global behind.
    if (g_globalContainer == this) g_globalContainer = nullptr;
    PtrHashMap::Destroy(members);
    members = nullptr;
}

bool GCObjectContainer::Mark(uint32_t* bitmap, int32_t bitCount) {
    if (!PLObjectBase::Mark(bitmap, bitCount)) return false;
    if (members) {
        int32_t cursor = 0;
        while (PtrHashMap::Entry* entry = members->Next(&cursor)) GC_QueueObject(entry->value, false);
    }
    return true;
}

void GCObjectContainer::Free(bool keepMap) {
    PLObjectBase_FreeSlots(this, keepMap, nullptr);
    delete this;
}

void GCObjectContainer::FreeOnThread(bool keepMap, void* deferList) {
    PLObjectBase_FreeSlots(this, keepMap, deferList);
    delete this;
}

void GCObjectContainer::Add(PLObjectBase* object) {
    if (!object || !members) return;
    members->Insert(object);
    GC_WriteBarrier(this, object);
}

bool GCObjectContainer::Remove(PLObjectBase* object) {
    if (!object || !members || !members->Erase(object)) return false;
    // With capacity 32, the removal that leaves 7 members halves the map to 16, whose growth
    // threshold of 9 still covers them. The starting capacity is the floor.
    if (members->capacity > PtrHashMap::kInitialCapacity && members->count < members->capacity / 4)
        members->Resize(members->capacity / 2);
    return true;
}

bool GCObjectContainer::Contains(const PLObjectBase* object) const {
    return object && members && members->Find(object) >= 0;
}

GCObjectContainer* ObjectContainer_CreateGlobal(PLObjectBase* globalObject) {
    ForgetSharedObjects();
    auto* container = new GCObjectContainer();
    g_globalContainer = container;
    if (globalObject) globalObject->AddObject("ObjectContainer", container, 0);
    return container;
}

GCObjectContainer* ObjectContainer_GetGlobal() { return g_globalContainer; }

void ObjectContainer_ClearGlobal() {
    g_globalContainer = nullptr;
    ForgetSharedObjects();
}

void ObjectContainer_Add(PLObjectBase* object) {
    if (g_globalContainer) g_globalContainer->Add(object);
}

void ObjectContainer_AddShared(PLObjectBase* object, PLObjectBase** cache) {
    *cache = object;
    // Listing a cache once is enough, however many games fill it in turn.
    if (std::find(g_sharedCaches.begin(), g_sharedCaches.end(), cache) == g_sharedCaches.end())
        g_sharedCaches.push_back(cache);
    if (g_globalContainer) g_globalContainer->Add(object);
}

void ObjectRegistry_Remove(PLObjectBase* object) {
    if (!object) return;
    // The extra data goes even when the instance is no member or there is no global container.
    if (object->objectType == OBJECT_TYPE_INSTANCE) static_cast<CInstance*>(object)->FreeExtraData();
    if (g_globalContainer) g_globalContainer->Remove(object);
}
