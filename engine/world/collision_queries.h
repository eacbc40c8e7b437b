// The collision queries behind the collision and placement built-ins: which instances meet a point, a
// rectangle, an ellipse or a line, or would meet the caller moved to another place, and the nearest
// and furthest instance.
//
// A query names a target: -3 every instance, an object index (the object and its descendants), or an
// instance id (100000 and up: that instance only); any other negative target matches nothing (the
// built-ins turn self and other into ids first where their rules say so). Instances marked for
// deletion or deactivated are never found; with notMe the caller is skipped (and a target equal to the
// caller's own id finds nothing). With a found list every match is appended to it and the query
// returns null; without one it returns the first match.
//
// The rectangle, line and placement queries search the collision tree (engine/world/collision_tree.h)
// once it holds the target's instances, the tree's stale entries refreshed first; the others walk the
// room's active list, the target object's instance list or the instance itself. Without a current room
// every query finds nothing (place_empty and place_free answer true).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <vector>

class CInstance;
class PLObjectBase;

struct CollisionQuery {
    PLObjectBase* self = nullptr;
    int32_t target = -3;
    bool precise = false;
    bool notMe = false;
    std::vector<CInstance*>* found = nullptr; // null: stop at the first match
};

CInstance* Command_CollisionPoint(const CollisionQuery& query, float x, float y);
CInstance* Command_CollisionRectangle(const CollisionQuery& query, float x1, float y1, float x2, float y2);
// The ellipse inside the rectangle (collision_ellipse; collision_circle passes its square).
CInstance* Command_CollisionEllipse(const CollisionQuery& query, float x1, float y1, float x2, float y2);
CInstance* Command_CollisionLine(const CollisionQuery& query, float x1, float y1, float x2, float y2);
// The instances whose shape holds the point, tested precisely.
CInstance* Command_InstancePosition(float x, float y, int32_t target, std::vector<CInstance*>* found);

// The placement queries test the caller as if it stood at (x, y): it is moved there, the candidates are
// tested precisely against it, and it is moved back with its box as it was. A caller that is no
// instance raises "current self is not an instance" and finds nothing.
CInstance* Command_InstancePlace(PLObjectBase* self, float x, float y, int32_t target, std::vector<CInstance*>* found);
// True when no instance of the target would meet the caller at (x, y).
bool Command_PlaceEmpty(PLObjectBase* self, float x, float y, int32_t target);
// True when no solid instance other than the caller would meet it at (x, y).
bool Command_PlaceFree(PLObjectBase* self, float x, float y);
bool Command_PlaceMeeting(PLObjectBase* self, int32_t target, float x, float y);
bool Command_PositionMeeting(float x, float y, int32_t target);
// position_meeting: through the tree when it holds the target's instances (the point truncated toward
// zero to whole pixels, both for the search and for the test), else as Command_PositionMeeting.
bool Collision_PositionMeeting(float x, float y, int32_t target);

// The instance whose position is nearest to (furthest from) the point, by squared distance; the first
// in list order on ties. Instance ids as targets give null.
CInstance* Command_InstanceNearest(float x, float y, int32_t target);
CInstance* Command_InstanceFurthest(float x, float y, int32_t target);
