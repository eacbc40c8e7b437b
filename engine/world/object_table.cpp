/*
 * Keeps object resources in a hash table keyed by index and answers handler, ancestry and name
 * queries on them. Dispatch needs only one map lookup because handlers are merged down from the
 * ancestors beforehand, so the parent index has to be set before inheriting. Ancestors are
 * referred to by index and looked up afresh at each step, which is why a walk stops at a deleted
 * one. Deleted resources move from the table to a retired list, and both are emptied together when
 * the table is freed.
 */
#include "engine/world/object_table.h"

#include <cstring>
#include <string>
#include <vector>

#include "engine/core/code/variable_access.h"
#include "engine/core/instance_selection.h"
#include "engine/world/events.h"
#include "engine/world/object_names.h"

IdHashTable<CObjectResource>* g_ObjectHash = nullptr;
int32_t g_ObjectNumber = 0;
int32_t g_InternalObjectIndex = 0;

namespace {

constexpr int32_t kObjectTableBits = 9; // 512 buckets

uint64_t g_lookupWork = 0;

// Deleted objects: their instances still point at them and descendants may still answer events with
// their handlers, so they live until the table is freed.
std::vector<CObjectResource*>& RetiredObjects() {
    // Held through a pointer that is never deleted, so no destructor runs on the list at program
    // exit; Object_FreeHashTable empties it.
    static auto& objects = *new std::vector<CObjectResource*>();
    return objects;
}

} // namespace

CObjectResource::~CObjectResource() {
    for (CEvent* e : ownEvents) delete e;
}

CEvent* CObjectResource::GetEvent(int32_t type, int32_t subtype) const {
    ++g_lookupWork;
    auto it = events.find(EventKey(type, subtype));
    return it == events.end() ? nullptr : it->second;
}

CEvent* CObjectResource::GetOwnEvent(int32_t type, int32_t subtype) const {
    CEvent* event = GetEvent(type, subtype);
    // The map mixes own and inherited handlers; the record's owner index tells them apart.
    return event && event->owner == index ? event : nullptr;
}

void CObjectResource::RemoveInheritedEvents() {
    for (auto it = events.begin(); it != events.end();) {
        if (it->second->owner != index) {
            // Erasing invalidates the iterator, so the walk goes on from the one erase returns.
            it = events.erase(it);
        } else {
            ++it;
        }
    }
}

void CObjectResource::MarkCollisionTracked() {
    if (flags & (kObjectFlagCollisions | kObjectFlagCollisionTracked)) return;
    // Set before the recursion, so a parent cycle ends at the early return above instead of
    // recursing forever.
    flags |= kObjectFlagCollisionTracked;
    for (int32_t i = 0; i < g_ObjectNumber; ++i)
        if (CObjectResource* child = Object_Find(i); child && child != this && child->parentIndex == index)
            child->MarkCollisionTracked();
}

void CObjectResource::SetOwnEvent(int32_t type, int32_t subtype, CEvent* event) {
    // A replaced handler loses its map entry but stays in this list until the destructor, so
    // pointers to it held in descendants' maps remain valid. Pass each record only once, or it
    // would be deleted twice.
    ownEvents.push_back(event);
    events[EventKey(type, subtype)] = event;
}

bool CObjectResource::IsChildOf(int32_t ancestor) const {
    int32_t p = parentIndex;
    // The step limit ends the walk if the parent chain is a cycle that does not contain the
    // ancestor sought.
    for (int32_t step = 0; step <= g_ObjectNumber && p >= 0; ++step) {
        if (p == ancestor) return true;
        CObjectResource* o = Object_Find(p);
        if (!o) return false;
        p = o->parentIndex;
    }
    return false;
}

void CObjectResource::InheritEvents() {
    int32_t p = parentIndex;
    // A chain longer than the table has objects has closed into a cycle.
    for (int32_t step = 0; step <= g_ObjectNumber && p >= 0; ++step) {
        CObjectResource* ancestor = Object_Find(p);
        if (!ancestor || ancestor == this) return;
        MergeEventsFrom(*ancestor);
        p = ancestor->parentIndex;
    }
}

void CObjectResource::MergeEventsFrom(const CObjectResource& ancestor) {
    // emplace leaves an existing key alone. With own handler A for a key, parent's B and
    // grandparent's C, A stays; without A, B goes in first and C is ignored.
    for (const auto& [key, event] : ancestor.events) events.emplace(key, event);
}

void Object_Init() {
    Object_FreeHashTable();
    g_ObjectHash = new IdHashTable<CObjectResource>(kObjectTableBits);
    g_ObjectNumber = 0;
}

