// Instances as script code selects them by number: the current room's active instance list, the
// instance table (by instance id), each object's instance list (its own instances and those of its
// descendants) and the frame loop's two pending lists (pending change: created or given a new object
// this step; pending activation: activation changes at the end of the step).
//
// These are the lookup tables of the running game: the rooms code (engine/world/room.h) enters and
// takes out instances and the object loader enters objects; tests may enter them by hand (World_*).
// The active list is the current room's, in depth order for instances entered by depth.
#pragma once

#include <cstdint>

class PLObjectBase;

// Instance flag bits that selection tests.
inline constexpr uint32_t kInstanceFlagDeleted = 1u << 0;     // marked for deletion
inline constexpr uint32_t kInstanceFlagDeactivated = 1u << 1; // deactivated
inline constexpr uint32_t kInstanceFlagCreated = 1u << 2;     // its create event has run
inline constexpr uint32_t kInstanceFlagPersistent = 1u << 6;  // carried from room to room
inline constexpr uint32_t kInstanceFlagDestroying = 1u << 7;  // its destroy is under way
inline constexpr uint32_t kInstanceFlagCarried = 1u << 8;     // carried into this room: no creation
inline constexpr uint32_t kInstanceFlagTimelineRunning = 1u << 11; // its timeline runs
inline constexpr uint32_t kInstanceFlagTimelineLoops = 1u << 12;   // its timeline starts again after its end
inline constexpr uint32_t kInstanceFlagOutside = 1u << 13;    // outside the room (outside event sent)
inline constexpr uint32_t kInstanceFlagSimpleDraw = 1u << 14; // drawn untransformed (scale 1, angle 0, white, opaque)

// RoomDeactivated: the current room's deactivated instances, outside their objects' lists.
enum class InstanceListKind { RoomActive, PendingChange, PendingActivation, RoomDeactivated };

// The instances of a list in list order, marked ones included (callers skip them).
int32_t InstanceList_Count(InstanceListKind list);
PLObjectBase* InstanceList_At(InstanceListKind list, int32_t position);

// The instance with that id, or null (null at once for a negative id). Marks are not looked at.
PLObjectBase* CInstance_Find(int32_t id);

// Whether an object resource has that index; its instance list (own and descendants' instances).
bool Object_Exists(int32_t objectIndex);
int32_t Object_InstanceCount(int32_t objectIndex);
PLObjectBase* Object_InstanceAt(int32_t objectIndex, int32_t position);
// The object's own instances (not its descendants'), in order of entering.
int32_t Object_OwnInstanceCount(int32_t objectIndex);
PLObjectBase* Object_OwnInstanceAt(int32_t objectIndex, int32_t position);
// Whether objectIndex is `ancestor` or has it as an ancestor.
bool Object_IsDescendantOf(int32_t objectIndex, int32_t ancestor);

// Game fields of an instance. The flags of a CInstance are its own `flags` field.
int32_t Instance_GetId(const PLObjectBase* instance);
int32_t Instance_GetObjectIndex(const PLObjectBase* instance);
uint32_t Instance_GetFlags(const PLObjectBase* instance);

// The first instance a number selects in the context of self and other: the first instance of the
// InstanceIterator's walk (engine/core/instance_iterator.h) that is neither marked deleted nor
// deactivated; null when none.
PLObjectBase* Instance_FindFirst(PLObjectBase* self, PLObjectBase* other, int32_t number);

// Filling the tables (the rooms code and the object loader; tests enter them by hand).
void World_AddObject(int32_t objectIndex, int32_t parentIndex);
// Enters an instance object into the instance table and the given list; an instance of the room's
// active list also into the instance lists of its object and every ancestor.
void World_AddInstance(PLObjectBase* instance, int32_t id, int32_t objectIndex, InstanceListKind list);
// Enters an instance into the instance table, the active list after every instance whose depth is at
// most `depth` (before the first deeper one), and its objects' lists.
void World_InsertActiveByDepth(PLObjectBase* instance, int32_t id, int32_t objectIndex, float depth);
// Takes an instance out of the instance table and every list (the instance itself is untouched).
void World_RemoveInstance(PLObjectBase* instance);
void World_SetInstanceFlags(PLObjectBase* instance, uint32_t flags);
// Appends an entered instance to a list unless it is already there; takes it out of a list; empties a
// list. The lists of the objects are untouched.
void World_AppendOnce(PLObjectBase* instance, InstanceListKind list);
void World_RemoveFromList(PLObjectBase* instance, InstanceListKind list);
void World_ClearList(InstanceListKind list);
bool World_ListContains(InstanceListKind list, const PLObjectBase* instance);
// Takes an instance out of the active list only (false when it was not there); inserts it into the
// active list by depth (after every instance whose depth is at most this one), recording the depth.
bool World_UnlinkActive(PLObjectBase* instance);
void World_InsertActive(PLObjectBase* instance, float depth);
// Moves an instance from the active list to the deactivated list and out of its objects' lists, or
// back into the active list by the depth given and into its objects' lists.
void World_MoveToDeactivated(PLObjectBase* instance);
void World_MoveToActive(PLObjectBase* instance, float depth);
// Moves an instance from the lists of its recorded object (and ancestors) to those of another object,
// recording the new object index; only instances of the active list are in objects' lists.
void World_ChangeObjectLists(PLObjectBase* instance, int32_t objectIndex);
// Forgets every instance, keeping the objects.
void World_ClearInstances();
// Shutdown: every instance of the instance table leaves it, every list and the collector's registry
// (the global container), so that the collector frees it once nothing else reaches it; the table and
// the lists are left empty.
void Instance_DeleteAll();
// Forgets an object (its instance lists included), and every object's instance lists.
void World_RemoveObject(int32_t objectIndex);
void World_ClearObjectLists();
// Forgets every instance and object.
void World_Clear();
