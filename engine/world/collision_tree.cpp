/*
 * Finds which instances' bounding boxes overlap and runs collision events for the pairs that meet.
 * A change only queues an instance; its box is recomputed later in a batch, and
 * Instance_UpdateInCollisionTree moves the entry from the old rectangle to the new one.
 * Run_CollisionEvents refreshes first, then collects pairs, and only then runs handlers, so a
 * handler can't change the tree during a search. The in-tree flag on each instance has to agree
 * with the tree, or the instance is entered twice or not at all.
 */
#include "engine/world/collision_tree.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/profiler.h"
#include "engine/world/events.h"
#include "engine/world/instance_collision.h"
#include "engine/world/instance_state.h"
#include "engine/world/object_table.h"
#include "engine/world/path_following.h"
#include "engine/world/rtree.h"
#include "engine/world/sprite_skeleton_hooks.h"

namespace {

constexpr int32_t kNodesPerBlock = 1024;
constexpr uint32_t kTakesPart = kObjectFlagCollisions | kObjectFlagCollisionTracked;
constexpr uint32_t kGone = kInstanceFlagDeleted | kInstanceFlagDeactivated;

// A circular doubly linked list of instances through one of their two collision links, with a head
// sentinel; membership is the link's owner.
class CollisionList {
public:
    // The empty list is a head that points at itself, so PushFront and Cut have two neighbours to
    // relink and need no null tests. The links hold the list's address, so it must stay where it
    // was built.
    explicit CollisionList(InstanceListLink CInstance::*member) : m_member(member) {
        m_head.next = m_head.prev = &m_head;
        m_head.owner = this;
    }
    bool Contains(const CInstance* instance) const { return (instance->*m_member).owner == this; }
    void PushFront(CInstance* instance) {
        InstanceListLink& link = instance->*m_member;
        if (link.owner == this) {
            if (m_head.next == &link) return;
            Cut(link);
        }
        link.instance = instance;
        link.owner = this;
        link.prev = &m_head;
        link.next = m_head.next;
        m_head.next->prev = &link;
        m_head.next = &link;
    }
    void Unlink(CInstance* instance) {
        InstanceListLink& link = instance->*m_member;
        if (link.owner != this) return;
        Cut(link);
        link.next = link.prev = nullptr;
        link.owner = nullptr;
    }
    CInstance* Front() const { return m_head.next == &m_head ? nullptr : m_head.next->instance; }
    void Clear() {
        while (CInstance* instance = Front()) Unlink(instance);
    }

private:
    static void Cut(InstanceListLink& link) {
        link.prev->next = link.next;
        link.next->prev = link.prev;
    }
    InstanceListLink m_head;
    InstanceListLink CInstance::*m_member;
};

struct CollisionState {
    RTree* tree = nullptr;
    bool tracksEveryInstance = false;
    CollisionList refresh{&CInstance::collisionRefreshLink};
    CollisionList events{&CInstance::collisionEventLink};
    // Starts at 1: a new instance's pass stamp (0) never equals it, so its pairs are found in the
    // first pass too.
    int32_t passCounter = 1;
    std::vector<std::pair<CInstance*, CInstance*>> pairs;
    std::vector<CInstance*> keptAside;
    std::vector<CInstance*> hits; // the leaves of one tree search, tested after the search
};

CollisionState& State() {
    static auto& state = *new CollisionState();
    return state;
}

void DetachInstance(CInstance* instance) {
    if (!(instance->flags & kInstanceFlagInCollisionTree) && !instance->collisionEventLink.owner &&
        !instance->collisionRefreshLink.owner)
        return;
    Instance_RemoveFromCollisionTree(instance);
}

[[maybe_unused]] const bool s_detachInstalled = (Instance_SetDetachHook(DetachInstance), true);

bool HasMaskSprite(const CInstance* instance) {
    SpriteFacts facts;
    return Sprite_GetFacts(Instance_MaskSprite(instance), &facts);
}

// Takes the entry out with `rect`, falling back to the whole tree's cover when the entry is not
// under it (a box changed without the tree being told).
void RemoveEntry(RTree& tree, CInstance* instance, const RTreeRect& rect) {
    // Remove answers true when it found no such entry, hence the second try over the whole tree,
    // which does not depend on the box.
    if (tree.Remove(rect, instance)) tree.Remove(tree.RootCover(), instance);
}

// An instance the tree does not hold yet enters it with its current box (recomputed first when stale,
// without telling the tree).
void InsertUntracked(CInstance* instance) {
    if ((instance->flags & (kInstanceFlagInCollisionTree | kGone))) return;
    // The box is computed with the tree left out because Insert follows here; if both entered the
    // instance, the tree would hold it twice.
    if (instance->flags & kInstanceFlagBoundsStale) Instance_ComputeBoundingBox(instance, false);
    CollisionTree_Get().Insert(Collision_RectOf(instance->bbox), instance);
    instance->flags |= kInstanceFlagInCollisionTree;
}

bool GatherHit(void* leaf, void* context) {
    static_cast<std::vector<CInstance*>*>(context)->push_back(static_cast<CInstance*>(leaf));
    return true;
}

bool HandlesEither(const CInstance* a, const CInstance* b) {
    return (a->objectResource && a->objectResource->GetEvent(kEventCollision, b->objectIndex)) ||
           (b->objectResource && b->objectResource->GetEvent(kEventCollision, a->objectIndex));
}

// The path position goes back with x and y; otherwise MoveOn would advance the path a second time
// from where this step had already taken it.
void MoveBack(CInstance* instance) {
    Instance_SetPosition(instance, instance->xprevious, instance->yprevious);
    if (instance->pathState) instance->pathState->pathPosition = instance->pathState->pathPositionPrevious;
}

// Runs after the handlers, so it uses the speeds they left. With xprevious 100 and hspeed 4 the
// instance had reached 104; MoveBack puts it at 100, and a handler that turns hspeed to -4 makes
// it end at 96 if no path moves it.
void MoveOn(CInstance* instance) {
    Path_AdvanceInstance(instance);
    Instance_SetPosition(instance, instance->x + instance->hspeed, instance->y + instance->vspeed);
}

} // namespace

