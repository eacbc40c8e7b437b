#include "engine/world/instance_commands.h"

#include <cmath>
#include <vector>

#include "engine/core/instance.h"
#include "engine/core/instance_iterator.h"
#include "engine/core/instance_selection.h"
#include "engine/core/object_container.h"
#include "engine/core/runtime_error.h"
#include "engine/net/debugger_link.h"
#include "engine/world/collision_tree.h"
#include "engine/world/events.h"
#include "engine/world/instance_collision.h"
#include "engine/world/frame_loop.h"
#include "engine/world/layer.h"
#include "engine/world/object_table.h"
#include "engine/world/pending_changes.h"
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
    Object_TrackIfAncestorCollides(object);
    ObjectContainer_Add(instance);
    World_InsertActiveByDepth(instance, id, object, depth);
    Layer_AddInstance(Room_GetCurrent(), instance);
    Instance_AddToCollisionTree(instance);
    Event_PerformOnInstance(instance, instance, kEventPreCreate, 0);
    Event_PerformOnInstance(instance, instance, kEventCreate, 0);
    instance->flags |= kInstanceFlagCreated;
    return instance;
}

void Command_InstanceDestroy(PLObjectBase* value) {
    auto* instance = dynamic_cast<CInstance*>(value);
    if (!instance) {
        Error_Runtime("not an instance");
        return;
    }
    if (instance->flags & kInstanceFlagDestroying) return;
    instance->flags |= kInstanceFlagDestroying;
    Event_PerformOnInstance(instance, instance, kEventDestroy, 0);
    Event_PerformOnInstance(instance, instance, kEventCleanUp, 0);
    instance->flags |= kInstanceFlagDeleted;
    ++g_destroyedCount;
}

void Command_InstanceChange(PLObjectBase* value, int32_t object, bool performEvents) {
    if (!Object_Find(object)) {
        Error_Runtime("Asking to change into non-existing object: %d", object);
        return;
    }
    if (value && Instance_GetObjectIndex(value) == object) return;
    auto* instance = dynamic_cast<CInstance*>(value);
    if (!instance) {
        Error_Runtime("not an instance");
        return;
    }
    if (performEvents && !(instance->flags & kInstanceFlagDestroying)) {
        Event_PerformOnInstance(instance, instance, kEventDestroy, 0);
        Event_PerformOnInstance(instance, instance, kEventCleanUp, 0);
    }
    Instance_ChangeObject(instance, object);
    if (performEvents) {
        Event_PerformOnInstance(instance, instance, kEventPreCreate, 0);
        Event_PerformOnInstance(instance, instance, kEventCreate, 0);
    }
}

namespace {

// The active instances whose shape holds the point, as a copy of the list in its order.
std::vector<CInstance*> InstancesAtPoint(float x, float y) {
    std::vector<CInstance*> hits;
    for (PLObjectBase* item : Room_ActiveSnapshot())
        if (auto* instance = dynamic_cast<CInstance*>(item); instance && Instance_CollisionPoint(instance, x, y, true))
            hits.push_back(instance);
    return hits;
}

} // namespace

void Command_PositionChange(float x, float y, int32_t object, bool performEvents) {
    if (!Object_Find(object)) {
        Error_Runtime("Asking to change into non-existing object: %d", object);
        return;
    }
    if (!Room_GetCurrent()) return;
    for (CInstance* instance : InstancesAtPoint(x, y)) Command_InstanceChange(instance, object, performEvents);
}

void Command_PositionDestroy(float x, float y) {
    if (!Room_GetCurrent()) return;
    for (CInstance* instance : InstancesAtPoint(x, y)) Command_InstanceDestroy(instance);
}

int32_t Instance_Count(int32_t target) {
    if (!Room_GetCurrent()) return 0;
    if (target == -3) {
        int32_t n = 0;
        for (int32_t k = 0; k < InstanceList_Count(InstanceListKind::RoomActive); ++k)
            n += Instance_IsLive(InstanceList_At(InstanceListKind::RoomActive, k));
        return n;
    }
    if (target >= 100000) {
        const PLObjectBase* instance = CInstance_Find(target);
        return instance && Instance_IsLive(instance) ? 1 : 0;
    }
    if (target < 0 || !Object_Exists(target)) return 0;
    int32_t n = 0;
    for (int32_t k = 0; k < Object_InstanceCount(target); ++k) {
        const PLObjectBase* instance = Object_InstanceAt(target, k);
        n += Instance_IsLive(instance) && !(Instance_GetFlags(instance) & kInstanceFlagObjectChanged);
    }
    for (int32_t k = 0; k < InstanceList_Count(InstanceListKind::PendingChange); ++k) {
        const PLObjectBase* instance = InstanceList_At(InstanceListKind::PendingChange, k);
        n += Instance_GetObjectIndex(instance) == target && Instance_IsLive(instance);
    }
    // Of the activation queue only those still waiting in the deactivated list: an instance deactivated
    // and reactivated within the step never left its object's lists and is counted there.
    for (int32_t k = 0; k < InstanceList_Count(InstanceListKind::PendingActivation); ++k) {
        const PLObjectBase* instance = InstanceList_At(InstanceListKind::PendingActivation, k);
        n += Instance_GetObjectIndex(instance) == target && Instance_IsLive(instance) &&
             World_ListContains(InstanceListKind::RoomDeactivated, instance);
    }
    return n;
}

float PositiveFmod(float a, float b) {
    if (b <= 0) return a;
    const float m = static_cast<float>(std::fmod(static_cast<double>(a), static_cast<double>(b))) + b;
    return static_cast<float>(std::fmod(static_cast<double>(m), static_cast<double>(b)));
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
void Command_GameRestart() {
    Run_SetRoomChangeCode(kRoomChangeRestart);
    if (Run_IsDebuggerLogOn()) Debugger_LogMessage(2, "Game restarted");
}
