/*
 * Simulates round particles in a physics world: creation singly or by filling a group shape,
 * removal, and a step that moves them against the world's fixtures. Step runs in a fixed order:
 * drop the doomed particles, add gravity, let near pairs push on each other, then move each
 * particle in Collide. Destroy calls merely mark particles, so they do not shift indexes. A
 * group's particles lie side by side in the one particle array, where the group finds them by
 * first and count; Compact, JoinGroups and RefreshGroups work to keep this true.
 */
#include "engine/physics/physics_particles.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "engine/core/number_conversion.h"
#include "engine/physics/box2d_adapter.h"
#include "engine/physics/physics_checks.h"
#include "engine/physics/physics_debug_canvas.h"
#include "engine/physics/physics_world.h"

namespace {

constexpr float kPressureStrength = 0.05f;

// The fixture a particle's move from p1 to p2 meets first.
struct FirstHit : b2QueryCallback {
    b2Vec2 p1, p2;
    float fraction = 1.0f;
    b2Vec2 normal{0, 0};
    bool hit = false;
    // The query gives fixtures in no order of distance, so the nearest hit is kept and returning
    // true asks for the next one. The test is strict and starts from 1, so a hit exactly at the
    // end of the move does not count.
    bool ReportFixture(b2Fixture* fixture) override {
        if (fixture->IsSensor()) return true;
        b2RayCastInput input{p1, p2, fraction};
        for (int32 child = 0; child < fixture->GetShape()->GetChildCount(); ++child) {
            b2RayCastOutput out;
            if (fixture->RayCast(&out, input, child) && out.fraction < fraction) {
                fraction = out.fraction;
                normal = out.normal;
                hit = true;
                input.maxFraction = fraction;
            }
        }
        return true;
    }
};

// Going through uint32_t keeps a negative cy from filling the upper half with ones: cell (2, -1)
// gives 0x00000002FFFFFFFF.
uint64_t CellKey(int32_t cx, int32_t cy) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(cx)) << 32) | static_cast<uint32_t>(cy);
}

} // namespace

// Returns the particle's place in the array, which shifts when Compact removes an earlier one, or
// -1 for unusable numbers or a full system. A maxCount of 0 sets no limit.
int32_t PhysicsParticles::Create(uint32_t flags, float x, float y, float vx, float vy, uint32_t colour, int32_t category) {
    if (!Physics_Check(Physics_Usable(x, y, vx, vy), "b2IsValid(position)")) return -1;
    if (maxCount > 0 && Count() >= maxCount) return -1;
    PhysicsParticle p;
    p.flags = flags;
    p.x = x;
    p.y = y;
    p.vx = vx;
    p.vy = vy;
    p.colour = colour;
    p.category = category;
    m_particles.push_back(p);
    return Count() - 1;
}

void PhysicsParticles::Destroy(int32_t index) {
    if (index >= 0 && index < Count()) m_particles[static_cast<size_t>(index)].doomed = true;
}

// Counts only particles not yet doomed, so two overlapping calls before a step do not count one
// twice.
template <typename Inside>
int32_t PhysicsParticles::DestroyWhere(Inside inside) {
    int32_t count = 0;
    for (PhysicsParticle& p : m_particles) {
        if (!p.doomed && inside(p.x, p.y)) {
            p.doomed = true;
            ++count;
        }
    }
    return count;
}

int32_t PhysicsParticles::DestroyInBox(float x, float y, float hw, float hh) {
    hw = std::fabs(hw);
    hh = std::fabs(hh);
    return DestroyWhere([&](float px, float py) { return std::fabs(px - x) <= hw && std::fabs(py - y) <= hh; });
}

int32_t PhysicsParticles::DestroyInCircle(float x, float y, float r) {
    return DestroyWhere([&](float px, float py) { return (px - x) * (px - x) + (py - y) * (py - y) <= r * r; });
}