// ---- State -------------------------------------------------------------------------------------------

RTree& CollisionTree_Get() {
    CollisionState& s = State();
    if (!s.tree) s.tree = new RTree(kNodesPerBlock);
    return *s.tree;
}

bool Collision_TracksEveryInstance() { return State().tracksEveryInstance; }

RTreeRect Collision_RectOf(const InstanceBounds& box) {
    return RTreeRect{std::min(box.left, box.right), std::min(box.top, box.bottom), std::max(box.left, box.right),
                     std::max(box.top, box.bottom)};
}

void CollisionTree_Drop() {
    CollisionState& s = State();
    delete s.tree;
    s.tree = nullptr;
}

void CollisionTree_Reset() {
    CollisionState& s = State();
    CollisionTree_Drop();
    s.tree = new RTree(kNodesPerBlock);
    s.refresh.Clear();
    s.events.Clear();
}

void CollisionTree_Rebuild(bool clearTracked) {
    CollisionState& s = State();
    CollisionTree_Drop();
    s.tree = new RTree(kNodesPerBlock);
    // Done before the instances are visited, because Instance_UpdateInCollisionTree reads the
    // switch and the object flags to decide who enters the new tree.
    if (clearTracked) {
        s.tracksEveryInstance = false;
        for (CObjectResource* object : Object_IndexTable())
            if (object) object->flags &= ~kObjectFlagCollisionTracked;
    }
    const int32_t count = InstanceList_Count(InstanceListKind::RoomActive);
    for (int32_t k = 0; k < count; ++k) {
        auto* instance = dynamic_cast<CInstance*>(InstanceList_At(InstanceListKind::RoomActive, k));
        if (!instance) continue;
        // The flag must be off before the box is computed: the new tree is empty, and with the
        // flag still set an unchanged box would be taken as already entered and the instance would
        // stay out.
        instance->flags = (instance->flags & ~kInstanceFlagInCollisionTree) | kInstanceFlagBoundsStale;
        Instance_MarkCollisionDirty(instance);
        if (instance->flags & kGone) continue;
        if (instance->objectResource && (instance->objectResource->flags & kObjectFlagCollisionTreeAllowed))
            Instance_ComputeBoundingBox(instance, true);
    }
    const int32_t deactivated = InstanceList_Count(InstanceListKind::RoomDeactivated);
    for (int32_t k = 0; k < deactivated; ++k)
        if (auto* instance = dynamic_cast<CInstance*>(InstanceList_At(InstanceListKind::RoomDeactivated, k)))
            instance->flags &= ~kInstanceFlagInCollisionTree;
}

