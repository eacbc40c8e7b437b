// The collision tree: one R-tree (engine/world/rtree.h) of instance bounding boxes that answers the
// collision questions, the lists that keep it current, and the per-step collision-event pass.
//
// The tree holds only the instances collision work needs: those of objects with collision handlers
// (object flag 0x8), solid instances, and the instances of objects a query has asked about (object
// flag 0x20, "tracked"); a query about every instance tracks every object. Instance flag 0x8000 says
// that the instance has an entry.
//
// Setters never touch the tree: they mark the box stale and queue the instance on the refresh list
// (Instance_MarkCollisionDirty, a constant-time move to the list's front). The tree is brought up to
// date in one batch (CollisionTree_RefreshDirty) before the collision-event pass and before each query
// that uses it. An instance searches for collision partners only while on the collision-event list:
// it enters when it changes or is made, and as the second of a colliding pair (so a resting pair is
// found every step, from alternating sides).
//
// Main thread only.
#pragma once

#include <cstdint>

class CInstance;
class CObjectResource;
class RTree;
struct InstanceBounds;
struct RTreeRect;

// ---- State -------------------------------------------------------------------------------------------
// The tree, made when missing (nodes in blocks of 1024).
RTree& CollisionTree_Get();
// Whether a query for every instance has put every object's instances in the tree.
bool Collision_TracksEveryInstance();
// Drops the tree and makes a new empty one; empties both lists (room end, game end).
void CollisionTree_Reset();
// Drops the tree without a new one: removals cost nothing until the next rebuild (before freeing many
// instances at once).
void CollisionTree_Drop();
// A new empty tree filled from the room's active list: each instance leaves the tree (flag 0x8000
// cleared), gets a stale box and is queued; each one that is neither deleted nor deactivated has its
// box recomputed and enters the tree when it belongs there. Deactivated instances only lose the flag.
// With clearTracked, no object stays tracked (flag 0x20 cleared everywhere) and the every-instance
// switch goes off.
void CollisionTree_Rebuild(bool clearTracked);
// The normalised rectangle of a box.
RTreeRect Collision_RectOf(const InstanceBounds& box);

// ---- Instances ---------------------------------------------------------------------------------------
// Queues the instance: onto the refresh list when its object takes part in collisions or is tracked
// or the instance is solid, and onto the collision-event list when its object has collision events.
void Instance_MarkCollisionDirty(CInstance* instance);
void Instance_AddToCollisionEventList(CInstance* instance);
// A new instance: the tree made when missing, the box recomputed into the tree, and the instance on the
// collision-event list.
void Instance_AddToCollisionTree(CInstance* instance);
// Moves the instance's entry from its old box to its current one, entering it when it belongs in the
// tree; nothing for an instance that needs no entry, or whose normalised box did not change.
void Instance_UpdateInCollisionTree(CInstance* instance, const InstanceBounds& oldBox);
// Takes the instance's entry out of the tree (flag 0x8000 cleared) and the instance off both lists.
void Instance_RemoveFromCollisionTree(CInstance* instance);
// Processes the refresh list front to back: each instance neither deleted nor deactivated gets its
// box recomputed into the tree; the list ends empty.
void CollisionTree_RefreshDirty();

// ---- Queries -----------------------------------------------------------------------------------------
// Whether a query about `target` uses the tree: -1 nothing can match (no such object, or no
// instances), 1 search the tree (the target's instances are entered first when needed), 2 scan
// without it (an instance id; an object with fewer instances than the root's level).
int32_t Collision_PrepareTreeForTarget(int32_t target);
// Whether the instance is one the target names: its id (targets 100000 and up), or its object or an
// ancestor of its object; -3 names every instance. Other negative targets name none.
bool Collision_MatchesTarget(const CInstance* instance, int32_t target);

// ---- The collision-event pass ------------------------------------------------------------------------
// Once per step when the room has no physics world: the pairs of instances on the event list and their
// tree neighbours whose objects handle each other are tested (precisely); each meeting pair runs its
// collision events (4, the other's object index) both ways, and a pair with a solid member goes back
// to its previous positions, then moves once more by its speeds, going back again when it still meets.
void Run_CollisionEvents();
// The collision pass counter (one more after every pass).
int32_t Collision_PassCount();
