/*
 * Creates, copies, changes, destroys and counts instances of the current room, and records
 * requests to change room or end the game. A new instance joins the object, active and layer lists
 * before its events run, so event code can already find it there. Destroying runs events and sets
 * a flag; nothing is freed here, so counts and searches check that an instance is live. Events may
 * create, change or destroy further instances, which is why commands acting on many gather their
 * targets first. Room commands set a code and load nothing themselves.
 */
#include "engine/world/instance_commands.h"

#include <cmath>
#include <vector>

#include "engine/base/debug_console.h"
#include "engine/core/gc.h"
#include "engine/core/instance.h"
#include "engine/core/instance_iterator.h"
#include "engine/core/instance_selection.h"
#include "engine/core/object_container.h"
#include "engine/core/runtime_error.h"
#include "engine/net/debugger_link.h"
#include "engine/world/collision_tree.h"
#include "engine/world/events.h"
#include "engine/world/instance_collision.h"
#include "engine/world/instance_state.h"
#include "engine/world/frame_loop.h"
#include "engine/world/layer.h"
#include "engine/world/object_table.h"
#include "engine/world/pending_changes.h"
#include "engine/world/room.h"
#include "engine/world/room_names.h"

namespace {

// Raised by both ways of destroying, with and without the destroy event, and runs on until
// Instance_ResetDestroyedCount.
int32_t g_destroyedCount = 0;

void RequestRoom(int32_t room) {
    // The code is set before the check, so a missing room's number stands while the error is
    // reported and is then replaced by quit.
    Run_SetRoomChangeCode(room);
    if (!Room_Exists(room)) {
        Error_Runtime("Unexisting room number: %d", room);
        Run_SetRoomChangeCode(kRoomChangeQuit);
    }
}

} // namespace

namespace {

// A new instance of an existing object in the current room at (x, y) and depth, on `layer` (null: on
// the layer its depth gives), with its pre-create and create events. An owner (the sequence instance
// that makes it) is set before those events run.
CInstance* CreateInRoom(int32_t object, float x, float y, float depth, CLayer* layer, PLObjectBase* owner) {
    // The room and the object must exist: the callers check both, and Object_Find is dereferenced
    // below without a test.
    CRoom* room = Room_GetCurrent();
    const int32_t id = Room_NextInstanceId();
    auto* instance = new CInstance(x, y, id, object, true);
    instance->depth = layer ? static_cast<float>(layer->depth) : depth;
    instance->creationStamp = Run_GetPassCounter();
    Instance_CreatePhysicsBody(instance, room);
    if (Object_Find(object)->flags & kObjectFlagPersistent) instance->flags |= kInstanceFlagPersistent;
    Object_TrackIfAncestorCollides(object);
    ObjectContainer_Add(instance);
    World_InsertActiveByDepth(instance, id, object, instance->depth);
    if (layer) {
        Layer_AddInstanceToLayer(room, layer, instance);
    } else {
        Layer_AddInstance(room, instance);
    }
    Instance_AddToCollisionTree(instance);
    // The barrier follows the store, telling the collector that the instance now refers to its
    // owner.
    if (owner) {
        instance->flags |= kInstanceFlagMadeBySequence | kInstanceFlagInSequence;
        instance->sequenceInstance = owner;
        GC_WriteBarrier(instance, owner);
    }
    Event_PerformOnInstance(instance, instance, kEventPreCreate, 0);
    Event_PerformOnInstance(instance, instance, kEventCreate, 0);
    // Set only after both events, so during them the instance does not yet count as created. A
    // create event may destroy its own instance, so the one returned can already be marked
    // deleted.
    instance->flags |= kInstanceFlagCreated;
    return instance;
}

bool ObjectToCreateExists(int32_t object) {
    if (Object_Find(object)) return true;
    Error_Runtime("Creating instance for non-existing object: %d", object);
    return false;
}

} // namespace

CInstance* Command_InstanceCreateDepth(int32_t object, float x, float y, float depth, PLObjectBase* owner) {
    // The room is tested first, so without one the result is null and no error is raised, even for
    // a missing object.
    if (!Room_GetCurrent() || !ObjectToCreateExists(object)) return nullptr;
    return CreateInRoom(object, x, y, depth, nullptr, owner);
}

