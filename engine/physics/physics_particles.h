// The particle layer beside a physics world: single particles and particle groups (liquids, powders,
// soft lumps), simulated with gravity and damping, a pair pressure found on a spatial grid, and
// collision against the world's fixtures. Groups are ranges of particle indices with script ids
// (slots of a group table, the lowest free slot reused).
//
// Everything here is in world units and radians; the built-ins convert. Particle indices move when
// particles are destroyed (destruction marks them; the next step removes them and compacts).
//
// Main thread only.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class PhysicsWorld;
class PhysicsDebugCanvas;

struct PhysicsParticle {
    uint32_t flags = 0;
    float x = 0, y = 0, vx = 0, vy = 0;
    uint32_t colour = 0; // 0xAABBGGRR: red the low byte, alpha the top one
    int32_t category = 0;
    int32_t group = -1; // the group's id; -1 none
    bool doomed = false;
};

struct PhysicsParticleGroup {
    int32_t first = 0, count = 0; // the index range
    uint32_t groupFlags = 0;
    float x = 0, y = 0, angle = 0;     // the group's transform
    float angularVelocity = 0;
};

// The group being described between physics_particle_group_begin and _end.
struct PhysicsParticleGroupDef {
    uint32_t flags = 0, groupFlags = 0;
    float x = 0, y = 0, angle = 0, vx = 0, vy = 0, angularVelocity = 0;
    uint32_t colour = 0;
    float strength = 1;
    int32_t category = 0;
    enum class Shape { None, Circle, Polygon } shape = Shape::None;
    float radius = 0;
    std::vector<std::pair<float, float>> points; // polygon vertices (a box is four)
};

class PhysicsParticles {
public:
    explicit PhysicsParticles(PhysicsWorld* world) : m_world(world) {}

    int32_t Count() const { return static_cast<int32_t>(m_particles.size()); }
    const PhysicsParticle& At(int32_t index) const { return m_particles[static_cast<size_t>(index)]; }
    int32_t maxCount = 0; // 0: no limit
    float radius = 1, density = 1, damping = 0, gravityScale = 1;

    int32_t Create(uint32_t flags, float x, float y, float vx, float vy, uint32_t colour, int32_t category);
    void Destroy(int32_t index);
    int32_t DestroyInBox(float x, float y, float hw, float hh);
    int32_t DestroyInCircle(float x, float y, float r);
    int32_t DestroyInPolygon(const std::vector<std::pair<float, float>>& points);
    void SetFlags(int32_t index, uint32_t flags);
    void SetCategoryFlags(int32_t category, uint32_t flags);

    PhysicsParticleGroupDef groupDef;
    void SetGroupCircle(float r);
    void SetGroupBox(float hw, float hh);
    void SetGroupPolygon();
    void AddGroupPoint(float x, float y);
    // Makes a group from the definition; gives its id (-1 when the shape is unusable).
    int32_t EndGroup();
    void JoinGroups(int32_t to, int32_t from);
    void DeleteGroup(int32_t id);
    // The group of a slot; null for an invalid id or an empty slot.
    const PhysicsParticleGroup* Group(int32_t id) const;
    void SetGroupFlags(int32_t id, uint32_t flags);
    float GroupMass(int32_t id) const;
    float GroupInertia(int32_t id) const;
    void GroupCentre(int32_t id, float* x, float* y) const;
    void GroupVelocity(int32_t id, float* vx, float* vy) const;
    int32_t GroupSlotCount() const { return static_cast<int32_t>(m_groups.size()); }

    // One step of dt seconds: gravity, damping, pressure, fixtures; then the doomed particles go
    // and empty groups leave their slots.
    void Step(float dt, float gx, float gy);
    // Removes the doomed particles (the step does it first).
    void Compact();
    void DrawDebug(PhysicsDebugCanvas& canvas, float invScale) const;

private:
    int32_t FreeSlot();
    template <typename Inside>
    int32_t DestroyWhere(Inside inside);
    // Recomputes the groups' index ranges (particles of a group stay together) and empties the
    // slots of groups left without particles.
    void RefreshGroups();
    void Collide(float dt);

    PhysicsWorld* m_world;
    std::vector<PhysicsParticle> m_particles;
    // Group id -> group; an empty slot is null. Grows 0, 1, 3, 6, 10, 16, ... slots.
    std::vector<std::unique_ptr<PhysicsParticleGroup>> m_groups;
};
