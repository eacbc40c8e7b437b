// Instances as script code selects them by number: the current room's active instance list, the
// instance table (by instance id), each object's instance list (its own instances and those of its
// descendants) and the frame loop's two pending lists (pending change: created or given a new object
// this step; pending activation: activation changes at the end of the step).
//
// First form: the rooms and instances subsystem completes it from its rooms, instance table and
// object resources; until then instances and objects are entered here by hand (World_*).
#pragma once

#include <cstdint>

class PLObjectBase;

// Instance flag bits that selection tests.
inline constexpr uint32_t kInstanceFlagDeleted = 1u << 0;     // marked for deletion
inline constexpr uint32_t kInstanceFlagDeactivated = 1u << 1; // deactivated

enum class InstanceListKind { RoomActive, PendingChange, PendingActivation };

// The instances of a list in list order, marked ones included (callers skip them).
int32_t InstanceList_Count(InstanceListKind list);
PLObjectBase* InstanceList_At(InstanceListKind list, int32_t position);

// The instance with that id, or null (null at once for a negative id). Marks are not looked at.
PLObjectBase* CInstance_Find(int32_t id);

// Whether an object resource has that index; its instance list (own and descendants' instances).
bool Object_Exists(int32_t objectIndex);
int32_t Object_InstanceCount(int32_t objectIndex);
PLObjectBase* Object_InstanceAt(int32_t objectIndex, int32_t position);
// Whether objectIndex is `ancestor` or has it as an ancestor.
bool Object_IsDescendantOf(int32_t objectIndex, int32_t ancestor);

// Game fields of an instance.
int32_t Instance_GetId(const PLObjectBase* instance);
int32_t Instance_GetObjectIndex(const PLObjectBase* instance);
uint32_t Instance_GetFlags(const PLObjectBase* instance);

// The first instance a number selects in the context of self and other: -1 self, -2 other, -3 the
// first active instance of the room, an instance id (not marked deleted), an object index (the first
// active instance of the object or of a descendant); null when none.
PLObjectBase* Instance_FindFirst(PLObjectBase* self, PLObjectBase* other, int32_t number);

// Filling the first form.
void World_AddObject(int32_t objectIndex, int32_t parentIndex);
// Enters an instance object into the instance table and the given list; an instance of the room's
// active list also into the instance lists of its object and every ancestor.
void World_AddInstance(PLObjectBase* instance, int32_t id, int32_t objectIndex, InstanceListKind list);
void World_SetInstanceFlags(PLObjectBase* instance, uint32_t flags);
// Forgets every instance and object.
void World_Clear();
