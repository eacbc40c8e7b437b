/*
 * Collects changes to instances during a step and applies them to the room's lists at one point.
 * Activation and object changes wait in the shared instance lists, depth changes in
 * g_depthChanged, and PendingChanges_Apply works through them in a fixed order. The steps first
 * copy what they will handle into a local vector, since applying a change alters the lists being
 * read. The vectors hold plain pointers and own nothing, so InstanceLists_RemovePending has to run
 * before a queued instance is destroyed.
 */
#include "engine/world/pending_changes.h"

#include <algorithm>
#include <vector>

#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/particles/particle_systems.h"
#include "engine/world/frame_loop.h"
#include "engine/world/layer.h"
#include "engine/world/room.h"

namespace {

// Allocated once and never deleted, so it is not torn down at program exit.
std::vector<CInstance*>& g_depthChanged = *new std::vector<CInstance*>();

bool Deactivated(const CInstance* instance) { return (instance->flags & kInstanceFlagDeactivated) != 0; }

// Reactivations first, then deactivations, each over the room's list as it stands.
void ApplyActivation() {
    // Gathered before moving, because taking an instance out of the deactivated list while walking
    // it by index would skip its neighbour.
    std::vector<CInstance*> revived;
    for (int32_t i = 0; i < InstanceList_Count(InstanceListKind::RoomDeactivated); ++i)
        if (auto* instance = dynamic_cast<CInstance*>(InstanceList_At(InstanceListKind::RoomDeactivated, i)))
            if (!Deactivated(instance)) revived.push_back(instance);
    CRoom* room = Room_GetCurrent();
    for (CInstance* instance : revived) {
        World_MoveToActive(instance, instance->depth);
        instance->flags &= ~kInstanceFlagInDeactivatedList;
        Layer_InstanceActivationChanged(room, instance);
    }
    // Read after the reactivations, so instances just revived are included. Items that are not a
    // CInstance are moved too, but get no list flag and no layer update.
    std::vector<PLObjectBase*> items;
    for (int32_t i = 0; i < InstanceList_Count(InstanceListKind::RoomActive); ++i)
        items.push_back(InstanceList_At(InstanceListKind::RoomActive, i));
    for (PLObjectBase* item : items) {
        if (!(Instance_GetFlags(item) & kInstanceFlagDeactivated)) continue;
        World_MoveToDeactivated(item);
        if (auto* instance = dynamic_cast<CInstance*>(item)) {
            instance->flags |= kInstanceFlagInDeactivatedList;
            Layer_InstanceActivationChanged(room, instance);
        }
    }
    // The entries of this list are not read: its being non-empty starts the pass, and the flags in
    // the two room lists decide what moves.
    World_ClearList(InstanceListKind::PendingActivation);
}

void ApplyObjectChanges() {
    std::vector<CInstance*> items;
    for (int32_t i = 0; i < InstanceList_Count(InstanceListKind::PendingChange); ++i)
        if (auto* instance = dynamic_cast<CInstance*>(InstanceList_At(InstanceListKind::PendingChange, i)))
            items.push_back(instance);
    for (CInstance* instance : items) {
        Instance_LinkPendingChange(instance);
        // Cleared only after Instance_LinkPendingChange, which therefore still sees the mark.
        instance->flags &= ~kInstanceFlagObjectChanged;
        World_SetInstanceFlags(instance, instance->flags);
    }
    World_ClearList(InstanceListKind::PendingChange);
}

void ApplyDepthChanges() {
    std::vector<CInstance*> items;
    // Swapping empties the queue before any change is applied, so a depth set meanwhile waits for
    // the next pass and does not disturb this loop.
    items.swap(g_depthChanged);
    if (Run_IsVersionTwoMode()) {
        // Instances are drawn by their layers: a depth change moves the instance between layers.
        CRoom* room = Room_GetCurrent();
        for (CInstance* instance : items) Layer_InstanceDepthChanged(room, instance);
        return;
    }
    // All are unlinked before any is inserted, so none is placed against an instance that has a
    // new depth but still sits at its old place. Deactivated ones are left out without losing the
    // change: ApplyActivation passes their current depth when they return.
    std::vector<CInstance*> unlinked;
    for (CInstance* instance : items)
        if (!Deactivated(instance) && World_UnlinkActive(instance)) unlinked.push_back(instance);
    for (CInstance* instance : unlinked) World_InsertActive(instance, instance->depth);
}

void AppendOnce(std::vector<CInstance*>& items, CInstance* instance) {
    if (std::find(items.begin(), items.end(), instance) == items.end()) items.push_back(instance);
}

} // namespace

// The new depth can be read at once; only the place in the list or layer waits. Setting it twice,
// say to 10 and then 5, queues the instance once, and 5 is used because the depth is read when the
// change is applied.
void Instance_SetDepth(CInstance* instance, float depth) {
    instance->depth = depth;
    AppendOnce(g_depthChanged, instance);
}

// Activation goes first so that the depth step works on up-to-date lists and flags: a revived
// instance is already in the active list, and one just deactivated is skipped.
void PendingChanges_Apply() {
    if (InstanceList_Count(InstanceListKind::PendingActivation) > 0) ApplyActivation();
    if (InstanceList_Count(InstanceListKind::PendingChange) > 0) ApplyObjectChanges();
    if (!g_depthChanged.empty()) ApplyDepthChanges();
    ParticleSystem_ApplyDepthMoves();
}

// Applies activation alone; queued object and depth changes stay for PendingChanges_Apply.
void Run_ApplyActivationNow() {
    if (InstanceList_Count(InstanceListKind::PendingActivation) > 0) ApplyActivation();
}

void InstanceLists_RemovePending(CInstance* instance) {
    if (InstanceList_Count(InstanceListKind::PendingActivation) > 0) {
        World_RemoveFromList(instance, InstanceListKind::PendingActivation);
        World_UnlinkActive(instance);
        World_RemoveFromList(instance, InstanceListKind::RoomDeactivated);
    }
    // Needed even when nothing else is pending: a pointer left here would be followed by the next
    // ApplyDepthChanges.
    g_depthChanged.erase(std::remove(g_depthChanged.begin(), g_depthChanged.end(), instance), g_depthChanged.end());
    World_RemoveFromList(instance, InstanceListKind::PendingChange);
}

// Drops queued object and depth changes without applying them. The pending activation list is not
// touched.
void Run_ClearPendingLists() {
    World_ClearList(InstanceListKind::PendingChange);
    g_depthChanged.clear();
}
