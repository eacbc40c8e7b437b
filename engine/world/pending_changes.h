// Instance changes that would disturb the lists an event pump is walking: activation, a change of
// object and a change of depth are queued and applied between the phases of a frame
// (Run_ProcessPendingChanges, engine/world/frame_loop.h), in that order.
//
// The activation queue and the object-change list are the lookup tables' pending lists
// (InstanceListKind::PendingActivation and PendingChange, engine/core/instance_selection.h), so the
// instance iterator sees them; the depth list is kept here.
//
// Main thread only.
#pragma once

#include <cstdint>

// Deactivation and object changes of an instance (Instance_SetDeactivated, Instance_ChangeObject,
// Instance_LinkPendingChange) are instance operations.
#include "engine/world/instance_state.h"

class CInstance;

// Instance flag: the instance is on the object-change list.
inline constexpr uint32_t kInstanceFlagObjectChanged = 1u << 18;

// Sets the depth; the active list is re-sorted when the change is applied.
void Instance_SetDepth(CInstance* instance, float depth);

// Applies every queue: activation (deactivated instances leave the active list and their objects'
// lists, reactivated ones come back by depth), object changes (object lists moved, the instance
// re-inserted by depth), depth changes (all unlinked first, then re-inserted by depth).
void PendingChanges_Apply();
// Applies the activation queue alone (the end of a room).
void Run_ApplyActivationNow();
// Before an instance is freed or leaves the world: forgets it in every queue.
void InstanceLists_RemovePending(CInstance* instance);
// Empties the object-change and depth lists (start-up).
void Run_ClearPendingLists();