int32_t PhysicsParticles::DestroyInPolygon(const std::vector<std::pair<float, float>>& points) {
    std::vector<b2Vec2> vertices;
    // Box2D polygons hold at most 8 vertices; further points are ignored. The check comes before
    // Set, which asserts on a degenerate shape.
    for (size_t i = 0; i < points.size() && i < 8; ++i) vertices.emplace_back(points[i].first, points[i].second);
    if (!Physics_Check(Box2D_PolygonUsable(vertices), "count >= 3")) return 0;
    b2PolygonShape polygon;
    polygon.Set(vertices.data(), static_cast<int32>(vertices.size()));
    const b2Transform identity(b2Vec2(0, 0), b2Rot(0));
    return DestroyWhere([&](float px, float py) { return polygon.TestPoint(identity, b2Vec2(px, py)); });
}

void PhysicsParticles::SetFlags(int32_t index, uint32_t flags) {
    if (index >= 0 && index < Count()) m_particles[static_cast<size_t>(index)].flags = flags;
}

void PhysicsParticles::SetCategoryFlags(int32_t category, uint32_t flags) {
    for (PhysicsParticle& p : m_particles) {
        if (category == 0 || p.category == category) p.flags = flags;
    }
}

// ---- Groups ----------------------------------------------------------------------------------------

void PhysicsParticles::SetGroupCircle(float r) {
    groupDef.shape = PhysicsParticleGroupDef::Shape::Circle;
    groupDef.radius = std::fabs(r);
    groupDef.points.clear();
}

void PhysicsParticles::SetGroupBox(float hw, float hh) {
    groupDef.shape = PhysicsParticleGroupDef::Shape::Polygon;
    groupDef.points = {{-hw, -hh}, {hw, -hh}, {hw, hh}, {-hw, hh}};
}

void PhysicsParticles::SetGroupPolygon() {
    groupDef.shape = PhysicsParticleGroupDef::Shape::Polygon;
    groupDef.points.clear();
}

void PhysicsParticles::AddGroupPoint(float x, float y) {
    // A point is taken while at most 7 are stored, which makes 8 the limit.
    if (groupDef.shape == PhysicsParticleGroupDef::Shape::Polygon && groupDef.points.size() <= 7)
        groupDef.points.emplace_back(x, y);
}

// Takes the first empty slot, so ids of removed groups are used again. A full table grows from 0
// to 1, 1 to 3, 3 to 6 slots, and the first new one is returned.
int32_t PhysicsParticles::FreeSlot() {
    for (size_t i = 0; i < m_groups.size(); ++i) {
        if (!m_groups[i]) return static_cast<int32_t>(i);
    }
    const size_t n = m_groups.size();
    m_groups.resize(3 * (n + 1) / 2);
    return static_cast<int32_t>(n);
}

