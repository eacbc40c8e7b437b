/*
 * Turns fixture definitions into Box2D shapes, testing the input first so that bad geometry is
 * reported through Physics_Check instead of reaching the library's own asserts. Box2D_MakeShape
 * picks the shape by kind, shifts it by the given offset, checks it and only then fills the
 * matching member of the output. Boxes and polygons also pass through Box2D_PolygonUsable, which
 * works out the hull in advance. Box2D_Unlocked is a separate test for calls that must not run
 * while the world is stepping.
 */
#include "engine/physics/box2d_adapter.h"

#include "engine/physics/physics_checks.h"

bool Box2D_Unlocked(const b2World* world) { return Physics_Check(!world->IsLocked(), "IsLocked() == false"); }

bool Box2D_PolygonUsable(const std::vector<b2Vec2>& points) {
    if (points.size() > static_cast<size_t>(b2_maxPolygonVertices)) return false;
    // The library welds points closer than half its slop, then wraps the rest in a hull.
    std::vector<b2Vec2> ps;
    // Squared, because it is compared with squared distances.
    const float weld = (0.5f * b2_linearSlop) * (0.5f * b2_linearSlop);
    for (const b2Vec2& v : points) {
        if (!Physics_Usable(v.x, v.y)) return false;
        bool unique = true;
        for (const b2Vec2& p : ps) unique = unique && b2DistanceSquared(v, p) >= weld;
        if (unique) ps.push_back(v);
    }
    const int n = static_cast<int>(ps.size());
    // Counted after welding, so a triangle with two nearly equal corners fails here.
    if (n < 3) return false;
    int i0 = 0;
    for (int i = 1; i < n; ++i) {
        // The rightmost point, the lowest one on a tie, is certain to be a hull corner, so the
        // wrap can start and end there.
        if (ps[i].x > ps[i0].x || (ps[i].x == ps[i0].x && ps[i].y < ps[i0].y)) i0 = i;
    }
    std::vector<int> hull;
    for (int ih = i0;;) {
        if (static_cast<int>(hull.size()) >= n) return false; // no closed hull: degenerate input
        hull.push_back(ih);
        int ie = 0;
        for (int j = 1; j < n; ++j) {
            if (ie == ih) {
                ie = j;
                continue;
            }
            const b2Vec2 r = ps[ie] - ps[ih];
            const b2Vec2 v = ps[j] - ps[ih];
            const float c = b2Cross(r, v);
            // A negative cross product puts j to the right of the line towards ie, so j replaces
            // it and the hull runs counter-clockwise. For (0,0), (2,0), (2,2), (0,2) it starts at
            // index 1 and visits 1, 2, 3, 0.
            if (c < 0.0f) ie = j;
            // Of points on one line the farthest wins, which leaves the ones between out of the
            // hull.
            if (c == 0.0f && v.LengthSquared() > r.LengthSquared()) ie = j;
        }
        ih = ie;
        if (ie == i0) break;
    }
    const int m = static_cast<int>(hull.size());
    // Points all on one line end here: (0,0), (1,0), (2,0) give a hull of two.
    if (m < 3) return false;
    double area = 0;
    const b2Vec2 s = ps[hull[0]];
    for (int i = 0; i < m; ++i) {
        const b2Vec2 e1 = ps[hull[i]] - s;
        const b2Vec2 e2 = ps[hull[(i + 1) % m]] - s;
        // Sums a fan of triangles from the first hull point; the counter-clockwise order makes the
        // sum positive. A 2 by 2 square gives 2 + 2 = 4.
        area += 0.5 * (static_cast<double>(e1.x) * e2.y - static_cast<double>(e1.y) * e2.x);
        if ((ps[hull[(i + 1) % m]] - ps[hull[i]]).LengthSquared() <= b2_epsilon * b2_epsilon) return false;
    }
    // Kept well above the library's own limit so that its single-precision sum agrees.
    return area > 16.0 * b2_epsilon;
}

