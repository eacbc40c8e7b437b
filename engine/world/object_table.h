// Object resources and the object table: object index -> CObjectResource, an IdHashTable
// (engine/base/id_hash_table.h) of 512 buckets, with the object count and the index of the internal
// object (whose instances stand in wherever the engine needs an instance without a real object).
//
// Each object keeps its handlers in an event map keyed by (type, subtype) that also holds the handlers
// inherited from its ancestors (the nearest ancestor's wins, an own handler always wins), so dispatch
// is one lookup. Handlers are CEvent records (engine/world/events.h) owned by the object that defined
// them; an inherited entry shares its ancestor's record.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/base/id_hash_table.h"

class CEvent;

// Object flag bits.
inline constexpr uint32_t kObjectFlagSolid = 1u << 0;
inline constexpr uint32_t kObjectFlagVisible = 1u << 1;
inline constexpr uint32_t kObjectFlagPersistent = 1u << 2;
inline constexpr uint32_t kObjectFlagCollisions = 1u << 3; // takes part in collisions (a collision handler names it)
inline constexpr uint32_t kObjectFlagCollisionTreeAllowed = 1u << 4;
inline constexpr uint32_t kObjectFlagCollisionTracked = 1u << 5; // its instances are kept in the collision tree

class CObjectResource {
public:
    CObjectResource() = default;
    // Deletes the handlers it defined (not the inherited ones).
    virtual ~CObjectResource();
    CObjectResource(const CObjectResource&) = delete;
    CObjectResource& operator=(const CObjectResource&) = delete;

    // Any handler for (type, subtype), own or inherited; null when none.
    CEvent* GetEvent(int32_t type, int32_t subtype) const;
    // Only a handler this object defined; null for none or an inherited one.
    CEvent* GetOwnEvent(int32_t type, int32_t subtype) const;
    bool HasEvent(int32_t type, int32_t subtype) const { return GetEvent(type, subtype) != nullptr; }
    // Stores a handler this object defines (replacing an earlier one for the same key).
    void SetOwnEvent(int32_t type, int32_t subtype, CEvent* event);
    // True when `index` is the parent, grandparent or a further ancestor (not the object itself).
    bool IsChildOf(int32_t index) const;
    // Adds every ancestor handler whose key the map lacks, nearest ancestor first (a parent cycle ends
    // the walk where it closes).
    void InheritEvents();
    // Adds every entry of another object's map whose key this map lacks.
    void MergeEventsFrom(const CObjectResource& ancestor);
    // Drops every inherited (or spread) entry, keeping the handlers this object defined.
    void RemoveInheritedEvents();
    // Unless the object already takes part in collisions or is tracked: tracked, and so are its
    // descendants, down to the first that already has either flag.
    void MarkCollisionTracked();

    static int64_t EventKey(int32_t type, int32_t subtype) {
        return static_cast<int64_t>((static_cast<uint64_t>(static_cast<uint32_t>(type)) << 32) |
                                    static_cast<uint32_t>(subtype));
    }

    std::string name;
    int32_t index = -1;
    int32_t spriteIndex = -1;
    int32_t maskIndex = -1;
    int32_t depth = 0;
    int32_t parentIndex = -1;
    // Physics: the fixture its instances' bodies get (shape 0 circle, 1 and 2 polygons of the points).
    bool usesPhysics = false;
    bool sensor = false, awake = false, kinematic = false;
    int32_t shape = 0;
    int32_t collisionGroup = 0;
    float density = 0, restitution = 0, linearDamping = 0, angularDamping = 0, friction = 0;
    std::vector<std::pair<float, float>> physicsVertices;
    uint32_t flags = kObjectFlagVisible | kObjectFlagCollisionTreeAllowed;
    std::map<int64_t, CEvent*> events; // (type << 32 | subtype) -> handler, own and inherited
    std::vector<CEvent*> ownEvents;    // the handlers it defined, owned
};

// The table (null until made), the object count and the internal object's index.
extern IdHashTable<CObjectResource>* g_ObjectHash;
extern int32_t g_ObjectNumber;
extern int32_t g_InternalObjectIndex;

// A new empty table (an earlier one is freed first) and object count 0.
void Object_Init();
CObjectResource* Object_Find(int32_t index);
// Every object by index, 0 to g_ObjectNumber - 1 (null where there is none; what Object_Find gives),
// gathered in one walk of the table: passes over all objects take this rather than searching a
// bucket of the table once per index.
std::vector<CObjectResource*> Object_IndexTable();
// The work of lookups in the object table so far: table entries passed by Object_Find and
// Object_IndexTable, and handler lookups (CObjectResource::GetEvent). It only grows; tests bound the
// work of passes over every object with it.
uint64_t Object_LookupWork();
// -1 when no object has exactly that name.
int32_t Object_FindByName(const char* name);
// A new object "__PLInternalObject__<index>" at the next index.
int32_t Object_Add();
// Removes the object from the table; its instances are not touched. The resource itself, with its
// handlers, lives on until the table is freed (its instances still refer to it, and descendants may
// have inherited its handlers).
bool Object_Delete(int32_t index);
// Empties the instance lists of every object.
void Object_ClearInstanceLists();
// For a new instance's object: when it neither takes part in collisions nor is tracked but an
// ancestor does either, it becomes tracked.
void Object_TrackIfAncestorCollides(int32_t index);

// Shutdown step: the internal object's entry is deleted (its resource destroyed), the internal index
// and the object count become 0, every remaining resource is destroyed and the table freed and
// forgotten.
void Object_FreeHashTable();
// The object resources' step in the engine's shutdown order, right after the table is freed; it has
// nothing left to release.
void Object_ShutdownHook();