CInstance* Command_InstanceCreateLayer(int32_t object, float x, float y, int32_t layerId, PLObjectBase* owner) {
    if (!Room_GetCurrent() || !ObjectToCreateExists(object)) return nullptr;
    CLayer* layer = Layer_FindById(Room_GetCurrent(), layerId);
    // A missing layer only prints to the console here, while Command_InstanceCreateLayerByName
    // raises a runtime error for it.
    if (!layer) {
        DebugConsole->Output("Specified layer does not exist\n");
        return nullptr;
    }
    return CreateInRoom(object, x, y, 0, layer, owner);
}

CInstance* Command_InstanceCreateLayerByName(int32_t object, float x, float y, const char* layerName) {
    if (!Room_GetCurrent() || !ObjectToCreateExists(object)) return nullptr;
    CLayer* layer = Layer_FindByName(Room_GetCurrent(), layerName ? layerName : "");
    if (!layer) {
        Error_Runtime("instance_create_layer :: specified layer \"%s\" does not exist", layerName ? layerName : "");
        return nullptr;
    }
    return CreateInRoom(object, x, y, 0, layer, nullptr);
}

int32_t Command_InstanceCopy(PLObjectBase* self, bool performEvents) {
    if (!Room_GetCurrent()) return -1;
    auto* source = dynamic_cast<CInstance*>(self);
    if (!source) {
        Error_Runtime("not an instance");
        return -1;
    }
    const int32_t id = Room_NextInstanceId();
    auto* copy = new CInstance(source->x, source->y, id, source->objectIndex, false);
    Instance_CopyFrom(copy, source, false);
    // Written again after the copying, so the copy keeps the number under which it is listed
    // below, whatever Instance_CopyFrom did to the field.
    copy->id = id;
    // The flags that say which lists the source is in do not hold for the copy until it joins them.
    copy->flags &= ~(kInstanceFlagOnLayer | kInstanceFlagInCollisionTree | kInstanceFlagObjectChanged |
                     kInstanceFlagInDeactivatedList);
    copy->creationStamp = Run_GetPassCounter();
    Object_TrackIfAncestorCollides(copy->objectIndex);
    ObjectContainer_Add(copy);
    World_InsertActiveByDepth(copy, id, copy->objectIndex, copy->depth);
    Layer_AddInstance(Room_GetCurrent(), copy);
    if (performEvents) {
        Event_PerformOnInstance(copy, copy, kEventPreCreate, 0);
        Event_PerformOnInstance(copy, copy, kEventCreate, 0);
        copy->flags |= kInstanceFlagCreated;
    }
    return id;
}

void Command_InstanceDestroy(PLObjectBase* value) {
    auto* instance = dynamic_cast<CInstance*>(value);
    if (!instance) {
        Error_Runtime("not an instance");
        return;
    }
    if (instance->flags & kInstanceFlagDestroying) return;
    // Set before the events run: a destroy or clean-up event that destroys its own instance
    // returns at the check above instead of recursing. Nothing here clears it, so a second call
    // does nothing and the count rises once.
    instance->flags |= kInstanceFlagDestroying;
    Event_PerformOnInstance(instance, instance, kEventDestroy, 0);
    Event_PerformOnInstance(instance, instance, kEventCleanUp, 0);
    // Comes after the events, so the instance is not yet marked deleted while its own destroy and
    // clean-up code runs.
    instance->flags |= kInstanceFlagDeleted;
    ++g_destroyedCount;
}