// On success out->shape points at a member of *out itself, so it is valid only while that object
// stays in place. On failure it is null.
bool Box2D_MakeShape(const PhysicsFixtureDef& def, float vx, float vy, Box2D_Shape* out) {
    out->shape = nullptr;
    constexpr float kPolygonRadius = 0.01f;
    switch (def.Kind()) {
    case PhysicsShapeKind::Circle: {
        const float r = def.Radius();
        if (!Physics_Check(Physics_Usable(r, vx, vy) && r >= 0, "m_radius >= 0.0f")) return false;
        out->circle.m_radius = r;
        out->circle.m_p.Set(vx, vy);
        out->shape = &out->circle;
        return true;
    }
    case PhysicsShapeKind::Edge: {
        const auto& p = def.Points();
        // The size is tested first, so the two points are read only when both exist.
        if (!Physics_Check(p.size() == 2 && Physics_Usable(p[0].first + vx, p[0].second + vy, p[1].first + vx,
                                                           p[1].second + vy),
                           "b2IsValid(v1) && b2IsValid(v2)"))
            return false;
        out->edge.SetTwoSided(b2Vec2(p[0].first + vx, p[0].second + vy), b2Vec2(p[1].first + vx, p[1].second + vy));
        out->edge.m_radius = kPolygonRadius;
        out->shape = &out->edge;
        return true;
    }
    case PhysicsShapeKind::Box:
    case PhysicsShapeKind::Polygon: {
        std::vector<b2Vec2> vertices;
        if (def.Kind() == PhysicsShapeKind::Box) {
            const float hx = def.HalfWidth(), hy = def.HalfHeight();
            vertices = {{-hx, -hy}, {hx, -hy}, {hx, hy}, {-hx, hy}};
            if (!Physics_Check(hx > 0 && hy > 0, "area > b2_epsilon")) return false;
        } else {
            for (const auto& [x, y] : def.Points()) vertices.emplace_back(x, y);
        }
        // Shifted before the test, so the check sees the same coordinates the library gets.
        for (b2Vec2& v : vertices) v += b2Vec2(vx, vy);
        if (!Physics_Check(Box2D_PolygonUsable(vertices), "count >= 3")) return false;
        out->polygon.Set(vertices.data(), static_cast<int32>(vertices.size()));
        out->polygon.m_radius = kPolygonRadius;
        out->shape = &out->polygon;
        return true;
    }
    case PhysicsShapeKind::Chain: {
        const auto& p = def.Points();
        std::vector<b2Vec2> vertices;
        for (const auto& [x, y] : p) vertices.emplace_back(x + vx, y + vy);
        const size_t least = def.ChainLoop() ? 3 : 2;
        bool usable = vertices.size() >= least;
        for (size_t i = 0; usable && i < vertices.size(); ++i) {
            usable = Physics_Usable(vertices[i].x, vertices[i].y);
            const bool closing = i + 1 == vertices.size();
            // The last point is compared with the first only in a loop; an open chain has no
            // closing segment.
            if (usable && (!closing || def.ChainLoop())) {
                const b2Vec2& next = vertices[closing ? 0 : i + 1];
                usable = b2DistanceSquared(vertices[i], next) > b2_linearSlop * b2_linearSlop;
            }
        }
        if (!Physics_Check(usable, "b2DistanceSquared(v1, v2) > b2_linearSlop * b2_linearSlop")) return false;
        // A chain shape accepts vertices only while empty, so those from an earlier use of the
        // same output are freed first.
        out->chain.Clear();
        if (def.ChainLoop()) {
            out->chain.CreateLoop(vertices.data(), static_cast<int32>(vertices.size()));
        } else {
            // The neighbours beyond the ends continue the end segments straight on: a chain from
            // (1,0) to (2,0) gets (0,0) and (3,0). This needs two vertices, which the check above
            // ensures.
            const b2Vec2 prev = 2.0f * vertices.front() - vertices[1];
            const b2Vec2 next = 2.0f * vertices.back() - vertices[vertices.size() - 2];
            out->chain.CreateChain(vertices.data(), static_cast<int32>(vertices.size()), prev, next);
        }
        out->chain.m_radius = kPolygonRadius;
        out->shape = &out->chain;
        return true;
    }
    case PhysicsShapeKind::None: break;
    }
    return false;
}