// ---- Instances ---------------------------------------------------------------------------------------

void Instance_MarkCollisionDirty(CInstance* instance) {
    const CObjectResource* object = instance->objectResource;
    // A solid instance whose object has no collision handlers is refreshed so that others can find
    // it, but it does not get onto the event list and so never searches itself.
    if ((object && (object->flags & kTakesPart)) || (instance->flags & kInstanceFlagSolid))
        State().refresh.PushFront(instance);
    Instance_AddToCollisionEventList(instance);
}

void Instance_AddToCollisionEventList(CInstance* instance) {
    const CObjectResource* object = instance->objectResource;
    if (object && (object->flags & kObjectFlagCollisions)) State().events.PushFront(instance);
}

void Instance_AddToCollisionTree(CInstance* instance) {
    CollisionTree_Get();
    Instance_ComputeBoundingBox(instance, true);
    Instance_AddToCollisionEventList(instance);
}

void Instance_UpdateInCollisionTree(CInstance* instance, const InstanceBounds& oldBox) {
    const bool inTree = (instance->flags & kInstanceFlagInCollisionTree) != 0;
    if (!inTree && (instance->flags & kGone)) return;
    const CObjectResource* object = instance->objectResource;
    if (!object || !(object->flags & kObjectFlagCollisionTreeAllowed)) return;
    if (!(State().tracksEveryInstance || (object->flags & kTakesPart) || (instance->flags & kInstanceFlagSolid)))
        return;
    RTree& tree = CollisionTree_Get();
    const RTreeRect rect = Collision_RectOf(instance->bbox);
    const RTreeRect old = Collision_RectOf(oldBox);
    if (inTree && rect == old) return;
    // The entry is filed under the old rectangle while bbox already holds the new one. For a box
    // that went from 10..20 to 12..22, the removal has to look at 10..20 and the insertion uses
    // 12..22.
    if (inTree) RemoveEntry(tree, instance, old);
    tree.Insert(rect, instance);
    instance->flags |= kInstanceFlagInCollisionTree;
}

void Instance_RemoveFromCollisionTree(CInstance* instance) {
    CollisionState& s = State();
    // Here bbox is taken to be the rectangle the entry was filed under; RemoveEntry copes when it
    // is not. The flag and the list links are cleared even without a tree, so the lists keep no
    // pointer to the instance.
    if ((instance->flags & kInstanceFlagInCollisionTree) && s.tree)
        RemoveEntry(*s.tree, instance, Collision_RectOf(instance->bbox));
    instance->flags &= ~kInstanceFlagInCollisionTree;
    s.refresh.Unlink(instance);
    s.events.Unlink(instance);
}

void CollisionTree_RefreshDirty() {
    CollisionState& s = State();
    while (CInstance* instance = s.refresh.Front()) {
        s.refresh.Unlink(instance);
        if (instance->flags & kGone) continue;
        if (!Instance_GetSkeletonInstance(instance)) {
            Instance_ComputeBoundingBox(instance, true);
            continue;
        }
        // A skeleton's box comes from its bounding polygons, else from its sprite.
        const InstanceBounds old = instance->bbox;
        // The tree is told once, by the call below, with the box saved before either source
        // overwrote it; that is why the box is computed with false here.
        if (!Instance_TakeSkeletonBox(instance)) Instance_ComputeBoundingBox(instance, false);
        Instance_UpdateInCollisionTree(instance, old);
    }
}

// ---- Queries -----------------------------------------------------------------------------------------

bool Collision_MatchesTarget(const CInstance* instance, int32_t target) {
    if (target == -3) return true;
    if (target >= 100000) return instance->id == target;
    if (target < 0) return false;
    return instance->objectIndex == target || (instance->objectResource && instance->objectResource->IsChildOf(target));
}