void Command_InstanceChange(PLObjectBase* value, int32_t object, bool performEvents) {
    if (!Object_Find(object)) {
        Error_Runtime("Asking to change into non-existing object: %d", object);
        return;
    }
    // Changing to the same object does nothing, not even the events. A null value skips this test
    // and is reported as not an instance below.
    if (value && Instance_GetObjectIndex(value) == object) return;
    auto* instance = dynamic_cast<CInstance*>(value);
    if (!instance) {
        Error_Runtime("not an instance");
        return;
    }
    // These two events run while the instance still has its old object; the pre-create and create
    // events follow the change and so belong to the new one. An instance already being destroyed
    // is not given the first pair again.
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
    // Hits are gathered before any is acted on, so events that alter the active list cannot
    // disturb the walk. Instances marked deleted are left out, since the collision test refuses
    // them.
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
    // A later hit that an earlier hit's events already destroyed through Command_InstanceDestroy
    // is passed over by its destroying check, so its events do not run twice.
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
    // Targets from 100000 up are looked up as instance ids and count 1 or 0; smaller ones from 0
    // up are object indices, and negative ones other than -3 count nothing.
    if (target >= 100000) {
        const PLObjectBase* instance = CInstance_Find(target);
        return instance && Instance_IsLive(instance) ? 1 : 0;
    }
    if (target < 0 || !Object_Exists(target)) return 0;
    int32_t n = 0;
    for (int32_t k = 0; k < Object_InstanceCount(target); ++k) {
        const PLObjectBase* instance = Object_InstanceAt(target, k);
        // An instance changed from object A to B waits in the change queue with B's index while
        // A's list still holds it. The flag drops it from A's count here, and the next loop adds
        // it to B's, so it is counted once.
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

namespace {

// An instance of the game (not the global object or a struct standing in as self) that is live.
bool IsLiveInstance(const PLObjectBase* object) {
    return object && (dynamic_cast<const CInstance*>(object) || Instance_GetId(object) >= 0) && Instance_IsLive(object);
}

} // namespace

int32_t Instance_NumberDirect(PLObjectBase* self, PLObjectBase* other, int32_t target) {
    if (target == -1 || target == -2) return IsLiveInstance(target == -1 ? self : other) ? 1 : 0;
    return Instance_Count(target);
}

bool Instance_Exists(PLObjectBase* self, PLObjectBase* other, int32_t target) {
    return IsLiveInstance(Instance_FindFirst(self, other, target));
}

PLObjectBase* Instance_FindNth(PLObjectBase* self, PLObjectBase* other, int32_t target, int32_t n) {
    if (n < 0) return nullptr;
    InstanceIterator it;
    for (it.Begin(target, self, other); PLObjectBase* instance = it.Current(); it.Advance())
        if (Instance_IsLive(instance) && n-- == 0) return instance;
    return nullptr;
}

int32_t Instance_IdAt(int32_t n) {
    // n is a plain position in the active list, dead instances included, unlike in
    // Instance_FindNth. -4 stands for no instance.
    if (!Room_GetCurrent() || n < 0 || n >= InstanceList_Count(InstanceListKind::RoomActive)) return -4;
    const PLObjectBase* instance = InstanceList_At(InstanceListKind::RoomActive, n);
    return instance ? Instance_GetId(instance) : -4;
}

void Instance_DestroyTargets(PLObjectBase* self, PLObjectBase* other, int32_t target, bool executeEvent) {
    // The targets are gathered before any event runs: a destroy event that makes another instance of
    // the same object does not extend the walk.
    std::vector<CInstance*> targets;
    InstanceIterator it;
    for (it.Begin(target, self, other); PLObjectBase* item = it.Current(); it.Advance())
        if (auto* instance = dynamic_cast<CInstance*>(item); instance && Instance_IsLive(instance))
            targets.push_back(instance);
    for (CInstance* instance : targets) {
        if (!Instance_IsLive(instance)) continue; // destroyed by an earlier target's events
        if (executeEvent) {
            Command_InstanceDestroy(instance);
            continue;
        }
        // Without the destroy event the clean-up event still runs, and the deleted mark again
        // follows it.
        Event_PerformOnInstance(instance, instance, kEventCleanUp, 0);
        instance->flags |= kInstanceFlagDeleted;
        ++g_destroyedCount;
    }
}

float PositiveFmod(float a, float b) {
    if (b <= 0) return a;
    // fmod keeps the sign of a, so b is added and the remainder taken again. For b = 360, a = -30
    // gives -30, 330, 330, and a = 370 gives 10, 370, 10. The second fmod also brings a sum that
    // rounds up to b back to 0.
    const float m = static_cast<float>(std::fmod(static_cast<double>(a), static_cast<double>(b))) + b;
    return static_cast<float>(std::fmod(static_cast<double>(m), static_cast<double>(b)));
}

int32_t Instance_GetDestroyedCount() { return g_destroyedCount; }
void Instance_ResetDestroyedCount() { g_destroyedCount = 0; }

void Command_RoomGoto(int32_t room) { RequestRoom(room); }

void Command_RoomRestart() { RequestRoom(Room_GetCurrentIndex()); }

void Command_RoomGotoNext() {
    // Tested before Room_Next is asked for a successor. Going past the last room ends in quitting,
    // not in wrapping round to the first; Command_RoomGotoPrevious does the same at the other end.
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
    // Like the other room commands this sets a code and returns, so the restart does not happen
    // inside the call.
    Run_SetRoomChangeCode(kRoomChangeRestart);
    if (Run_IsDebuggerLogOn()) Debugger_LogMessage(2, "Game restarted");
}