CObjectResource* Object_Find(int32_t index) {
    if (!g_ObjectHash) return nullptr;
    for (auto* n = g_ObjectHash->BucketOf(index).head; n; n = n->next) {
        ++g_lookupWork;
        if (n->key == index) return n->value;
    }
    return nullptr;
}

std::vector<CObjectResource*> Object_IndexTable() {
    const size_t count = g_ObjectNumber > 0 ? static_cast<size_t>(g_ObjectNumber) : 0;
    std::vector<CObjectResource*> objects(count, nullptr);
    if (!g_ObjectHash) return objects;
    std::vector<bool> seen(count, false);
    for (int32_t b = 0; b <= g_ObjectHash->Mask(); ++b)
        for (auto* n = g_ObjectHash->BucketOf(b).head; n; n = n->next) {
            ++g_lookupWork;
            // The first node of a key is the one Object_Find gives.
            if (n->key < 0 || static_cast<size_t>(n->key) >= count || seen[static_cast<size_t>(n->key)]) continue;
            seen[static_cast<size_t>(n->key)] = true;
            objects[static_cast<size_t>(n->key)] = n->value;
        }
    return objects;
}

uint64_t Object_LookupWork() { return g_lookupWork; }

const char* Object_GetName(int index) {
    CObjectResource* o = Object_Find(index);
    return o ? o->name.c_str() : "<undefined>";
}

namespace {
// Runs during static initialization, registering Object_GetName as the name source; the constant
// exists only to trigger the call.
[[maybe_unused]] const bool s_objectNamesInstalled = (Variable_SetObjectNameSource(Object_GetName), true);
} // namespace

int32_t Object_FindByName(const char* name) {
    if (!g_ObjectHash || !name) return -1;
    // Scans every bucket, so the cost grows with the table; if two objects share a name, the first
    // in bucket order is returned.
    for (int32_t b = 0; b <= g_ObjectHash->Mask(); ++b)
        for (auto* n = g_ObjectHash->BucketOf(b).head; n; n = n->next)
            if (n->value && n->value->name == name) return n->key;
    return -1;
}

int32_t Object_Add() {
    if (!g_ObjectHash) Object_Init();
    // The count doubles as the next index: at 5, the new object gets 5 and the count becomes 6.
    // Deleting does not lower it, so indexes are not reused while the table lives.
    const int32_t index = g_ObjectNumber++;
    auto* o = new CObjectResource();
    o->index = index;
    o->name = "__PLInternalObject__" + std::to_string(index);
    g_ObjectHash->Append(index, o);
    World_AddObject(index, -1);
    return index;
}

bool Object_Delete(int32_t index) {
    if (!Object_Find(index)) return true;
    World_RemoveObject(index);
    // The pointer must be fetched before the entry goes, since Object_Find could not reach it
    // afterwards.
    RetiredObjects().push_back(Object_Find(index));
    g_ObjectHash->Delete(index, kIdHashKeep);
    return true;
}

void Object_ClearInstanceLists() { World_ClearObjectLists(); }

void Object_TrackIfAncestorCollides(int32_t index) {
    constexpr uint32_t kTakesPart = kObjectFlagCollisions | kObjectFlagCollisionTracked;
    CObjectResource* object = Object_Find(index);
    if (!object || (object->flags & kTakesPart)) return;
    int32_t p = object->parentIndex;
    for (int32_t step = 0; step <= g_ObjectNumber && p >= 0; ++step) {
        const CObjectResource* ancestor = Object_Find(p);
        if (!ancestor || ancestor == object) return;
        if (ancestor->flags & kTakesPart) {
            // Only this object is marked; ancestors passed on the way up keep their flags.
            object->flags |= kObjectFlagCollisionTracked;
            return;
        }
        p = ancestor->parentIndex;
    }
}

void Object_FreeHashTable() {
    if (g_ObjectHash) g_ObjectHash->Delete(g_InternalObjectIndex, kIdHashDelete);
    g_InternalObjectIndex = 0;
    g_ObjectNumber = 0;
    if (g_ObjectHash) {
        g_ObjectHash->FreeAll(kIdHashDelete);
        delete g_ObjectHash;
        g_ObjectHash = nullptr;
    }
    // Object_Delete took these out of the table without destroying them, so FreeAll did not reach
    // them.
    for (CObjectResource* o : RetiredObjects()) delete o;
    RetiredObjects().clear();
}

void Object_ShutdownHook() {}
