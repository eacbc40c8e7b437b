#include "engine/world/instance_commands.h"

#include "engine/core/instance.h"
#include "engine/core/object_container.h"
#include "engine/core/runtime_error.h"
#include "engine/world/events.h"
#include "engine/world/frame_loop.h"
#include "engine/world/instance_iterator.h"
#include "engine/world/instance_selection.h"
#include "engine/world/object_table.h"
#include "engine/world/room.h"
#include "engine/world/room_names.h"

namespace {

int32_t g_destroyedCount = 0;

void RequestRoom(int32_t room) {
    Run_SetRoomChangeCode(room);
    if (!Room_Exists(room)) {
        Error_Runtime("Unexisting room number: %d", room);
        Run_SetRoomChangeCode(kRoomChangeQuit);
    }
}

} // namespace

CInstance* Command_InstanceCreateDepth(int32_t object, float x, float y, float depth) {
    if (!Room_GetCurrent()) return nullptr;
    if (!Object_Find(object)) {
        Error_Runtime("Creating instance for non-existing object: %d", object);
        return nullptr;
    }
    const int32_t id = Room_NextInstanceId();
    auto* instance = new CInstance(x, y, id, object, true);
    instance->depth = depth;
    instance->creationStamp = Run_GetPassCounter();
    if (Object_Find(object)->flags & kObjectFlagPersistent) instance->flags |= kInstanceFlagPersistent;
    ObjectContainer_Add(instance);
    World_InsertActiveByDepth(instance, id, object, depth);
    Event_PerformOnInstance(instance, instance, kEventPreCreate, 0);
    Event_PerformOnInstance(instance, instance, kEventCreate, 0);
    instance->flags |= kInstanceFlagCreated;
    return instance;
}

void Command_InstanceDestroy(CInstance* instance) {
    if (!instance || (instance->flags & kInstanceFlagDestroying)) return;
    instance->flags |= kInstanceFlagDestroying;
    Event_PerformOnInstance(instance, instance, kEventDestroy, 0);
    Event_PerformOnInstance(instance, instance, kEventCleanUp, 0);
    instance->flags |= kInstanceFlagDeleted;
    ++g_destroyedCount;
}

int32_t Instance_Count(int32_t target) {
    if (!Room_GetCurrent()) return 0;
    if (target < 0 && target != -3) return 0;
    if (target >= 0 && target < 100000 && !Object_Exists(target)) return 0;
    int32_t n = 0;
    InstanceIterator it;
    for (it.Begin(target, nullptr, nullptr); PLObjectBase* i = it.Current(); it.Advance())
        if (Instance_IsLive(i)) ++n;
    return n;
}

int32_t Instance_GetDestroyedCount() { return g_destroyedCount; }
void Instance_ResetDestroyedCount() { g_destroyedCount = 0; }

void Command_RoomGoto(int32_t room) { RequestRoom(room); }

void Command_RoomRestart() { RequestRoom(Room_GetCurrentIndex()); }

void Command_RoomGotoNext() {
    if (Room_GetCurrentIndex() == Room_GetLast()) {
        Error_Runtime("Moving to next room after the last room.");
        Run_SetRoomChangeCode(kRoomChangeQuit);
        return;
    }
    RequestRoom(Room_Next(Room_GetCurrentIndex()));
}

void Command_RoomGotoPrevious() {
    if (Room_GetCurrentIndex() == Room_GetFirst()) {
        Error_Runtime("Moving to previous room before the first room.");
        Run_SetRoomChangeCode(kRoomChangeQuit);
        return;
    }
    RequestRoom(Room_Previous(Room_GetCurrentIndex()));
}

void Command_GameEnd() { Run_SetRoomChangeCode(kRoomChangeGameEnd); }
void Command_GameRestart() { Run_SetRoomChangeCode(kRoomChangeRestart); }
