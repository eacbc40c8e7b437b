// Object containers: collectable objects that keep a set of other objects alive.
//
// GCObjectContainer (object type 7) holds its members in a PtrHashMap keyed by their address; marking
// the container queues every member. The global container, stored on the global object as
// "ObjectContainer", keeps alive what must never die while the game runs: the shared prototypes and
// static objects, the instances that are in the game, the unhandled-exception handler. A container
// never deletes its members: dropping the container (or a member) only lets the collector free what
// nothing else reaches.
#pragma once

#include <cstdint>

#include "engine/base/ptr_hash_map.h"
#include "engine/core/object_base.h"

class GCObjectContainer : public PLObjectBase {
public:
    // Object type 7, the game's instance-variable count as slot count (no slot array), unset as
    // default kind, members with capacity 8; registered with the collector.
    GCObjectContainer();
    // Frees the member map (never the members).
    ~GCObjectContainer() override;

    // Marks the container and queues every member.
    bool Mark(uint32_t* bitmap, int32_t bitCount) override;
    // Release the contents, then delete the container.
    void Free(bool keepMap) override;
    void FreeOnThread(bool keepMap, void* deferList) override;

    // Makes the object a member (with a write barrier from the container); nothing for null.
    void Add(PLObjectBase* object);
    // Takes the object out of the members; the member map shrinks to half when the count falls below a
    // quarter of its capacity. False when it was no member.
    bool Remove(PLObjectBase* object);
    bool Contains(const PLObjectBase* object) const;

    PtrHashMap* members = nullptr;
};

// Creates the global container, keeps it and stores it on the global object (when one is given) as
// the property "ObjectContainer" with attribute flags 0. Called at load, after the chunks are read.
// The shared objects' caches (ObjectContainer_AddShared) are emptied first.
GCObjectContainer* ObjectContainer_CreateGlobal(PLObjectBase* globalObject);
// The global container, or null before load and after the collector dropped the global roots.
GCObjectContainer* ObjectContainer_GetGlobal();
// Forgets the global container and empties the shared objects' caches (shutdown: the collector drops
// the global roots). The container and its members stay alive while anything else reaches them.
void ObjectContainer_ClearGlobal();

// Makes the object a member of the global container, with a write barrier; nothing when there is no
// global container yet.
void ObjectContainer_Add(PLObjectBase* object);
// Makes a shared object (a prototype the objects of a game share) a member of the global container and
// the value of `*cache`, the process-wide variable that keeps it at hand. The cache is emptied when the
// global container is forgotten (the game's global roots are dropped) and when a new one is made, so
// each game loaded in the process makes the object anew: an object of a game before, which the
// collector may have freed and whose properties are keyed by that game's variable ids, is never used.
// Without a global container the cache only takes the object.
void ObjectContainer_AddShared(PLObjectBase* object, PLObjectBase** cache);
// Takes the object out of the global container's members (an instance first gives up its physics
// object and other per-instance extra data); the member map shrinks when less than a quarter full.
void ObjectRegistry_Remove(PLObjectBase* object);