// Tries points of a square lattice against the shape and makes a particle at those inside. The
// refusals come before FreeSlot, so a failed call leaves the table as it was.
int32_t PhysicsParticles::EndGroup() {
    const PhysicsParticleGroupDef& d = groupDef;
    if (!Physics_Check(Physics_Usable(d.x, d.y, d.angle, d.vx, d.vy, d.angularVelocity), "b2IsValid(position)"))
        return -1;
    // The shape in the group's frame, and the box around it.
    b2PolygonShape polygon;
    // Farthest distance of the shape from the group's origin; the lattice covers the square from
    // -reach to reach.
    float reach = 0;
    if (d.shape == PhysicsParticleGroupDef::Shape::Polygon) {
        std::vector<b2Vec2> vertices;
        for (const auto& [x, y] : d.points) vertices.emplace_back(x, y);
        if (!Physics_Check(Box2D_PolygonUsable(vertices), "count >= 3")) return -1;
        polygon.Set(vertices.data(), static_cast<int32>(vertices.size()));
        for (const b2Vec2& v : vertices) reach = std::max(reach, v.Length());
    } else if (d.shape == PhysicsParticleGroupDef::Shape::Circle) {
        if (!Physics_Check(Physics_Usable(d.radius), "b2IsValid(radius)")) return -1;
        reach = d.radius;
    } else {
        return -1;
    }
    // Neighbours stand 0.75 of a diameter apart, so they start slightly overlapped. The lower
    // bound keeps the loops below advancing when the radius is 0.
    const float stride = std::max(0.75f * 2.0f * radius, 1e-4f);
    if (!Physics_Check(reach / stride < 2048.0f, "particle count within the buffer")) return -1;

    const int32_t id = FreeSlot();
    auto group = std::make_unique<PhysicsParticleGroup>();
    group->groupFlags = d.groupFlags;
    group->x = d.x;
    group->y = d.y;
    group->angle = d.angle;
    group->angularVelocity = d.angularVelocity;
    group->first = Count();
    const b2Transform identity(b2Vec2(0, 0), b2Rot(0));
    const b2Rot rot(d.angle);
    // With a particle radius of 2 the stride is 3; a circle of 6 tries -6, -3, 0, 3 and 6 on both
    // axes, 25 points, and 13 of them lie inside.
    for (float ly = -reach; ly <= reach; ly += stride) {
        for (float lx = -reach; lx <= reach; lx += stride) {
            const bool inside = d.shape == PhysicsParticleGroupDef::Shape::Circle
                                    ? lx * lx + ly * ly <= d.radius * d.radius
                                    : polygon.TestPoint(identity, b2Vec2(lx, ly));
            if (!inside) continue;
            if (maxCount > 0 && Count() >= maxCount) break;
            const b2Vec2 offset = b2Mul(rot, b2Vec2(lx, ly));
            PhysicsParticle p;
            p.flags = d.flags;
            p.x = d.x + offset.x;
            p.y = d.y + offset.y;
            // Turning adds the angular velocity times the offset turned by 90 degrees: at 2
            // radians per second, offset (3, 0) adds (0, 6).
            p.vx = d.vx - d.angularVelocity * offset.y;
            p.vy = d.vy + d.angularVelocity * offset.x;
            p.colour = d.colour;
            p.category = d.category;
            p.group = id;
            m_particles.push_back(p);
        }
    }
    group->count = Count() - group->first;
    m_groups[static_cast<size_t>(id)] = std::move(group);
    return id;
}

const PhysicsParticleGroup* PhysicsParticles::Group(int32_t id) const {
    return id >= 0 && id < GroupSlotCount() ? m_groups[static_cast<size_t>(id)].get() : nullptr;
}

// Both ids must exist and differ, otherwise nothing happens. Moving the particles together changes
// their indexes.
void PhysicsParticles::JoinGroups(int32_t to, int32_t from) {
    if (to == from || !Group(to) || !Group(from)) return;
    for (PhysicsParticle& p : m_particles) {
        if (p.group == from) p.group = to;
    }
    // Keep the joined group's particles together, after those of the group joined into.
    const PhysicsParticleGroup& a = *m_groups[static_cast<size_t>(to)];
    const auto end = m_particles.begin() + a.first + a.count;
    // Joined particles behind the group are pulled forward to its end; the next line pushes those
    // before it back against its start. With T in the group, F joined and o others, F o T o F
    // becomes o F T F o. This needs first and count as they were before the join.
    std::stable_partition(end, m_particles.end(), [&](const PhysicsParticle& p) { return p.group == to; });
    std::stable_partition(m_particles.begin(), end, [&](const PhysicsParticle& p) { return p.group != to; });
    m_groups[static_cast<size_t>(from)].reset();
    RefreshGroups();
}

void PhysicsParticles::DeleteGroup(int32_t id) {
    if (!Group(id)) return;
    for (PhysicsParticle& p : m_particles) {
        if (p.group == id) p.doomed = true;
    }
    m_groups[static_cast<size_t>(id)].reset();
}

void PhysicsParticles::SetGroupFlags(int32_t id, uint32_t flags) {
    if (Group(id)) m_groups[static_cast<size_t>(id)]->groupFlags = flags;
}

// Each particle stands for a square of one stride: radius 2 and density 1 give 9 per particle, so
// 117 for 13.
float PhysicsParticles::GroupMass(int32_t id) const {
    const PhysicsParticleGroup* g = Group(id);
    const float stride = 0.75f * 2.0f * radius;
    return g ? static_cast<float>(g->count) * density * stride * stride : 0;
}

