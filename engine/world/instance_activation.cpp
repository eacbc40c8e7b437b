/*
 * Switches instances between active and deactivated, by whole room, by target or by region. The
 * room-wide and region calls work on a copied list, so a state change cannot disturb the loop, and
 * test each instance again before switching it. While activation changes are queued, an instance's
 * flags can be ahead of the room list it stands in; the list builders then search both lists and
 * let the flags decide.
 */
#include "engine/world/instance_activation.h"

#include "engine/core/instance.h"
#include "engine/core/instance_iterator.h"
#include "engine/core/instance_selection.h"
#include "engine/world/instance_state.h"
#include "engine/world/object_table.h"
#include "engine/world/room.h"
#include "engine/world/sprite_skeleton_hooks.h"

namespace {

bool Marked(const CInstance* instance) { return (instance->flags & kInstanceFlagDeleted) != 0; }
bool Deactivated(const CInstance* instance) { return (instance->flags & kInstanceFlagDeactivated) != 0; }
// Deactivated and not marked for deletion.
bool Dormant(const CInstance* instance) { return !Marked(instance) && Deactivated(instance); }

bool ChangesWait() { return InstanceList_Count(InstanceListKind::PendingActivation) > 0; }

// The instances of a room list that pass a test, in list order.
template <typename Test> void Gather(InstanceListKind list, Test test, std::vector<CInstance*>* out) {
    // Entries that are not a CInstance fail the cast and are left out.
    for (int32_t k = 0; k < InstanceList_Count(list); ++k)
        if (auto* instance = dynamic_cast<CInstance*>(InstanceList_At(list, k)); instance && test(instance))
            out->push_back(instance);
}

bool Live(const CInstance* instance) { return Instance_IsLive(instance); }


// The bounding box as it is now.
const InstanceBounds& CurrentBox(CInstance* instance) {
    // Refreshes a stale box first, so the region tests do not compare against an outdated
    // position.
    if (instance->flags & kInstanceFlagBoundsStale) Instance_ComputeBoundingBox(instance, true);
    return instance->bbox;
}

bool HasSpriteOrMask(const CInstance* instance) {
    SpriteFacts facts;
    // Either one is enough. Only the success of the lookup counts; the facts themselves are
    // discarded.
    return Sprite_GetFacts(instance->spriteIndex, &facts) || Sprite_GetFacts(instance->maskIndex, &facts);
}

} // namespace

ActivationRegion ActivationRegion_Make(float left, float top, float width, float height) {
    return ActivationRegion{left, top, left + width, top + height};
}

std::vector<CInstance*> Instance_GetActiveList() {
    std::vector<CInstance*> list;
    if (!Room_GetCurrent()) return list;
    Gather(InstanceListKind::RoomActive, Live, &list);
    // An instance already switched on may still stand in the deactivated list until the queue is
    // applied.
    if (ChangesWait()) Gather(InstanceListKind::RoomDeactivated, Live, &list);
    return list;
}

std::vector<CInstance*> Instance_GetDeactivatedList() {
    std::vector<CInstance*> list;
    if (!Room_GetCurrent()) return list;
    // The reverse case: switched off, but not yet moved out of the active list.
    if (ChangesWait()) Gather(InstanceListKind::RoomActive, Dormant, &list);
    Gather(InstanceListKind::RoomDeactivated, Dormant, &list);
    return list;
}

void Instance_DeactivateAll(PLObjectBase* self, bool notme) {
    for (CInstance* instance : Instance_GetActiveList())
        if (Live(instance)) Instance_SetDeactivated(instance, true);
    // The caller is not skipped in the loop but switched back on afterwards, so it ends up active
    // even if it was deactivated before the call. A self that is null or not a CInstance is
    // ignored.
    if (auto* me = dynamic_cast<CInstance*>(self); me && notme && !Marked(me)) Instance_SetDeactivated(me, false);
}

void Instance_DeactivateTarget(PLObjectBase* self, PLObjectBase* other, int32_t target) {
    InstanceIterator it;
    for (it.Begin(target, self, other); PLObjectBase* item = it.Current(); it.Advance())
        if (auto* instance = dynamic_cast<CInstance*>(item); instance && Live(instance))
            Instance_SetDeactivated(instance, true);
}

void Instance_DeactivateRegion(PLObjectBase* self, const ActivationRegion& r, bool inside, bool notme) {
    for (CInstance* instance : Instance_GetActiveList()) {
        if (!Live(instance)) continue;
        const InstanceBounds& box = CurrentBox(instance);
        // Strict comparisons make a touching edge count as inside. For a region from 100 to 200, a
        // box from 200 to 220 still overlaps horizontally, while one from 201 does not.
        const bool outside = r.left > static_cast<float>(box.right) || static_cast<float>(box.left) > r.right ||
                             r.top > static_cast<float>(box.bottom) || static_cast<float>(box.top) > r.bottom;
        // With inside true this picks the overlapping instances, with inside false the ones wholly
        // outside.
        if (outside != inside) Instance_SetDeactivated(instance, true);
    }
    // Restores the caller whether this call or an earlier one deactivated it.
    if (auto* me = dynamic_cast<CInstance*>(self); me && notme && Dormant(me)) Instance_SetDeactivated(me, false);
}

void Instance_ActivateAll() {
    for (CInstance* instance : Instance_GetDeactivatedList())
        if (Dormant(instance)) Instance_SetDeactivated(instance, false);
}

void Instance_ActivateTarget(PLObjectBase* self, PLObjectBase* other, int32_t target) {
    // -1 means self and -2 other. Only the deletion mark is checked here, so an instance that is
    // already active is passed on as well.
    if (target == -1 || target == -2) {
        if (auto* instance = dynamic_cast<CInstance*>(target == -1 ? self : other); instance && !Marked(instance))
            Instance_SetDeactivated(instance, false);
        return;
    }
    // Targets from 100000 up are looked up directly as instance ids; smaller ones are compared
    // with object indexes below.
    if (target >= 100000) {
        if (auto* instance = dynamic_cast<CInstance*>(CInstance_Find(target)); instance && Dormant(instance))
            Instance_SetDeactivated(instance, false);
        return;
    }
    for (CInstance* instance : Instance_GetDeactivatedList()) {
        if (!Dormant(instance)) continue;
        if (target == -3 || instance->objectIndex == target) {
            // -3 matches every deactivated instance. Otherwise an exact object match is tried
            // first, then the parent chain, so activating a parent object also activates instances
            // of its children.
            Instance_SetDeactivated(instance, false);
        } else if (const CObjectResource* object = Object_Find(instance->objectIndex); object && object->IsChildOf(target)) {
            Instance_SetDeactivated(instance, false);
        }
    }
}

void Instance_ActivateRegion(const ActivationRegion& r, bool inside) {
    for (CInstance* instance : Instance_GetDeactivatedList()) {
        bool outside;
        if (HasSpriteOrMask(instance)) {
            const InstanceBounds& box = CurrentBox(instance);
            outside = r.bottom < static_cast<float>(box.top) || r.top > static_cast<float>(box.bottom) ||
                      r.right < static_cast<float>(box.left) || r.left > static_cast<float>(box.right);
        } else {
            // Without a sprite or mask the instance is tested as a point at its x and y; a point
            // on the region's edge counts as inside.
            outside = instance->y > r.bottom || r.top > instance->y || instance->x > r.right || instance->x < r.left;
        }
        if (outside != inside && Dormant(instance)) Instance_SetDeactivated(instance, false);
    }
}
