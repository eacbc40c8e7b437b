/*
 * Keeps the global table of fixture definitions and fills in their shapes. A shape setter first
 * clears the previous shape; polygons and chains then grow point by point through AddPoint, so
 * their setter has to run before the first point. The table owns the definitions, and a pointer
 * from Create or Find is good until that id is deleted or the table is emptied.
 */
#include "engine/physics/physics_fixture.h"

#include <map>
#include <memory>

#include "engine/core/runtime_error.h"

namespace {

struct FixtureTable {
    std::map<int32_t, std::unique_ptr<PhysicsFixtureDef>> entries;
    int32_t lastId = 0;
};

FixtureTable& Table() {
    // Allocated once and never destroyed, so no destructor order at program exit can invalidate
    // it.
    static auto& table = *new FixtureTable();
    return table;
}

} // namespace

// Resets the geometry only; density, friction and the other material fields survive a change of
// shape.
void PhysicsFixtureDef::ClearShape(PhysicsShapeKind kind) {
    m_kind = kind;
    m_radius = 0;
    m_halfWidth = m_halfHeight = 0;
    m_points.clear();
    m_points.shrink_to_fit();
    m_capacity = 0;
}

void PhysicsFixtureDef::SetCircleShape(float radius) {
    ClearShape(PhysicsShapeKind::Circle);
    m_radius = radius;
}

void PhysicsFixtureDef::SetBoxShape(float halfWidth, float halfHeight) {
    ClearShape(PhysicsShapeKind::Box);
    m_halfWidth = halfWidth;
    m_halfHeight = halfHeight;
}

void PhysicsFixtureDef::SetEdgeShape(float x1, float y1, float x2, float y2) {
    ClearShape(PhysicsShapeKind::Edge);
    m_points = {{x1, y1}, {x2, y2}};
    m_capacity = 2;
}

void PhysicsFixtureDef::SetPolygonShape() {
    ClearShape(PhysicsShapeKind::Polygon);
    m_capacity = kPhysicsMaxPolygonPoints;
    m_points.reserve(m_capacity);
}

void PhysicsFixtureDef::SetChainShape(bool loop) {
    ClearShape(PhysicsShapeKind::Chain);
    m_chainLoop = loop;
    m_capacity = 8;
    m_points.reserve(m_capacity);
}

bool PhysicsFixtureDef::AddPoint(float x, float y) {
    switch (m_kind) {
    case PhysicsShapeKind::None:
        Error_Runtime("physics_fixture_add_point called without shape having been set");
        return false;
    case PhysicsShapeKind::Polygon:
        if (m_points.size() >= kPhysicsMaxPolygonPoints) return false;
        m_points.emplace_back(x, y);
        // The point stays in the list even when the answer is false.
        return IsConvexClockwise();
    case PhysicsShapeKind::Chain:
        // The capacity is counted by hand because a vector may reserve more than it is asked for.
        if (m_points.size() == m_capacity) {
            m_capacity = m_capacity * 3 / 2;
            m_points.reserve(m_capacity);
        }
        m_points.emplace_back(x, y);
        return true;
    default:
        return false;
    }
}

bool PhysicsFixtureDef::IsConvexClockwise() {
    const size_t count = m_points.size();
    if (count <= 2) return true;
    for (size_t i = 0; i < count; ++i) {
        const size_t k = (i + 1) % count;
        const auto [ix, iy] = m_points[i];
        const auto [kx, ky] = m_points[k];
        for (size_t j = 0; j < count; ++j) {
            if (j == i || j == k) continue;
            const auto [jx, jy] = m_points[j];
            // The cross product of edge i-k with every other point must not be negative. With y
            // pointing down, (0,0), (1,0), (1,1) gives 1 for the first edge and passes; the
            // reverse order gives -1. The small tolerance lets points in a line through.
            if ((jy - iy) * (kx - ix) - (jx - ix) * (ky - iy) <= -0.00001f) {
                Error_Runtime("ERROR: The polygon shape for fixture %d is concave or ordered anti-clockwise", id);
                return false;
            }
        }
    }
    return true;
}

PhysicsFixtureDef* PhysicsFixture_Create() {
    FixtureTable& table = Table();
    const int32_t id = ++table.lastId;
    auto& slot = table.entries[id];
    slot = std::make_unique<PhysicsFixtureDef>(id);
    return slot.get();
}

PhysicsFixtureDef* PhysicsFixture_Find(int32_t id) {
    auto it = Table().entries.find(id);
    return it == Table().entries.end() ? nullptr : it->second.get();
}

bool PhysicsFixture_Delete(int32_t id) { return Table().entries.erase(id) != 0; }

void PhysicsFixture_FreeAll() {
    Table().entries.clear();
    Table().lastId = 0;
}
