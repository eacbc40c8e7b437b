// Instance and room commands: the engine side of the built-ins that create, destroy and count
// instances and request room changes, game end and restart. Events run through
// Event_PerformOnInstance with the instance as self and other; room changes only set the room-change
// code that the frame loop acts on.
//
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;

// A new instance in the current room at (x, y) and depth, with its pre-create and create events;
// null without a current room; a missing object raises "Creating instance for non-existing object: ".
CInstance* Command_InstanceCreateDepth(int32_t object, float x, float y, float depth);
// Destroy event, clean-up event, then marked deleted (freed by Room_PurgeDeleted); once only.
void Command_InstanceDestroy(CInstance* instance);
// Live instances a target names (-3 all, an instance id, an object index); 0 without a room.
int32_t Instance_Count(int32_t target);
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
