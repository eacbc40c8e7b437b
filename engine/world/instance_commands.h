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
CInstance* Command_InstanceCreateDepth(int32_t object, float x, float y, float depth);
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