void PhysicsParticles::GroupCentre(int32_t id, float* x, float* y) const {
    *x = *y = 0;
    const PhysicsParticleGroup* g = Group(id);
    if (!g || g->count == 0) return;
    for (int32_t i = g->first; i < g->first + g->count; ++i) {
        *x += At(i).x;
        *y += At(i).y;
    }
    *x /= static_cast<float>(g->count);
    *y /= static_cast<float>(g->count);
}

void PhysicsParticles::GroupVelocity(int32_t id, float* vx, float* vy) const {
    *vx = *vy = 0;
    const PhysicsParticleGroup* g = Group(id);
    if (!g || g->count == 0) return;
    for (int32_t i = g->first; i < g->first + g->count; ++i) {
        *vx += At(i).vx;
        *vy += At(i).vy;
    }
    *vx /= static_cast<float>(g->count);
    *vy /= static_cast<float>(g->count);
}

float PhysicsParticles::GroupInertia(int32_t id) const {
    const PhysicsParticleGroup* g = Group(id);
    if (!g || g->count == 0) return 0;
    float cx = 0, cy = 0;
    GroupCentre(id, &cx, &cy);
    const float m = GroupMass(id) / static_cast<float>(g->count);
    float inertia = 0;
    for (int32_t i = g->first; i < g->first + g->count; ++i)
        inertia += m * ((At(i).x - cx) * (At(i).x - cx) + (At(i).y - cy) * (At(i).y - cy));
    return inertia;
}

// A count of 0 marks that the group's first particle has not been met yet. The result is right
// only if the group's particles lie together, since the others are found by counting on from
// first.
void PhysicsParticles::RefreshGroups() {
    for (auto& g : m_groups) {
        if (g) g->count = 0;
    }
    for (int32_t i = 0; i < Count(); ++i) {
        const int32_t id = m_particles[static_cast<size_t>(i)].group;
        PhysicsParticleGroup* g = id >= 0 && id < GroupSlotCount() ? m_groups[static_cast<size_t>(id)].get() : nullptr;
        if (!g) continue;
        if (g->count == 0) g->first = i;
        ++g->count;
    }
}

void PhysicsParticles::Compact() {
    const bool any = std::any_of(m_particles.begin(), m_particles.end(), [](const PhysicsParticle& p) { return p.doomed; });
    if (!any) return;
    // Erasing keeps the order of the rest, so groups stay contiguous; RefreshGroups must then run
    // before the counts are tested for 0.
    std::erase_if(m_particles, [](const PhysicsParticle& p) { return p.doomed; });
    RefreshGroups();
    // A group whose particles are all gone is removed, and its slot with it.
    for (auto& g : m_groups) {
        if (g && g->count == 0) g.reset();
    }
}

// ---- Simulation ------------------------------------------------------------------------------------

