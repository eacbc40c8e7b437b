/*
 * Answers collision, placement and nearest or furthest queries for the current room. Candidates
 * come either from a search of the collision tree or from a walk of the instances a target names;
 * deleted and deactivated ones are dropped, an exact test decides, and accepted ones go to Matches
 * or to a running best. Where a target is prepared for the tree, that comes first, then the
 * refresh of dirty entries, then the search. Placement queries also stand the caller at the tested
 * position while the tests run and put it back afterwards.
 */
#include "engine/world/collision_queries.h"

#include <cfloat>
#include <utility>

#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/number_conversion.h"
#include "engine/core/runtime_error.h"
#include "engine/world/collision_tree.h"
#include "engine/world/instance_collision.h"
#include "engine/world/instance_state.h"
#include "engine/world/room.h"
#include "engine/world/rtree.h"

namespace {

constexpr uint32_t kGone = kInstanceFlagDeleted | kInstanceFlagDeactivated;

// The tree's leaves met by one search, gathered first and tested after (a test may recompute a box and
// so change the tree). The storage is reused from query to query.
class TreeHits {
public:
    // Takes over the shared vector's capacity and leaves an empty one behind, so a query started
    // while another is running gets its own list instead of overwriting the outer one.
    TreeHits() { m_hits.swap(Spare()); }
    ~TreeHits() {
        // Emptied before it is handed back, because the next query appends to whatever the spare
        // vector holds.
        m_hits.clear();
        m_hits.swap(Spare());
    }
    TreeHits(const TreeHits&) = delete;
    TreeHits& operator=(const TreeHits&) = delete;

