// Instance and room commands: the engine side of the built-ins that create, destroy and count
// instances and request room changes, game end and restart. Events run through
// Event_PerformOnInstance with the instance as self and other; room changes only set the room-change
// code that the frame loop acts on.
//
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;
class PLObjectBase;

// A new instance in the current room at (x, y) and depth, with its pre-create and create events;
// null without a current room; a missing object raises "Creating instance for non-existing object: ".
// With an owner (the sequence instance that makes it), the instance is in that sequence (in_sequence,
// sequence_instance) and made by it already when its pre-create and create events run.
CInstance* Command_InstanceCreateDepth(int32_t object, float x, float y, float depth, PLObjectBase* owner = nullptr);
// The same on a layer of the current room, at the layer's depth. By id: a layer that does not exist
// writes "Specified layer does not exist" to the debug console and gives null. By name (ignoring case):
// one that does not exist raises "instance_create_layer :: specified layer \"<name>\" does not exist".
CInstance* Command_InstanceCreateLayer(int32_t object, float x, float y, int32_t layerId,
                                       PLObjectBase* owner = nullptr);
CInstance* Command_InstanceCreateLayerByName(int32_t object, float x, float y, const char* layerName);
// instance_copy: a new instance (the next id) copying self's state and variables, entered into the
// current room; with events, its pre-create and create events. Its id, or -1 without a current room; a
// self that is no instance raises "not an instance".
int32_t Command_InstanceCopy(PLObjectBase* self, bool performEvents);
// Destroy event, clean-up event, then marked deleted (freed by Room_PurgeDeleted); once only. A value
// that is no instance raises "not an instance".
void Command_InstanceDestroy(PLObjectBase* instance);
// Changes an instance into another object (applied to the lists between phases). With events: the
// destroy and clean-up events first (unless its destroy is under way), the pre-create and create events
// after. A missing object raises "Asking to change into non-existing object: "; the instance's own
// object changes nothing; a value that is no instance raises "not an instance".
void Command_InstanceChange(PLObjectBase* instance, int32_t object, bool performEvents);
// Every active instance whose shape holds the point is changed (Command_InstanceChange) or destroyed.
void Command_PositionChange(float x, float y, int32_t object, bool performEvents);
void Command_PositionDestroy(float x, float y);
// Live instances a target names; 0 without a room. -3: the active list; an instance id: 0 or 1; an
// object index: its instances and its descendants' (not those changed away from it during the step),
// plus the instances of the pending change list and the reactivated ones still waiting in the
// deactivated list whose object is exactly the target.
int32_t Instance_Count(int32_t target);
// instance_number and the scripts' direct count: -1 and -2 count self or other (1 when it is a live
// instance, so 0 for the global object), every other target as Instance_Count.
int32_t Instance_NumberDirect(PLObjectBase* self, PLObjectBase* other, int32_t target);
// Whether the target names at least one live instance (the global object, which -5 or a script without
// an instance names, is none).
bool Instance_Exists(PLObjectBase* self, PLObjectBase* other, int32_t target);
// The n-th live instance (from 0) the target names, in the instance iterator's order; null for none and
// for a negative n.
PLObjectBase* Instance_FindNth(PLObjectBase* self, PLObjectBase* other, int32_t target, int32_t n);
// The id of the n-th instance of the current room's active list; -4 outside it or without a room.
int32_t Instance_IdAt(int32_t n);
// instance_destroy: every live instance the target names. With events: Command_InstanceDestroy;
// without: only the clean-up event, then marked for deletion.
void Instance_DestroyTargets(PLObjectBase* self, PLObjectBase* other, int32_t target, bool executeEvent);
// a when b <= 0; else the remainder of a by b made positive (-1 and 4 give 3).
float PositiveFmod(float a, float b);
// The number of instances destroyed since the last purge, and its reset.
int32_t Instance_GetDestroyedCount();
void Instance_ResetDestroyedCount();

// Room requests; a room that does not exist raises "Unexisting room number: " (code -400 when that
// returns).
void Command_RoomGoto(int32_t room);
void Command_RoomGotoNext();
void Command_RoomGotoPrevious();
void Command_RoomRestart();
// Room-change code -100 / -200.
void Command_GameEnd();
void Command_GameRestart();