void PhysicsParticles::Step(float dt, float gx, float gy) {
    Compact();
    if (m_particles.empty() || dt <= 0) return;
    const float diameter = 2.0f * radius;
    // Written as not greater than 0 so that NaN is refused too; the diameter divides below.
    if (!(diameter > 0) || !std::isfinite(diameter)) return;
    // Gravity and damping.
    for (PhysicsParticle& p : m_particles) {
        p.vx += gx * gravityScale * dt;
        p.vy += gy * gravityScale * dt;
    }
    // Pairs closer than a diameter push apart (pressure) and lose their approach speed (damping).
    std::unordered_map<uint64_t, std::vector<int32_t>> grid;
    // Cells are one diameter wide, so partners in reach lie in the same cell or the eight around
    // it. The floor sends -0.5 to cell -1; truncation alone would make cell 0 twice as wide.
    const auto cell = [&](float v) { return Real_TruncateToInt32(std::floor(v / diameter)); };
    for (int32_t i = 0; i < Count(); ++i) grid[CellKey(cell(At(i).x), cell(At(i).y))].push_back(i);
    const float push = kPressureStrength * diameter / dt;
    for (int32_t i = 0; i < Count(); ++i) {
        PhysicsParticle& a = m_particles[static_cast<size_t>(i)];
        const int32_t cx = cell(a.x), cy = cell(a.y);
        for (int32_t ny = cy - 1; ny <= cy + 1; ++ny) {
            for (int32_t nx = cx - 1; nx <= cx + 1; ++nx) {
                auto it = grid.find(CellKey(nx, ny));
                if (it == grid.end()) continue;
                for (int32_t j : it->second) {
                    if (j <= i) continue;
                    PhysicsParticle& b = m_particles[static_cast<size_t>(j)];
                    const float dx = b.x - a.x, dy = b.y - a.y;
                    const float d2 = dx * dx + dy * dy;
                    // Coincident particles have no direction to part in, and d would divide by 0.
                    if (d2 >= diameter * diameter || d2 <= 0) continue;
                    const float d = std::sqrt(d2);
                    const float w = 1.0f - d / diameter;
                    const float ux = dx / d, uy = dy / d;
                    const float approach = (b.vx - a.vx) * ux + (b.vy - a.vy) * uy;
                    // With diameter 4, distance 2 and dt 0.1, push is 2 and w 0.5, so dv is 1.
                    // Closing at 2 with damping 1 adds another 1; each particle takes half of the
                    // 2, which stops the approach and keeps the pair's total momentum.
                    float dv = push * w;
                    if (approach < 0) dv -= 0.5f * std::min(damping, 1.0f) * approach;
                    a.vx -= ux * dv * 0.5f;
                    a.vy -= uy * dv * 0.5f;
                    b.vx += ux * dv * 0.5f;
                    b.vy += uy * dv * 0.5f;
                }
            }
        }
    }
    Collide(dt);
    for (auto& g : m_groups) {
        if (g) g->angle += g->angularVelocity * dt;
    }
}

// Moves each particle along its velocity, stopping it at the first fixture on its way; the rest of
// the step's movement is then dropped.
void PhysicsParticles::Collide(float dt) {
    const auto* world = static_cast<const b2World*>(m_world->LibraryWorld());
    for (PhysicsParticle& p : m_particles) {
        FirstHit hit;
        hit.p1.Set(p.x, p.y);
        hit.p2.Set(p.x + p.vx * dt, p.y + p.vy * dt);
        if (!hit.p2.IsValid() || (hit.p1 == hit.p2)) {
            p.x = hit.p2.x;
            p.y = hit.p2.y;
            continue;
        }
        b2AABB box;
        box.lowerBound = b2Min(hit.p1, hit.p2);
        box.upperBound = b2Max(hit.p1, hit.p2);
        world->QueryAABB(&hit, box);
        if (!hit.hit) {
            p.x = hit.p2.x;
            p.y = hit.p2.y;
            continue;
        }
        // Stop at the surface and keep only the speed along it.
        const b2Vec2 at = hit.p1 + hit.fraction * (hit.p2 - hit.p1) + b2_linearSlop * hit.normal;
        // Negative when moving into the surface: velocity (3, -4) on normal (0, 1) gives -4, and
        // taking that out leaves (3, 0).
        const float vn = p.vx * hit.normal.x + p.vy * hit.normal.y;
        if (vn < 0) {
            p.vx -= vn * hit.normal.x;
            p.vy -= vn * hit.normal.y;
        }
        // The end point lies b2_linearSlop off the surface, so the next move does not start on it.
        p.x = at.x;
        p.y = at.y;
    }
}

void PhysicsParticles::DrawDebug(PhysicsDebugCanvas& canvas, float invScale) const {
    for (const PhysicsParticle& p : m_particles) {
        canvas.SetColour(p.colour & 0xFFFFFF);
        canvas.Rectangle((p.x - radius) * invScale, (p.y - radius) * invScale, (p.x + radius) * invScale,
                         (p.y + radius) * invScale, true);
    }
}