    // The reference points into this object, so it must not outlive it. Nothing here clears the
    // list: a second search on the same object would add to the first one's hits.
    const std::vector<CInstance*>& InRect(const RTreeRect& rect) {
        CollisionTree_Get().Search(rect, Gather, &m_hits);
        return m_hits;
    }
    const std::vector<CInstance*>& OnLine(int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
        CollisionTree_Get().SearchLine(x1, y1, x2, y2, Gather, &m_hits);
        return m_hits;
    }

private:
    // One vector shared by all queries without any locking, so queries must stay on one thread. It
    // is never destroyed, which keeps it usable during program exit.
    static std::vector<CInstance*>& Spare() {
        static auto& spare = *new std::vector<CInstance*>();
        return spare;
    }
    static bool Gather(void* leaf, void* context) {
        static_cast<std::vector<CInstance*>*>(context)->push_back(static_cast<CInstance*>(leaf));
        return true;
    }
    std::vector<CInstance*> m_hits;
};

// Collects the matches of one query: the first one, or every one into the found list.
class Matches {
public:
    explicit Matches(std::vector<CInstance*>* found) : m_found(found) {}
    // True when the query may stop.
    bool Add(CInstance* instance) {
        // The first match is remembered even when a list is being filled, since Any() relies on
        // it.
        if (!m_first) m_first = instance;
        if (m_found) m_found->push_back(instance);
        return !m_found;
    }
    // With a found list the result is null even if something matched; such callers must look at
    // the list.
    CInstance* Result() const { return m_found ? nullptr : m_first; }
    bool Any() const { return m_first != nullptr; }

private:
    std::vector<CInstance*>* m_found;
    CInstance* m_first = nullptr;
};

// Walks the instances a target names without the tree: the active list for -3, the object's list with
// its descendants, or the instance with that id; `visit` returns true to stop.
template <class Visit>
void ForEachNamed(int32_t target, Visit visit) {
    // The cast gives null for a null item as well as for other object types, so an id that finds
    // nothing is simply not offered.
    const auto offer = [&](PLObjectBase* item) {
        auto* instance = dynamic_cast<CInstance*>(item);
        return instance && !(instance->flags & kGone) && visit(instance);
    };
    if (target == -3) {
        // The count is read again on each pass, so a list that shrinks during a visit is not read
        // past its end. Negative targets other than -3 visit nothing.
        for (int32_t k = 0; k < InstanceList_Count(InstanceListKind::RoomActive); ++k)
            if (offer(InstanceList_At(InstanceListKind::RoomActive, k))) return;
    } else if (target >= 100000) {
        offer(CInstance_Find(target));
    } else if (target >= 0) {
        for (int32_t k = 0; k < Object_InstanceCount(target); ++k)
            if (offer(Object_InstanceAt(target, k))) return;
    }
}

// Offers the tree's hits that the target names and that are still in the game.
template <class Visit>
void ForEachHit(const std::vector<CInstance*>& hits, int32_t target, Visit visit) {
    // Flags are read at the moment of the visit, not when the hits were gathered. The search picks
    // by area alone, so the target has to be matched here.
    for (CInstance* instance : hits)
        if (!(instance->flags & kGone) && Collision_MatchesTarget(instance, target) && visit(instance)) return;
}

// The shape queries: the caller and the target's rules, then a walk of the candidates.
template <class Test>
CInstance* ShapeQuery(const CollisionQuery& q, Test test, Matches& matches, TreeHits* tree,
                      const std::vector<CInstance*>* hits) {
    auto* self = dynamic_cast<CInstance*>(q.self);
    // A caller that excludes itself and names its own id can match nothing. Without an instance as
    // caller, notMe has no effect.
    if (q.notMe && self && q.target == self->id) return nullptr;
    const auto visit = [&](CInstance* instance) {
        if (q.notMe && instance == self) return false;
        // Gives true, which ends the walk, only when the test passes and no list is being filled.
        return test(instance) && matches.Add(instance);
    };
    if (tree) {
        ForEachHit(*hits, q.target, visit);
    } else {
        ForEachNamed(q.target, visit);
    }
    return matches.Result();
}

template <class Test>
CInstance* ScanQuery(const CollisionQuery& q, Test test) {
    if (!Room_GetCurrent()) return nullptr;
    Matches matches(q.found);
    return ShapeQuery(q, test, matches, nullptr, nullptr);
}

// A search of the tree when the target's instances are in it, else a scan.
template <class Search, class Test>
CInstance* TreeQuery(const CollisionQuery& q, Search search, Test test) {
    if (!Room_GetCurrent()) return nullptr;
    // -1 means there is nothing to query, 1 that the tree can be searched; other values fall back
    // to walking the named instances.
    const int32_t prepared = Collision_PrepareTreeForTarget(q.target);
    if (prepared == -1) return nullptr;
    Matches matches(q.found);
    if (prepared != 1) return ShapeQuery(q, test, matches, nullptr, nullptr);
    CollisionTree_RefreshDirty();
    // Must live until ShapeQuery returns, because hits refers to its storage.
    TreeHits tree;
    const std::vector<CInstance*>& hits = search(tree);
    return ShapeQuery(q, test, matches, &tree, &hits);
}

int32_t Truncate(float v) { return Real_TruncateToInt32(v); }

// The caller stood at another place for a placement test, and put back with its box as it was.
class StandIn {
public:
    StandIn(CInstance* self, float x, float y)
        : m_self(self), m_x(self->x), m_y(self->y), m_box(self->bbox),
          m_stale(self->flags & kInstanceFlagBoundsStale) {
        // Position, box and stale bit were saved by the initialisers above, before this move can
        // change them.
        Instance_SetPosition(self, x, y);
        // The box at the test place stays out of the tree.
        if (self->flags & kInstanceFlagBoundsStale) Instance_ComputeBoundingBox(self, false);
    }
    // The position goes back first, because moving may mark the box stale; the saved box and stale
    // bit then overwrite that. Other flags changed in the meantime are kept.
    ~StandIn() {
        Instance_SetPosition(m_self, m_x, m_y);
        m_self->bbox = m_box;
        m_self->flags = (m_self->flags & ~kInstanceFlagBoundsStale) | m_stale;
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;

private:
    CInstance* m_self;
    float m_x, m_y;
    InstanceBounds m_box;
    uint32_t m_stale;
};

// Raises the error for a caller that is not an instance and gives null, which each user must check
// before going on.
CInstance* CallerInstance(PLObjectBase* self) {
    auto* instance = dynamic_cast<CInstance*>(self);
    if (!instance) Error_Runtime("current self is not an instance");
    return instance;
}

// The instances of the target that would meet the caller at (x, y).
CInstance* PlaceQuery(CInstance* self, float x, float y, int32_t target, Matches& matches) {
    const int32_t prepared = Collision_PrepareTreeForTarget(target);
    if (prepared == -1) return nullptr;
    // Done before the caller is moved, so the refresh works with its real position and not the
    // tested one.
    if (prepared == 1) CollisionTree_RefreshDirty();
    StandIn standIn(self, x, y);
    const auto visit = [&](CInstance* instance) {
        return instance != self && Instance_CollideInstance(instance, self, true, true) && matches.Add(instance);
    };
    if (prepared == 1) {
        TreeHits tree;
        ForEachHit(tree.InRect(Collision_RectOf(self->bbox)), target, visit);
    } else {
        ForEachNamed(target, visit);
    }
    return matches.Result();
}

// Compares squared distances, which order the same way as real ones: an offset of (3, 4) counts as
// 25. Ties are settled by `better`; both users compare strictly, so the instance met first stays.
// Instance ids as targets give null.
template <class Better>
CInstance* Extreme(float x, float y, int32_t target, float start, Better better) {
    if (!Room_GetCurrent() || target >= 100000) return nullptr;
    CInstance* best = nullptr;
    float bestDistance = start;
    ForEachNamed(target, [&](CInstance* instance) {
        const float dx = instance->x - x, dy = instance->y - y;
        const float d = dx * dx + dy * dy;
        if (better(d, bestDistance)) {
            bestDistance = d;
            best = instance;
        }
        // Never stops early, as a later instance may still be better.
        return false;
    });
    return best;
}

} // namespace

CInstance* Command_CollisionPoint(const CollisionQuery& q, float x, float y) {
    return ScanQuery(q, [&](CInstance* i) { return Instance_CollisionPoint(i, x, y, q.precise); });
}

CInstance* Command_CollisionRectangle(const CollisionQuery& q, float x1, float y1, float x2, float y2) {
    // Corners may come in any order: x1 = 10.7 and x2 = 3.2 search from 3 to 10. Whole units serve
    // the tree search only; the exact test gets the original values.
    const RTreeRect rect{Truncate(std::min(x1, x2)), Truncate(std::min(y1, y2)), Truncate(std::max(x1, x2)),
                         Truncate(std::max(y1, y2))};
    return TreeQuery(
        q, [&](TreeHits& tree) -> const std::vector<CInstance*>& { return tree.InRect(rect); },
        [&](CInstance* i) { return Instance_CollisionRectangle(i, x1, y1, x2, y2, q.precise); });
}

CInstance* Command_CollisionEllipse(const CollisionQuery& q, float x1, float y1, float x2, float y2) {
    return ScanQuery(q, [&](CInstance* i) { return Instance_CollisionEllipse(i, x1, y1, x2, y2, q.precise); });
}

CInstance* Command_CollisionLine(const CollisionQuery& q, float x1, float y1, float x2, float y2) {
    return TreeQuery(
        q,
        [&](TreeHits& tree) -> const std::vector<CInstance*>& {
            return tree.OnLine(Truncate(x1), Truncate(y1), Truncate(x2), Truncate(y2));
        },
        [&](CInstance* i) { return Instance_CollisionLine(i, x1, y1, x2, y2, q.precise); });
}

CInstance* Command_InstancePosition(float x, float y, int32_t target, std::vector<CInstance*>* found) {
    CollisionQuery q;
    q.target = target;
    q.precise = true;
    q.found = found;
    return Command_CollisionPoint(q, x, y);
}

CInstance* Command_InstancePlace(PLObjectBase* self, float x, float y, int32_t target, std::vector<CInstance*>* found) {
    // Checked before the caller, so that without a room no error is raised for a wrong caller.
    if (!Room_GetCurrent()) return nullptr;
    CInstance* caller = CallerInstance(self);
    if (!caller) return nullptr;
    Matches matches(found);
    return PlaceQuery(caller, x, y, target, matches);
}

// With no room or no valid caller there is nothing to hit, so the place counts as empty.
bool Command_PlaceEmpty(PLObjectBase* self, float x, float y, int32_t target) {
    if (!Room_GetCurrent()) return true;
    CInstance* caller = CallerInstance(self);
    if (!caller) return true;
    Matches matches(nullptr);
    PlaceQuery(caller, x, y, target, matches);
    return !matches.Any();
}

bool Command_PlaceFree(PLObjectBase* self, float x, float y) {
    if (!Room_GetCurrent()) return true;
    CInstance* caller = CallerInstance(self);
    if (!caller) return true;
    // Takes no target, so the tree is searched without being prepared for one. As in PlaceQuery,
    // the refresh precedes the move.
    CollisionTree_RefreshDirty();
    StandIn standIn(caller, x, y);
    TreeHits tree;
    for (CInstance* instance : tree.InRect(Collision_RectOf(caller->bbox))) {
        // Only solid instances block; the caller is recognised by its id.
        if ((instance->flags & kGone) || !(instance->flags & kInstanceFlagSolid) || instance->id == caller->id) continue;
        if (Instance_CollideInstance(instance, caller, true, true)) return false;
    }
    return true;
}

bool Command_PlaceMeeting(PLObjectBase* self, int32_t target, float x, float y) {
    return Command_InstancePlace(self, x, y, target, nullptr) != nullptr;
}

bool Command_PositionMeeting(float x, float y, int32_t target) {
    return Command_InstancePosition(x, y, target, nullptr) != nullptr;
}

// On the tree path the point itself is cut to whole units, for the test too: (12.9, 7.5) is tested
// at (12, 7). The scan path for 2 passes the coordinates on unchanged.
bool Collision_PositionMeeting(float x, float y, int32_t target) {
    if (!Room_GetCurrent()) return false;
    const int32_t prepared = Collision_PrepareTreeForTarget(target);
    if (prepared == 2) return Command_PositionMeeting(x, y, target);
    if (prepared != 1) return false;
    CollisionTree_RefreshDirty();
    const int32_t px = Truncate(x), py = Truncate(y);
    TreeHits tree;
    bool met = false;
    ForEachHit(tree.InRect(RTreeRect{px, py, px, py}), target, [&](CInstance* instance) {
        // The walk ends at the first hit, so met holds true exactly when one was found.
        met = Instance_CollisionPoint(instance, static_cast<float>(px), static_cast<float>(py), true);
        return met;
    });
    return met;
}

CInstance* Command_InstanceNearest(float x, float y, int32_t target) {
    // Starting from the largest float lets any smaller squared distance win. No caller is
    // excluded: an instance standing at the point is found with distance 0.
    return Extreme(x, y, target, FLT_MAX, [](float d, float best) { return d < best; });
}

CInstance* Command_InstanceFurthest(float x, float y, int32_t target) {
    // Starts below zero so that an instance exactly at the point, with distance 0, can still be
    // the result.
    return Extreme(x, y, target, -1.0f, [](float d, float best) { return d > best; });
}
