// Fixture definitions: a shape and a material described once under an id and bound to any number of
// instances (PhysicsWorld::BindFixture). The table is global; ids start at 1 and are never reused.
// Lengths are in world units (the built-ins scale room units first).
//
// Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

enum class PhysicsShapeKind { None, Circle, Edge, Polygon, Chain, Box };

inline constexpr int kPhysicsMaxPolygonPoints = 8;

class PhysicsFixtureDef {
public:
    explicit PhysicsFixtureDef(int32_t id) : id(id) {}

    const int32_t id;
    float linearDamping = 0, angularDamping = 0;
    bool awake = true;
    bool kinematic = false;
    float density = 0, friction = 0.2f, restitution = 0;
    bool sensor = false;
    int16_t group = 0;

    PhysicsShapeKind Kind() const { return m_kind; }
    float Radius() const { return m_radius; }
    float HalfWidth() const { return m_halfWidth; }
    float HalfHeight() const { return m_halfHeight; }
    bool ChainLoop() const { return m_chainLoop; }
    // The point list of edges, polygons and chains.
    const std::vector<std::pair<float, float>>& Points() const { return m_points; }
    // The room a chain's point list has before it grows (8, 12, 18, 27, ...).
    size_t PointCapacity() const { return m_capacity; }

    void SetCircleShape(float radius);
    void SetBoxShape(float halfWidth, float halfHeight);
    void SetEdgeShape(float x1, float y1, float x2, float y2);
    void SetPolygonShape();
    void SetChainShape(bool loop);
    // Appends a point. No shape: the runtime error "physics_fixture_add_point called without shape
    // having been set". A polygon takes at most 8 points and answers whether it is still convex and
    // clockwise on screen (raising "ERROR: The polygon shape for fixture %d is concave or ordered
    // anti-clockwise" when not); a chain takes any number (true); a circle, edge or box takes none
    // (false: a box is made whole by its setter and has no point list).
    bool AddPoint(float x, float y);
    bool IsConvexClockwise();

private:
    void ClearShape(PhysicsShapeKind kind);

    PhysicsShapeKind m_kind = PhysicsShapeKind::None;
    float m_radius = 0;
    float m_halfWidth = 0, m_halfHeight = 0;
    bool m_chainLoop = false;
    std::vector<std::pair<float, float>> m_points;
    size_t m_capacity = 0;
};

// A new definition with the next id, entered in the table.
PhysicsFixtureDef* PhysicsFixture_Create();
PhysicsFixtureDef* PhysicsFixture_Find(int32_t id);
// False for an unknown id.
bool PhysicsFixture_Delete(int32_t id);
// Empties the table and restarts the ids (program end and tests).
void PhysicsFixture_FreeAll();
