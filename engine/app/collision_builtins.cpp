/*
 * Answers the game's questions about what lies where: shape queries against instances, placement
 * tests for the calling instance, distances, and pure point and rectangle geometry. The shape
 * built-ins pack their target and flags into a CollisionQuery and pass it to a small query object
 * that reads the coordinates and runs the world's command. Single forms return one id, while list
 * forms gather the hits in a local vector, return the count and append the ids to a script list.
 * The geometry built-ins at the end work on their arguments alone. The table that closes the code
 * ties script names to bodies and is handed out as a span.
 */
#include "engine/app/collision_builtins.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/core/argument_readers.h"
#include "engine/core/instance.h"
#include "engine/core/instance_iterator.h"
#include "engine/core/instance_selection.h"
#include "engine/core/rvalue.h"
#include "engine/library/ds_list.h"
#include "engine/library/ds_tables.h"
#include "engine/world/collision_queries.h"
#include "engine/world/instance_collision.h"
#include "engine/world/instance_commands.h"
#include "engine/world/instance_state.h"

namespace {

// The id a query reports when it finds nothing; place_meeting also tests its target against -4.
constexpr double kNoOne = -4;
// The starting distance of distance_to_object, and so its answer when no instance could be
// measured.
constexpr float kFar = 1000000.0f;

float F(const RValue* args, int k) { return Arg_GetFloat(args, k); }
int32_t I(const RValue* args, int k) { return Arg_GetInt32(args, k); }
bool B(const RValue* args, int k) { return Arg_GetBool(args, k); }

void SetReal(RValue& result, double value) { RValue_SetReal(&result, value); }
void SetInstance(RValue& result, const CInstance* instance) { SetReal(result, instance ? instance->id : kNoOne); }

// Appends the ids of the found instances to the list as reals, in found order or by ascending squared
// distance of their positions from (x, y).
void AppendIdsByDistance(const std::vector<CInstance*>& found, CDS_List* list, float x, float y, bool ordered) {
    // Distance comes first in each pair and the id second. The squared distance is enough for
    // sorting, because a square root would not change the order: offsets (3, 4) and (6, 0) give 25
    // and 36.
    std::vector<std::pair<float, int32_t>> ids;
    ids.reserve(found.size());
    for (const CInstance* instance : found) {
        const float dx = instance->x - x, dy = instance->y - y;
        ids.emplace_back(dx * dx + dy * dy, instance->id);
    }
    // The stable sort keeps instances at equal distances in the order they were found.
    if (ordered)
        std::stable_sort(ids.begin(), ids.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [distance, id] : ids) {
        const RValue value = RValue_MakeReal(id);
        list->Add(&value);
    }
}

// The single form of a shape query: the first instance found, or noone.
template <class Query>
void Single(RValue& result, PLObjectBase* self, const RValue* args, int target, Query query) {
    // The argument index target marks three arguments in a row: object, precise, notMe. For
    // collision_point it is 2, so they are arguments 2, 3 and 4.
    CollisionQuery q;
    q.self = self;
    q.target = I(args, target);
    q.precise = B(args, target + 1);
    q.notMe = B(args, target + 2);
    SetInstance(result, query(q));
}

// The list form: the destination list must exist; the count found, their ids appended.
template <class Query>
void ListForm(RValue& result, PLObjectBase* self, const RValue* args, int target, float refX, float refY, Query query) {
    // The list and the ordered flag follow the three query arguments, at target + 3 and target +
    // 4. The list is looked up first: without one the query does not run and the result is left as
    // it came in.
    CDS_List* list = DsList_Get(I(args, target + 3));
    if (!list) return;
    std::vector<CInstance*> found;
    CollisionQuery q;
    q.self = self;
    q.target = I(args, target);
    q.precise = B(args, target + 1);
    q.notMe = B(args, target + 2);
    // The query reports its hits through this vector; its return value is ignored here.
    q.found = &found;
    query(q);
    // The count covers this call's hits only, not what the list already held.
    SetReal(result, static_cast<double>(found.size()));
    AppendIdsByDistance(found, list, refX, refY, B(args, target + 4));
}

// The query object keeps just the argument pointer and reads the coordinates when it is called.
// That is sound because Single and ListForm call it before the built-in returns, while the
// arguments still exist.
auto PointQuery(const RValue* args) {
    return [args](const CollisionQuery& q) { return Command_CollisionPoint(q, F(args, 0), F(args, 1)); };
}
auto RectangleQuery(const RValue* args) {
    return [args](const CollisionQuery& q) {
        return Command_CollisionRectangle(q, F(args, 0), F(args, 1), F(args, 2), F(args, 3));
    };
}
// A circle is passed on as the ellipse that fills its bounding box: centre (100, 50) with radius
// 10 becomes the corners (90, 40) and (110, 60).
auto CircleQuery(const RValue* args) {
    return [args](const CollisionQuery& q) {
        const float x = F(args, 0), y = F(args, 1), r = F(args, 2);
        return Command_CollisionEllipse(q, x - r, y - r, x + r, y + r);
    };
}
auto EllipseQuery(const RValue* args) {
    return [args](const CollisionQuery& q) {
        return Command_CollisionEllipse(q, F(args, 0), F(args, 1), F(args, 2), F(args, 3));
    };
}
auto LineQuery(const RValue* args) {
    return [args](const CollisionQuery& q) {
        return Command_CollisionLine(q, F(args, 0), F(args, 1), F(args, 2), F(args, 3));
    };
}

void F_CollisionPoint(RValue& r, PLObjectBase* self, PLObjectBase*, int, RValue* a) { Single(r, self, a, 2, PointQuery(a)); }
void F_CollisionPointList(RValue& r, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    ListForm(r, self, a, 2, F(a, 0), F(a, 1), PointQuery(a));
}
void F_CollisionRectangle(RValue& r, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    Single(r, self, a, 4, RectangleQuery(a));
}
void F_CollisionRectangleList(RValue& r, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    // Ordered hits are measured from the rectangle's centre: corners (10, 20) and (30, 60) give
    // (20, 40).
    ListForm(r, self, a, 4, (F(a, 0) + F(a, 2)) * 0.5f, (F(a, 1) + F(a, 3)) * 0.5f, RectangleQuery(a));
}
void F_CollisionCircle(RValue& r, PLObjectBase* self, PLObjectBase*, int, RValue* a) { Single(r, self, a, 3, CircleQuery(a)); }
void F_CollisionCircleList(RValue& r, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    ListForm(r, self, a, 3, F(a, 0), F(a, 1), CircleQuery(a));
}
void F_CollisionEllipse(RValue& r, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    Single(r, self, a, 4, EllipseQuery(a));
}
void F_CollisionEllipseList(RValue& r, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    ListForm(r, self, a, 4, (F(a, 0) + F(a, 2)) * 0.5f, (F(a, 1) + F(a, 3)) * 0.5f, EllipseQuery(a));
}
void F_CollisionLine(RValue& r, PLObjectBase* self, PLObjectBase*, int, RValue* a) { Single(r, self, a, 4, LineQuery(a)); }
void F_CollisionLineList(RValue& r, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    // Ordered hits are measured from the line's first end point, not from its middle.
    ListForm(r, self, a, 4, F(a, 0), F(a, 1), LineQuery(a));
}

// instance_place_list and instance_position_list: (x, y, obj, list, ordered). The game family
// registers instance_position_list with 4 arguments: without a fifth the ids keep the found order.
template <class Query>
void PlaceList(RValue& result, int argc, const RValue* args, Query query) {
    // As in ListForm, a missing list ends the call before the query, with the result untouched.
    CDS_List* list = DsList_Get(I(args, 3));
    if (!list) return;
    std::vector<CInstance*> found;
    query(&found);
    SetReal(result, static_cast<double>(found.size()));
    // The argument count is tested first, so a four-argument call does not read a fifth argument.
    AppendIdsByDistance(found, list, F(args, 0), F(args, 1), argc > 4 && B(args, 4));
}

void F_InstancePlace(RValue& r, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    SetInstance(r, Command_InstancePlace(self, F(a, 0), F(a, 1), I(a, 2), nullptr));
}
void F_InstancePlaceList(RValue& r, PLObjectBase* self, PLObjectBase*, int argc, RValue* a) {
    PlaceList(r, argc, a, [&](std::vector<CInstance*>* found) { Command_InstancePlace(self, F(a, 0), F(a, 1), I(a, 2), found); });
}
void F_InstancePosition(RValue& r, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    SetInstance(r, Command_InstancePosition(F(a, 0), F(a, 1), I(a, 2), nullptr));
}
void F_InstancePositionList(RValue& r, PLObjectBase*, PLObjectBase*, int argc, RValue* a) {
    PlaceList(r, argc, a, [&](std::vector<CInstance*>* found) { Command_InstancePosition(F(a, 0), F(a, 1), I(a, 2), found); });
}

void F_PlaceFree(RValue& r, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    SetReal(r, Command_PlaceFree(self, F(a, 0), F(a, 1)) ? 1 : 0);
}
void F_PlaceEmpty(RValue& r, PLObjectBase* self, PLObjectBase*, int argc, RValue* a) {
    // The target is read only when exactly three arguments came in; otherwise -3 is passed.
    SetReal(r, Command_PlaceEmpty(self, F(a, 0), F(a, 1), argc == 3 ? I(a, 2) : -3) ? 1 : 0);
}

// -1 names self and -2 other, when they exist.
int32_t SelfOrOther(int32_t target, PLObjectBase* self, PLObjectBase* other) {
    // When the instance is missing, the number goes through unchanged.
    if (target == -1 && self) return Instance_GetId(self);
    if (target == -2 && other) return Instance_GetId(other);
    return target;
}

void F_PlaceMeeting(RValue& r, PLObjectBase* self, PLObjectBase* other, int, RValue* a) {
    const int32_t target = SelfOrOther(I(a, 2), self, other);
    // The test for -4 comes after the mapping and short-circuits, so the command is not run for
    // that target.
    SetReal(r, target != -4 && Command_PlaceMeeting(self, target, F(a, 0), F(a, 1)) ? 1 : 0);
}

// True when the instance's position lies within 0.001 of a multiple of the snap on both axes. The
// result starts at 0, so the early returns report false.
void F_PlaceSnapped(RValue& r, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    SetReal(r, 0);
    const auto* instance = dynamic_cast<const CInstance*>(self);
    if (!instance) return;
    const double snaps[2] = {Arg_GetReal(a, 0), Arg_GetReal(a, 1)};
    const double at[2] = {instance->x, instance->y};
    for (int k = 0; k < 2; ++k) {
        // A snap that is zero, negative or not a number leaves its axis unchecked.
        if (!(snaps[k] > 0)) continue;
        // Rounds to the nearest multiple: with snap 16, position 48.0005 gives 3 and is off by
        // 0.0005, which passes, while 40 is off by 8 and fails.
        const double whole = std::nearbyint(at[k] / snaps[k]);
        if (!(std::fabs(at[k] - whole * snaps[k]) < 0.001)) return;
    }
    SetReal(r, 1);
}

void F_PositionEmpty(RValue& r, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    SetReal(r, Command_PositionMeeting(F(a, 0), F(a, 1), -3) ? 0 : 1);
}
void F_PositionMeeting(RValue& r, PLObjectBase* self, PLObjectBase* other, int, RValue* a) {
    // This result is set as a boolean, where the neighbouring tests return the real 1 or 0.
    RValue_SetBool(&r, Collision_PositionMeeting(F(a, 0), F(a, 1), SelfOrOther(I(a, 2), self, other)));
}
void F_PositionDestroy(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* a) { Command_PositionDestroy(F(a, 0), F(a, 1)); }
void F_PositionChange(RValue&, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    Command_PositionChange(F(a, 0), F(a, 1), I(a, 2), B(a, 3));
}

// Distance from the point to the nearest part of the caller's bounding box, 0 inside it. Without a
// calling instance the result is left untouched.
void F_DistanceToPoint(RValue& r, PLObjectBase* self, PLObjectBase*, int, RValue* a) {
    auto* instance = dynamic_cast<CInstance*>(self);
    if (!instance) return;
    const InstanceBounds& box = Instance_GetFreshBox(instance);
    const double x = Arg_GetReal(a, 0), y = Arg_GetReal(a, 1);
    // Each axis contributes only the part beyond the box: 5 past the right edge and 12 below the
    // bottom give 13.
    const double dx = x > box.right ? x - box.right : x < box.left ? x - box.left : 0;
    const double dy = y > box.bottom ? y - box.bottom : y < box.top ? y - box.top : 0;
    SetReal(r, std::sqrt(dx * dx + dy * dy));
}

// The gap between two boxes (0 when they touch or overlap).
float BoxDistance(const InstanceBounds& q, const InstanceBounds& self) {
    // Widening to 64 bits before subtracting keeps edges that lie far apart from overflowing. A
    // gap on the low side comes out negative, which squaring removes.
    int64_t dx = q.left > self.right ? int64_t{q.left} - self.right : 0;
    if (q.right < self.left) dx = int64_t{q.right} - self.left;
    int64_t dy = q.top > self.bottom ? int64_t{q.top} - self.bottom : 0;
    if (q.bottom < self.top) dy = int64_t{q.bottom} - self.top;
    // The sum is narrowed to float before the root, so large distances carry float precision only.
    return static_cast<float>(std::sqrt(static_cast<double>(static_cast<float>(dx * dx + dy * dy))));
}

// The smallest box gap between the caller and the matching instances. The answer is capped at
// kFar, which is also what comes back when nothing matches.
void F_DistanceToObject(RValue& r, PLObjectBase* self, PLObjectBase* other, int, RValue* a) {
    float best = kFar;
    auto* me = dynamic_cast<CInstance*>(self);
    InstanceIterator it;
    for (it.Begin(I(a, 0), self, other); PLObjectBase* item = it.Current(); it.Advance()) {
        auto* q = dynamic_cast<CInstance*>(item);
        if (!q || (q->flags & (kInstanceFlagDeleted | kInstanceFlagDeactivated))) continue;
        // The caller itself counts as kFar; otherwise its gap of 0 to its own box would win
        // whenever it matches the target. Without a calling instance there is no box to measure
        // from, so kFar applies as well.
        const float d = !me || q == me ? kFar : BoxDistance(Instance_GetFreshBox(q), Instance_GetFreshBox(me));
        if (d <= best) best = d;
    }
    SetReal(r, best);
}

// ---- Geometry ----------------------------------------------------------------------------------------

struct Point {
    float x, y;
};

// Writes the point as v1 + u * (v2 - v1) + v * (v3 - v1) and checks the weights. For (0, 0), (4,
// 0), (0, 4) the point (1, 1) gives u = v = 0.25 and is inside. The edges through v1 count as
// inside, but the edge from v2 to v3 does not: (2, 2) gives u + v = 1.
bool PointInTriangle(Point p, Point v1, Point v2, Point v3) {
    const float ax = v2.x - v1.x, ay = v2.y - v1.y, bx = v3.x - v1.x, by = v3.y - v1.y;
    const float wx = p.x - v1.x, wy = p.y - v1.y;
    const float aa = ax * ax + ay * ay, ab = ax * bx + ay * by, bb = bx * bx + by * by;
    const float wa = wx * ax + wy * ay, wb = wx * bx + wy * by;
    // When the divisor is exactly 0, as for a triangle without area, the weights become infinite
    // or NaN and the test below fails.
    const float inv = 1 / (aa * bb - ab * ab);
    const float v = (aa * wb - wa * ab) * inv, u = (bb * wa - wb * ab) * inv;
    return v >= 0 && u >= 0 && u + v < 1;
}

// Points on the edges count. The corners are not sorted here, so the first must hold the smaller
// coordinates; swapped corners match no point.
void F_PointInRectangle(RValue& r, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    const float px = F(a, 0), py = F(a, 1);
    SetReal(r, F(a, 2) <= px && px <= F(a, 4) && F(a, 3) <= py && py <= F(a, 5) ? 1 : 0);
}

// A point exactly on the circle counts: offsets 3 and 4 with radius 5 give 1.
void F_PointInCircle(RValue& r, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    const float dx = F(a, 0) - F(a, 2), dy = F(a, 1) - F(a, 3);
    SetReal(r, std::sqrt(dx * dx + dy * dy) <= F(a, 4) ? 1 : 0);
}

void F_PointInTriangle(RValue& r, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    SetReal(r, PointInTriangle({F(a, 0), F(a, 1)}, {F(a, 2), F(a, 3)}, {F(a, 4), F(a, 5)}, {F(a, 6), F(a, 7)}) ? 1 : 0);
}

struct Rect {
    float x1, y1, x2, y2;
    // Puts the smaller coordinate first on each axis, so (10, 0, 2, 5) becomes (2, 0, 10, 5).
    Rect Normalised() const { return {std::min(x1, x2), std::min(y1, y2), std::max(x1, x2), std::max(y1, y2)}; }
    // Edges are inclusive. It relies on x1 <= x2 and y1 <= y2, since a reversed axis holds
    // nothing.
    bool Holds(float x, float y) const { return x1 <= x && x <= x2 && y1 <= y && y <= y2; }
    // Corners in the order (x1, y1), (x2, y1), (x2, y2), (x1, y2).
    Point Corner(int k) const { return {k == 1 || k == 2 ? x2 : x1, k >= 2 ? y2 : y1}; }
};

Rect RectArgs(const RValue* a, int k) { return {F(a, k), F(a, k + 1), F(a, k + 2), F(a, k + 3)}; }

// Returns 1 when the first rectangle lies wholly in the second, 2 when they only meet and 0 when
// they are apart. Both are sorted first, so the caller may give the corners in either order.
void F_RectangleInRectangle(RValue& r, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    const Rect s = RectArgs(a, 0).Normalised(), d = RectArgs(a, 4).Normalised();
    int inside = 0;
    for (int k = 0; k < 4; ++k) inside += d.Holds(s.Corner(k).x, s.Corner(k).y);
    if (inside == 4) return SetReal(r, 1);
    // Counting corners is not enough for a partial overlap: (0, 0, 10, 10) around (2, 2, 4, 4) has
    // no corner inside, yet they meet. Shared edges count as meeting.
    const bool meet = s.x1 <= d.x2 && d.x1 <= s.x2 && s.y1 <= d.y2 && d.y1 <= s.y2;
    SetReal(r, meet ? 2 : 0);
}

void F_RectangleInCircle(RValue& r, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    const Rect s = RectArgs(a, 0);
    const float cx = F(a, 4), cy = F(a, 5), radius = F(a, 6);
    // Clamping the centre to the rectangle gives the rectangle's nearest point. For (0, 0, 10, 10)
    // and centre (13, 14) that is (10, 10), at squared distance 25, so radius 5 still touches. The
    // clamp relies on sorted corners, which this built-in leaves to the caller.
    const float nx = std::min(s.x2, std::max(s.x1, cx)), ny = std::min(s.y2, std::max(s.y1, cy));
    if ((nx - cx) * (nx - cx) + (ny - cy) * (ny - cy) > radius * radius) return SetReal(r, 0);
    // A circle is convex, so the whole rectangle is inside once its four corners are.
    bool all = true;
    for (int k = 0; k < 4; ++k) {
        const Point c = s.Corner(k);
        all = all && (c.x - cx) * (c.x - cx) + (c.y - cy) * (c.y - cy) <= radius * radius;
    }
    SetReal(r, all ? 1 : 2);
}

// Returns 1 for inside, 2 for overlap and 0 for apart. A corner on the edge from v2 to v3 is not
// counted as inside, so a rectangle touching that edge from within gives 2.
void F_RectangleInTriangle(RValue& r, PLObjectBase*, PLObjectBase*, int, RValue* a) {
    const Rect s = RectArgs(a, 0);
    const Point v[3] = {{F(a, 4), F(a, 5)}, {F(a, 6), F(a, 7)}, {F(a, 8), F(a, 9)}};
    int inside = 0;
    for (int k = 0; k < 4; ++k) inside += PointInTriangle(s.Corner(k), v[0], v[1], v[2]);
    if (inside == 4) return SetReal(r, 1);
    if (inside > 0) return SetReal(r, 2);
    // With no corner inside, the triangle may still cross the rectangle or lie within it. Two
    // convex shapes are apart exactly when their projections separate on the normal of some side,
    // so the rectangle's two directions and the triangle's three are tried.
    Point axes[5] = {{0, 1}, {1, 0}};
    for (int k = 0; k < 3; ++k) {
        const Point& from = v[k];
        const Point& to = v[(k + 1) % 3];
        // Turns the edge by a right angle: (4, 0) becomes (0, 4). Its length does not matter,
        // because both shapes are projected onto the same axis.
        axes[2 + k] = {-(to.y - from.y), to.x - from.x};
    }
    for (const Point& axis : axes) {
        float rectLow = 0, rectHigh = 0, triLow = 0, triHigh = 0;
        for (int k = 0; k < 4; ++k) {
            const float p = s.Corner(k).x * axis.x + s.Corner(k).y * axis.y;
            rectLow = k == 0 ? p : std::min(rectLow, p);
            rectHigh = k == 0 ? p : std::max(rectHigh, p);
        }
        for (int k = 0; k < 3; ++k) {
            const float p = v[k].x * axis.x + v[k].y * axis.y;
            triLow = k == 0 ? p : std::min(triLow, p);
            triHigh = k == 0 ? p : std::max(triHigh, p);
        }
        // Ranges that merely touch count as separate, so touching shapes give 0 here, unlike in
        // the rectangle and circle tests above.
        if (rectHigh <= triLow || rectLow >= triHigh) return SetReal(r, 0);
    }
    SetReal(r, 2);
}

// Each row ties a script name to the body that reads that built-in's argument order, so the two
// must change together. A new body needs a row here to be handed out.
constexpr BuiltinBody kBodies[] = {
    {"collision_point", F_CollisionPoint},
    {"collision_point_list", F_CollisionPointList},
    {"collision_rectangle", F_CollisionRectangle},
    {"collision_rectangle_list", F_CollisionRectangleList},
    {"collision_circle", F_CollisionCircle},
    {"collision_circle_list", F_CollisionCircleList},
    {"collision_ellipse", F_CollisionEllipse},
    {"collision_ellipse_list", F_CollisionEllipseList},
    {"collision_line", F_CollisionLine},
    {"collision_line_list", F_CollisionLineList},
    {"instance_place", F_InstancePlace},
    {"instance_place_list", F_InstancePlaceList},
    {"instance_position", F_InstancePosition},
    {"instance_position_list", F_InstancePositionList},
    {"place_free", F_PlaceFree},
    {"place_empty", F_PlaceEmpty},
    {"place_meeting", F_PlaceMeeting},
    {"place_snapped", F_PlaceSnapped},
    {"position_empty", F_PositionEmpty},
    {"position_meeting", F_PositionMeeting},
    {"position_destroy", F_PositionDestroy},
    {"position_change", F_PositionChange},
    {"distance_to_point", F_DistanceToPoint},
    {"distance_to_object", F_DistanceToObject},
    {"point_in_rectangle", F_PointInRectangle},
    {"point_in_circle", F_PointInCircle},
    {"point_in_triangle", F_PointInTriangle},
    {"rectangle_in_rectangle", F_RectangleInRectangle},
    {"rectangle_in_circle", F_RectangleInCircle},
    {"rectangle_in_triangle", F_RectangleInTriangle},
};

} // namespace

// The span points at the constant table, which lives for the whole run, so callers may keep it.
std::span<const BuiltinBody> CollisionBuiltins_Bodies() { return kBodies; }