int32_t Collision_PrepareTreeForTarget(int32_t target) {
    CollisionState& s = State();
    if (target >= 100000) return 2;
    if (target == -3) {
        if (s.tracksEveryInstance) return 1;
        // Stays on for later queries, so this walk over all objects happens once until
        // CollisionTree_Rebuild is told to clear the tracking.
        s.tracksEveryInstance = true;
        for (CObjectResource* object : Object_IndexTable()) {
            if (!object || (object->flags & kTakesPart)) continue;
            object->flags |= kObjectFlagCollisionTracked;
            const int32_t count = Object_OwnInstanceCount(object->index);
            for (int32_t k = 0; k < count; ++k) {
                auto* instance = dynamic_cast<CInstance*>(Object_OwnInstanceAt(object->index, k));
                if (instance && HasMaskSprite(instance)) InsertUntracked(instance);
            }
        }
        return 1;
    }
    CObjectResource* object = Object_Find(target);
    if (!object) return -1;
    const int32_t count = Object_InstanceCount(target);
    if (count == 0) return -1;
    // A few instances are cheaper to scan than a deep tree is to descend: with a root level of 3,
    // two instances give 2, while three go on to the tree.
    if (count < CollisionTree_Get().RootLevel()) return 2;
    if ((object->flags & kTakesPart) || s.tracksEveryInstance) return 1;
    object->MarkCollisionTracked();
    for (int32_t k = 0; k < count; ++k)
        if (auto* instance = dynamic_cast<CInstance*>(Object_InstanceAt(target, k))) InsertUntracked(instance);
    return 1;
}

// ---- The collision-event pass ------------------------------------------------------------------------

int32_t Collision_PassCount() { return State().passCounter; }

void Run_CollisionEvents() {
    const ProfileScope profile(kProfileStage, kProfileCollisionEventsStage);
    CollisionState& s = State();
    s.pairs.clear();
    if (s.tree) {
        CollisionTree_RefreshDirty();
        s.keptAside.clear();
        while (CInstance* a = s.events.Front()) {
            s.events.Unlink(a);
            if (a->flags & kGone) continue;
            s.hits.clear();
            s.tree->Search(Collision_RectOf(a->bbox), GatherHit, &s.hits);
            // The stamp keeps a pair from being listed from both sides. In pass 7, a finds b still
            // stamped 6, lists the pair and then gets stamp 7 itself; when b searches later it
            // finds a with 7 and skips it.
            for (CInstance* b : s.hits)
                if (b != a && b->collisionPassStamp != s.passCounter && HandlesEither(a, b)) s.pairs.emplace_back(a, b);
            SpriteFacts mask;
            // A mask with several frames can change shape while the box stays put, so such an
            // instance must search in every pass, even when nothing queued it.
            if ((a->flags & kInstanceFlagPrecise) && Sprite_GetFacts(Instance_MaskSprite(a), &mask) &&
                mask.frameCount > 1)
                s.keptAside.push_back(a);
            a->collisionPassStamp = s.passCounter;
        }
    }
    ++s.passCounter;
    s.events.Clear();
    for (CInstance* kept : s.keptAside) s.events.PushFront(kept);
    s.keptAside.clear();

    // The events may run any code (even another pass's queries): the pairs are walked by index.
    for (size_t k = 0; k < s.pairs.size(); ++k) {
        const auto [a, b] = s.pairs[k];
        // Each pair is tested again, because the search compared only rectangles and an earlier
        // pair's handlers may have moved or deactivated either instance.
        if (!Instance_CollideInstance(a, b, true, false) || ((a->flags | b->flags) & kInstanceFlagDeactivated)) continue;
        s.events.PushFront(b);
        // Read once before the handlers, so a handler that changes the solid flag can't leave a
        // pair moved back without the step forward.
        const bool solid = ((a->flags | b->flags) & kInstanceFlagSolid) != 0;
        if (solid) {
            MoveBack(a);
            MoveBack(b);
        }
        Event_PerformOnInstance(a, b, kEventCollision, b->objectIndex);
        Event_PerformOnInstance(b, a, kEventCollision, a->objectIndex);
        if (solid) {
            MoveOn(a);
            MoveOn(b);
            // A pair that still meets has its move undone. With xprevious 96 and hspeed 8 an
            // instance met a solid one at 104; put back at 96 and with its speed unchanged by the
            // handlers, it reaches 104 again, still meets it and ends at 96.
            if (Instance_CollideInstance(a, b, true, true)) {
                MoveBack(a);
                MoveBack(b);
            }
        }
    }
}
