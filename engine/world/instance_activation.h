// Activation and deactivation of the current room's instances, as the instance_activate_* and
// instance_deactivate_* built-ins ask for them. A change only flips the instance's deactivated flag and
// queues it (Instance_SetDeactivated); the room's lists follow when the queue is applied between the
// phases of a frame (engine/world/pending_changes.h). Until then the flags alone say which instances
// are active, so the walks below read the room's lists and the flags together:
//
//   active now:      live instances of the active list, and (while changes wait) live instances of
//                    the deactivated list, reactivated during this pass;
//   deactivated now: (while changes wait) deactivated, unmarked instances of the active list,
//                    deactivated during this pass; then those of the deactivated list.
//
// The walks are made afresh from the room's lists at every call, so instances made or destroyed
// earlier in the same step are always seen as they are.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;
class PLObjectBase;

// The region of the region built-ins: left, top, right = left + width, bottom = top + height.
struct ActivationRegion {
    float left = 0, top = 0, right = 0, bottom = 0;
};
ActivationRegion ActivationRegion_Make(float left, float top, float width, float height);

// The instances active now and deactivated now (see above), in list order; empty without a room.
std::vector<CInstance*> Instance_GetActiveList();
std::vector<CInstance*> Instance_GetDeactivatedList();

// Every instance active now is deactivated; with notme, a live self is then reactivated.
void Instance_DeactivateAll(PLObjectBase* self, bool notme);
// Every live instance the target names.
void Instance_DeactivateTarget(PLObjectBase* self, PLObjectBase* other, int32_t target);
// Every instance active now whose bounding box (recomputed when stale) overlaps the region (inside) or
// lies wholly outside it (not inside); with notme, a deactivated self is then reactivated.
void Instance_DeactivateRegion(PLObjectBase* self, const ActivationRegion& region, bool inside, bool notme);
// Every instance deactivated now.
void Instance_ActivateAll();
// -1 / -2: self or other unless marked for deletion; -3: every instance deactivated now; an instance
// id: that instance when deactivated; an object index: every instance deactivated now of that object or
// a descendant.
void Instance_ActivateTarget(PLObjectBase* self, PLObjectBase* other, int32_t target);
// Every instance deactivated now that overlaps the region (inside) or lies outside it (not inside): by
// its bounding box when it has a sprite or a mask, else by its position.
void Instance_ActivateRegion(const ActivationRegion& region, bool inside);
