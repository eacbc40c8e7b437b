/*
 * Wraps a Box2D world and ties its bodies to game instances and the particle layer. BindFixture
 * turns a fixture definition into a body or an extra fixture, and AssignCategory gives the
 * instance's object a collision category, which travels in each fixture's user data to the contact
 * filter. StepFrame splits a frame into sub-steps; during them the library's callbacks merge
 * contacts per fixture pair onto a stack. PopContact then hands them out one at a time, and the
 * collision queries answer from currentContact alone. Positions inside the library are room
 * positions multiplied by scale, so results are divided by it on the way out.
 */
#include "engine/physics/physics_world.h"

#include <algorithm>
#include <cmath>
#include <functional>

#include "engine/base/debug_console.h"
#include "engine/core/instance.h"
#include "engine/core/runtime_error.h"
#include "engine/physics/box2d_adapter.h"
#include "engine/physics/physics_checks.h"
#include "engine/physics/physics_debug_canvas.h"
#include "engine/physics/physics_fixture.h"
#include "engine/physics/physics_joints.h"
#include "engine/physics/physics_object.h"

namespace {

// Shared by all worlds. Its function pointers may be unset, so each use tests them first; without
// a pair list no object has partners and AssignCategory gives -1.
PhysicsObjectTypes g_types;

b2World* LibWorld(void* world) { return static_cast<b2World*>(world); }


// Never gives null, because the result goes straight into %s in the error messages.
const char* ObjectName(int32_t object) {
    const char* name = g_types.name ? g_types.name(object) : nullptr;
    return name ? name : "<undefined>";
}

// The partners of an object in the pair list (a partner -1 skipped).
std::vector<int32_t> PartnersOf(int32_t object) {
    // Pairs are read from both sides, so it doesn't matter which object registered the pair. With
    // the pairs (3,5), (5,7), (5,-1) and (5,5), object 5 gets 3, 7, 5, 5: a pair with itself
    // counts twice, which does no harm to masks built with OR.
    std::vector<int32_t> partners;
    const size_t count = g_types.pairCount && g_types.pair ? g_types.pairCount() : 0;
    for (size_t k = 0; k < count; ++k) {
        const auto [first, second] = g_types.pair(k);
        if (first == object && second != -1) partners.push_back(second);
        if (second == object && first != -1) partners.push_back(first);
    }
    return partners;
}

// A sleeping body is left out of the simulation until something wakes it, so a changed gravity
// would not reach it by itself.
void WakeBody(b2Body* body) { body->SetAwake(true); }

} // namespace

// Copies the table. Categories that worlds have already assigned are not recomputed.
void Physics_SetObjectTypes(const PhysicsObjectTypes& types) { g_types = types; }

// ---- The library's callbacks -----------------------------------------------------------------------

struct PhysicsWorld::Callbacks : b2ContactListener, b2ContactFilter, b2Draw {
    // Only stores the pointer: it runs while the world's own constructor is still initialising
    // members, so it must not use the world yet.
    explicit Callbacks(PhysicsWorld* world) : world(world) {}
    PhysicsWorld* world;
    // Set only for the length of PhysicsWorld::DrawDebug; the drawing methods below use it without
    // a test.
    PhysicsDebugCanvas* canvas = nullptr;

    // Box2D solves no sensor contacts, so PostSolve never comes for them and they are recorded
    // when the touch begins. Solid contacts are left to PostSolve; recording them here as well
    // would store the same manifold twice.
    void BeginContact(b2Contact* contact) override {
        if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor()) world->RecordContact(contact);
    }
    // Comes for each solve of a touching pair, so a pair that stays in contact over several
    // sub-steps gathers several manifolds in one stored contact.
    void PostSolve(b2Contact* contact, const b2ContactImpulse*) override { world->RecordContact(contact); }

    // A shared non-zero group decides alone: positive collides, negative doesn't. Otherwise both
    // sides must agree, each mask holding the other's category. The masks come from the fixture's
    // user data, not from the library's own filter bits, which BindFixture sets to all ones.
    bool ShouldCollide(b2Fixture* a, b2Fixture* b) override {
        const int16 ga = a->GetFilterData().groupIndex, gb = b->GetFilterData().groupIndex;
        if (ga == gb && ga != 0) return ga > 0;
        return (Box2D_Mask(a) & Box2D_Category(b)) != 0 && (Box2D_Mask(b) & Box2D_Category(a)) != 0;
    }

    // Debug drawing, in room units.
    float s() const { return 1.0f / world->scale; }
    void DrawPolygon(const b2Vec2* v, int32 count, const b2Color& c) override {
        canvas->SetColour(Box2D_Colour(c));
        for (int32 i = 0; i < count; ++i) {
            const b2Vec2& a = v[i];
            // The modulo joins the last vertex to the first, closing the outline.
            const b2Vec2& b = v[(i + 1) % count];
            canvas->Line(a.x * s(), a.y * s(), b.x * s(), b.y * s());
        }
    }
    void DrawSolidPolygon(const b2Vec2* v, int32 count, const b2Color& c) override {
        canvas->SetColour(Box2D_Colour(c));
        // A fan around vertex 0, which works because Box2D polygons are convex. Five vertices give
        // the triangles 0-1-2, 0-2-3 and 0-3-4; fewer than three give none.
        for (int32 i = 1; i + 1 < count; ++i)
            canvas->Triangle(v[0].x * s(), v[0].y * s(), v[i].x * s(), v[i].y * s(), v[i + 1].x * s(), v[i + 1].y * s());
    }
    // A circle is shown as its bounding square, here and in DrawSolidCircle.
    void DrawCircle(const b2Vec2& centre, float radius, const b2Color& c) override {
        canvas->SetColour(Box2D_Colour(c));
        canvas->Rectangle((centre.x - radius) * s(), (centre.y - radius) * s(), (centre.x + radius) * s(),
                          (centre.y + radius) * s(), true);
    }
    void DrawSolidCircle(const b2Vec2& centre, float radius, const b2Vec2&, const b2Color& c) override {
        canvas->SetColour(Box2D_Colour(c));
        canvas->Rectangle((centre.x - radius) * s(), (centre.y - radius) * s(), (centre.x + radius) * s(),
                          (centre.y + radius) * s(), false);
    }
    void DrawSegment(const b2Vec2& p1, const b2Vec2& p2, const b2Color& c) override {
        canvas->SetColour(Box2D_Colour(c));
        canvas->Line(p1.x * s(), p1.y * s(), p2.x * s(), p2.y * s());
    }
    void DrawTransform(const b2Transform& xf) override {
        const b2Vec2 o = xf.p;
        // Each axis is 0.4 library units long, so its length on screen depends on the scale: at
        // scale 0.1 it is 4 room units.
        const b2Vec2 x = o + 0.4f * xf.q.GetXAxis();
        const b2Vec2 y = o + 0.4f * xf.q.GetYAxis();
        canvas->SetColour(0x0000FF);
        canvas->Line(o.x * s(), o.y * s(), x.x * s(), x.y * s());
        canvas->SetColour(0xFF0000);
        canvas->Line(o.x * s(), o.y * s(), y.x * s(), y.y * s());
    }
    void DrawPoint(const b2Vec2& p, float size, const b2Color& c) override {
        canvas->SetColour(Box2D_Colour(c));
        // The size is taken in room units and not scaled, so a point looks the same at any world
        // scale.
        const float h = size * 0.5f;
        canvas->Rectangle(p.x * s() - h, p.y * s() - h, p.x * s() + h, p.y * s() + h, false);
    }
};

// ---- Construction and settings ---------------------------------------------------------------------

PhysicsWorld::PhysicsWorld(float scale, int32_t updateSpeed) : PhysicsWorld(scale, updateSpeed, 0, 10) {}

// The callbacks object exists before the library world, which keeps only raw pointers to it and so
// must never outlive it.
PhysicsWorld::PhysicsWorld(float scale, int32_t updateSpeed, float gx, float gy)
    : scale(scale), updateSpeed(updateSpeed), m_callbacks(std::make_unique<Callbacks>(this)),
      m_particles(std::make_unique<PhysicsParticles>(this)) {
    auto* world = new b2World(b2Vec2(gx, gy));
    world->SetContactListener(m_callbacks.get());
    world->SetContactFilter(m_callbacks.get());
    world->SetDebugDraw(m_callbacks.get());
    // Forces accumulate over all the sub-steps of a frame; StepFrame clears them once at its end.
    world->SetAutoClearForces(false);
    m_world = world;
    m_contacts.reserve(10);
}

// Takes over the settings only: scale, update speed, gravity and iterations. The new world has no
// bodies, particles or contacts.
std::unique_ptr<PhysicsWorld> PhysicsWorld::CopyOf(const PhysicsWorld& source) {
    float gx = 0, gy = 0;
    source.GetGravity(&gx, &gy);
    std::unique_ptr<PhysicsWorld> world(new PhysicsWorld(source.scale, source.updateSpeed, gx, gy));
    world->iterations = source.iterations;
    return world;
}

PhysicsWorld::~PhysicsWorld() {
    // The particles hold a pointer to this world, so they go while it is still whole.
    m_particles.reset();
    b2World* world = LibWorld(m_world);
    world->SetContactListener(nullptr);
    PhysicsJoint_ForgetWorld(this);
    // Objects are detached, not deleted, because their instances still point to them; BindFixture
    // deletes such a leftover when the instance gets a new body. This must come before the library
    // world is deleted, since that frees every body.
    for (PhysicsObject* object : m_objects) object->Detach();
    m_objects.clear();
    delete world;
    m_world = nullptr;
}

void PhysicsWorld::SetGravity(float gx, float gy) {
    // A NaN or infinite gravity would spread into every velocity, so the old value stays when the
    // check fails.
    if (!Physics_Check(std::isfinite(gx) && std::isfinite(gy), "gravity.IsValid()")) return;
    b2World* world = LibWorld(m_world);
    world->SetGravity(b2Vec2(gx, gy));
    // Zero gravity sets nothing in motion, so sleeping bodies may go on sleeping.
    if (gx == 0 && gy == 0) return;
    for (b2Body* body = world->GetBodyList(); body; body = body->GetNext()) {
        if (body->GetType() == b2_dynamicBody) WakeBody(body);
    }
}

void PhysicsWorld::GetGravity(float* gx, float* gy) const {
    const b2Vec2 g = LibWorld(m_world)->GetGravity();
    *gx = g.x;
    *gy = g.y;
}

// Splits one frame of 1/roomSpeed seconds into steps of at most 1/updateSpeed, the last one taking
// the remainder. At updateSpeed 60 and roomSpeed 40, n starts at 1.5 and gives 1/60 and 1/120,
// together 1/40. A room faster than the update speed gets one shortened step. Time beyond
// kMaxSubSteps steps is dropped.
std::vector<float> PhysicsWorld::SubSteps(int32_t roomSpeed) const {
    std::vector<float> steps;
    if (roomSpeed <= 0 || updateSpeed <= 0) return steps;
    const float dt = 1.0f / static_cast<float>(updateSpeed);
    // Counted in steps, not only by n: past 2^24 a float n minus 1 is n again.
    float n = static_cast<float>(updateSpeed) / static_cast<float>(roomSpeed);
    for (int k = 0; n > 0 && k < kMaxSubSteps; ++k, n -= 1.0f) steps.push_back(n > 1 ? dt : n * dt);
    return steps;
}

// Bodies move before particles in each sub-step, so particles meet the fixtures where they now
// are. With a room or update speed of zero or less no step runs, but the forces are still cleared.
void PhysicsWorld::StepFrame(int32_t roomSpeed) {
    b2World* world = LibWorld(m_world);
    const int32 iterationCount = iterations;
    float gx = 0, gy = 0;
    GetGravity(&gx, &gy);
    for (float dt : SubSteps(roomSpeed)) {
        world->Step(dt, iterationCount, iterationCount);
        m_particles->Step(dt, gx, gy);
    }
    world->ClearForces();
}

void* PhysicsWorld::FirstBody() const { return LibWorld(m_world)->GetBodyList(); }
// Reads the link from the body itself, so a loop that destroys bodies must fetch the next one
// first.
void* PhysicsWorld::NextBody(void* body) { return static_cast<b2Body*>(body)->GetNext(); }
void* PhysicsWorld::BodyObject(void* body) { return Box2D_BodyObject(static_cast<b2Body*>(body)); }
CInstance* PhysicsWorld::BodyInstance(void* body) {
    const PhysicsObject* object = Box2D_BodyObject(static_cast<b2Body*>(body));
    return object ? object->Instance() : nullptr;
}

// ---- Collision categories --------------------------------------------------------------------------

int32_t PhysicsWorld::AssignCategory(int32_t objectIndex) {
    const std::vector<int32_t> partners = PartnersOf(objectIndex);
    const size_t p = partners.size();
    if (p == 0) return -1;
    int32_t owner = objectIndex;
    // Climbs to the highest ancestor reached through parents with the same number of partners. If
    // object 7 and its parent 5 have two partners each and 5's parent 2 has one, the owner is 5.
    // The guard ends the walk if the parent links form a loop.
    for (int guard = 0; g_types.parent && guard < 100000; ++guard) {
        const int32_t parent = g_types.parent(owner);
        if (parent < 0 || PartnersOf(parent).size() != p) break;
        owner = parent;
    }
    int32_t c = -1;
    // An existing slot of the owner is looked for before a free one is claimed; the other order
    // would give one owner several bits.
    for (int32_t k = 0; k < kPhysicsCategoryCount && c < 0; ++k) {
        if (m_categories[k].owner == owner) c = k;
    }
    for (int32_t k = 0; k < kPhysicsCategoryCount && c < 0; ++k) {
        if (m_categories[k].owner == -1) {
            m_categories[k] = PhysicsCategory{owner, 1u << k, 0};
            c = k;
        }
    }
    if (c < 0) {
        Error_Runtime("Unable to assign a collision category for object %s.\nConsider using parenting to reduce "
                      "collision overheads where possible.",
                      ObjectName(owner));
        return -1;
    }
    // Links both sides, as ShouldCollide needs agreement in both directions. With the owner in
    // slot 0 (bit 1) and a partner in slot 2 (bit 4), slot 0's mask gains 4 and slot 2's gains 1.
    // A partner that owns no slot yet is skipped; its own later call can make the link. Repeated
    // calls change nothing, because bits are only added.
    for (int32_t q : partners) {
        for (PhysicsCategory& e : m_categories) {
            if (e.owner != q) continue;
            m_categories[c].mask |= e.bit;
            e.mask |= m_categories[c].bit;
        }
    }
    return c;
}

// Fixtures carry a copy of their category's bits and mask, so copies go stale when a new category
// widens the masks of others. This walks all bodies and rewrites the copies that differ. Refilter
// makes the library ask ShouldCollide again for existing contacts.
void PhysicsWorld::RefreshFilters() {
    for (b2Body* body = LibWorld(m_world)->GetBodyList(); body; body = body->GetNext()) {
        const PhysicsObject* object = Box2D_BodyObject(body);
        if (!object || !object->Instance() || object->category < 0) continue;
        const PhysicsCategory& e = m_categories[object->category];
        const uintptr_t filter = Box2D_PackFilter(e.bit, e.mask);
        for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
            if (f->GetUserData().pointer == filter) continue; // unchanged: its contacts stand
            f->GetUserData().pointer = filter;
            f->Refilter();
        }
    }
}

// ---- Bodies ----------------------------------------------------------------------------------------

int32_t PhysicsWorld::BindFixture(PhysicsFixtureDef& def, CInstance* instance, float ox, float oy, bool offsetBody) {
    if (def.Kind() == PhysicsShapeKind::Polygon && def.Points().size() <= 2) {
        Error_Runtime("Too few vertices in polygon shape fixture for %s", ObjectName(instance->objectIndex));
        return -1;
    }
    if (def.Kind() == PhysicsShapeKind::None) {
        Error_Runtime("No fixture shape data present for %s\n", ObjectName(instance->objectIndex));
        return -1;
    }
    b2World* world = LibWorld(m_world);
    // Box2D can't create bodies or fixtures while it is inside a step, for instance during a
    // contact callback.
    if (!Box2D_Unlocked(world)) return -1;
    if (!Physics_Check(std::isfinite(def.density) && def.density >= 0, "b2IsValid(density) && density >= 0.0f") ||
        !Physics_Check(std::isfinite(def.friction) && def.friction >= 0 && std::isfinite(def.restitution),
                       "b2IsValid(friction) && friction >= 0.0f") ||
        !Physics_Check(Physics_Usable(def.linearDamping, def.angularDamping) && def.linearDamping >= 0 &&
                           def.angularDamping >= 0,
                       "bd->linearDamping >= 0.0f"))
        return -1;

    const int32_t c = AssignCategory(instance->objectIndex);
    b2FixtureDef fd;
    fd.friction = def.friction;
    fd.restitution = def.restitution;
    fd.density = def.density;
    fd.isSensor = def.sensor;
    fd.filter.groupIndex = def.group;
    fd.filter.categoryBits = 0xFFFF; // our contact filter decides from the user data
    fd.filter.maskBits = 0xFFFF;
    fd.userData.pointer = c >= 0 ? Box2D_PackFilter(m_categories[c].bit, m_categories[c].mask) : 0;

    // Density decides first: the kinematic flag counts only when the density is zero.
    const b2BodyType type = def.density > 0 ? b2_dynamicBody : def.kinematic ? b2_kinematicBody : b2_staticBody;
    // Image angles are degrees counter-clockwise on screen, body angles radians the other way: 90
    // becomes about -1.571.
    const float theta = -instance->imageAngle * kPhysicsPi / 180.0f;
    if (!Physics_Check(Physics_Usable(theta, ox, oy), "b2IsValid(bd->angle)")) return -1;

    if (auto* object = static_cast<PhysicsObject*>(instance->physicsObject); object && object->HasBody()) {
        auto* body = static_cast<b2Body*>(object->Body());
        const b2Vec2 v = Box2D_Rotate(ox * scale, oy * scale, theta);
        Box2D_Shape shape;
        if (!Box2D_MakeShape(def, v.x, v.y, &shape)) return -1;
        // The type is changed only while the body has no fixtures, so a further fixture with
        // another density can't turn a static body dynamic or back.
        if (!body->GetFixtureList()) body->SetType(type);
        fd.shape = shape.shape;
        return object->AddFixture(body->CreateFixture(&fd));
    }

    // The offset moves either the body or the shape, never both. For an instance at (100, 50) with
    // angle 0, ox 10 and scale 0.1, offsetBody puts the body at (9, 5) with the shape at its
    // origin; otherwise the body sits at (10, 5) and the shape at (1, 0) within it.
    const b2Vec2 r = offsetBody ? Box2D_Rotate(ox, oy, theta) : b2Vec2(0, 0);
    b2BodyDef bd;
    bd.type = type;
    bd.linearDamping = def.linearDamping;
    bd.angularDamping = def.angularDamping;
    bd.awake = def.awake;
    bd.angle = theta;
    bd.position.Set((instance->x - r.x) * scale, (instance->y - r.y) * scale);
    if (!Physics_Check(Physics_Usable(bd.position.x, bd.position.y), "bd->position.IsValid()")) return -1;
    const b2Vec2 v = offsetBody ? b2Vec2(0, 0) : Box2D_Rotate(ox * scale, oy * scale, theta);
    Box2D_Shape shape;
    // The shape is built before the body, so a bad shape leaves no empty body behind in the world.
    if (!Box2D_MakeShape(def, v.x, v.y, &shape)) return -1;
    b2Body* body = world->CreateBody(&bd);
    fd.shape = shape.shape;
    b2Fixture* fixture = body->CreateFixture(&fd);
    auto* object = new PhysicsObject(this, body, instance, c, offsetBody ? ox : 0, offsetBody ? oy : 0);
    // The way back from a library body to its object; contacts, filters and overlap results find
    // the instance through it.
    body->GetUserData().pointer = reinterpret_cast<uintptr_t>(object);
    delete static_cast<PhysicsObject*>(instance->physicsObject); // a body-less object left by a gone world
    instance->physicsObject = object;
    const int32_t index = object->AddFixture(fixture);
    // AssignCategory may have just added this category to the masks of others, whose fixtures
    // still hold the old values.
    RefreshFilters();
    return index;
}

// An object that belongs to another world is ignored, as is null.
void PhysicsWorld::DestroyBody(PhysicsObject* object) {
    if (object && object->World() == this) object->Free();
}

// Tests a as if it stood at (x, y) with the given angle, in library units and radians, against b
// where it really is. Neither body moves. Gives false if either one lacks a body.
bool PhysicsWorld::TestOverlap(CInstance* a, CInstance* b, float x, float y, float angle) {
    const PhysicsObject* oa = Physics_ObjectOf(a);
    const PhysicsObject* ob = Physics_ObjectOf(b);
    if (!oa || !ob || !oa->HasBody() || !ob->HasBody() || !Physics_Usable(x, y, angle)) return false;
    const b2Transform t(b2Vec2(x, y), b2Rot(angle));
    auto* bodyA = static_cast<b2Body*>(oa->Body());
    auto* bodyB = static_cast<b2Body*>(ob->Body());
    for (b2Fixture* fa = bodyA->GetFixtureList(); fa; fa = fa->GetNext()) {
        for (b2Fixture* fb = bodyB->GetFixtureList(); fb; fb = fb->GetNext()) {
            if (b2TestOverlap(fa->GetShape(), 0, fb->GetShape(), 0, t, bodyB->GetTransform())) return true;
        }
    }
    return false;
}

// ---- Contacts --------------------------------------------------------------------------------------

void PhysicsWorld::GrowPairSlots() {
    // The size starts at 64 and doubles, so it stays a power of two, which the mask in
    // ProbePairSlot relies on. All contacts are then entered again, since their slots depend on
    // the table size.
    m_pairSlots.assign(std::max<size_t>(64, m_pairSlots.size() * 2), PairSlot{});
    m_pairGeneration = 1; // every slot is of generation 0 now
    for (size_t k = 0; k < m_contacts.size(); ++k)
        *ProbePairSlot(m_contacts[k].fixtureA, m_contacts[k].fixtureB) = static_cast<int32_t>(k);
}

// Finds the slot of a fixture pair in either order by linear probing. A slot with an old
// generation counts as empty and is claimed at once with index -1; the caller must store a real
// index in it before the next probe, which would otherwise use -1 as a contact index. The loop
// ends only because the table is never full.
int32_t* PhysicsWorld::ProbePairSlot(const void* a, const void* b) {
    // Both orders of a pair must hash alike. std::less gives a total order even for unrelated
    // pointers, which a plain < doesn't promise.
    if (std::less<const void*>()(b, a)) std::swap(a, b);
    const size_t mask = m_pairSlots.size() - 1;
    // Fixtures come from blocks of one size, so their addresses share their low bits: the slot is
    // taken from the high half of a multiplicative mix of both addresses.
    const uint64_t mix = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(a)) * 0x9E3779B97F4A7C15ull ^
                         static_cast<uint64_t>(reinterpret_cast<uintptr_t>(b)) * 0xC2B2AE3D27D4EB4Full;
    for (size_t k = static_cast<size_t>(mix >> 32) & mask;; k = (k + 1) & mask) {
        PairSlot& slot = m_pairSlots[k];
        if (slot.generation != m_pairGeneration) {
            slot = PairSlot{-1, m_pairGeneration};
            return &slot.index;
        }
        const StoredContact& entry = m_contacts[static_cast<size_t>(slot.index)];
        // Stored contacts keep the fixtures in the library's order, not the sorted one, so both
        // ways round are compared.
        if ((entry.fixtureA == a && entry.fixtureB == b) || (entry.fixtureA == b && entry.fixtureB == a))
            return &slot.index;
    }
}

// Adds the contact's current manifold to the entry of its fixture pair, making the entry on first
// sight. The manifold is copied because the library reuses its own on the next step.
void PhysicsWorld::RecordContact(const void* libraryContact) {
    auto* contact = const_cast<b2Contact*>(static_cast<const b2Contact*>(libraryContact));
    const b2Fixture* a = contact->GetFixtureA();
    const b2Fixture* b = contact->GetFixtureB();
    b2WorldManifold wm;
    contact->GetWorldManifold(&wm);
    PhysicsManifold m;
    m.pointCount = contact->GetManifold()->pointCount;
    m.normalX = wm.normal.x;
    m.normalY = wm.normal.y;
    // Both points are copied whatever the count; readers must use only the first pointCount of
    // them.
    for (int k = 0; k < 2; ++k) {
        m.points[k][0] = wm.points[k].x;
        m.points[k][1] = wm.points[k].y;
    }
    // At most half full, so that probes stay short.
    if (m_contacts.size() * 2 + 2 > m_pairSlots.size()) GrowPairSlots();
    // The pointer leads into the slot table, so any growth has to happen before this probe.
    int32_t* index = ProbePairSlot(a, b);
    if (*index >= 0) {
        StoredContact& entry = m_contacts[static_cast<size_t>(*index)];
        // A full entry keeps its earliest manifolds; later ones are dropped with a warning.
        if (entry.manifoldCount == kPhysicsMaxManifolds) {
            DebugConsole->Output("WARNING: Too many manifolds in collision\n");
            return;
        }
        // Extra manifolds of all contacts share one array, chained backwards by index: each names
        // the one before it, and the first of a chain names -1.
        m_extraManifolds.push_back(ExtraManifold{m, entry.lastExtra});
        entry.lastExtra = static_cast<int32_t>(m_extraManifolds.size()) - 1;
        ++entry.manifoldCount;
        return;
    }
    *index = static_cast<int32_t>(m_contacts.size());
    if (m_contacts.size() == m_contacts.capacity()) m_contacts.reserve(m_contacts.capacity() + 10);
    m_contacts.push_back(StoredContact{a, b, 1, -1, m});
}

// Takes the most recently added contact off the stack, or gives null when none is left. The result
// lives in m_popped, so the next pop overwrites it.
PhysicsContact* PhysicsWorld::PopContact() {
    if (m_contacts.empty()) return nullptr;
    const StoredContact& entry = m_contacts.back();
    m_popped.manifoldCount = entry.manifoldCount;
    m_popped.fixtureA = entry.fixtureA;
    m_popped.fixtureB = entry.fixtureB;
    m_popped.manifolds[0] = entry.first;
    // The chain runs from newest to oldest, so the array is filled from its end. With three
    // manifolds, the last extra goes to index 2, the one before it to 1, and index 0 already holds
    // the first.
    int32_t k = entry.manifoldCount - 1;
    for (int32_t extra = entry.lastExtra; extra >= 0 && k > 0; --k) {
        m_popped.manifolds[k] = m_extraManifolds[static_cast<size_t>(extra)].manifold;
        extra = m_extraManifolds[static_cast<size_t>(extra)].previous;
    }
    m_contacts.pop_back();
    // Nothing is recorded while the stack is being emptied; the pair index goes with its last entry.
    if (m_contacts.empty()) ClearContacts();
    return &m_popped;
}

// Raising the generation empties the whole pair table without touching its slots.
void PhysicsWorld::ClearContacts() {
    m_contacts.clear();
    m_extraManifolds.clear();
    if (++m_pairGeneration == 0) { // after four billion updates: stamps of old generations come back
        // Generation 0 is kept for slots never used, so counting starts again at 1.
        m_pairSlots.assign(m_pairSlots.size(), PairSlot{});
        m_pairGeneration = 1;
    }
}

// Accepts null because RemoveFixtureFromContacts blanks fixtures that are gone, and gives null
// when no instance is attached.
CInstance* PhysicsWorld::FixtureInstance(const void* fixture) {
    if (!fixture) return nullptr;
    const b2Body* body = static_cast<const b2Fixture*>(fixture)->GetBody();
    const PhysicsObject* object = body ? Box2D_BodyObject(body) : nullptr;
    return object ? object->Instance() : nullptr;
}

// Entries are blanked, not erased: the pair table refers to contacts by position, and erasing
// would shift those behind.
void PhysicsWorld::RemoveFixtureFromContacts(const void* fixture) {
    for (StoredContact& entry : m_contacts) {
        if (entry.fixtureA == fixture) entry.fixtureA = nullptr;
        if (entry.fixtureB == fixture) entry.fixtureB = nullptr;
    }
    // The contact being handled has already left the stack, so it must be cleared separately.
    if (currentContact) {
        auto* current = const_cast<PhysicsContact*>(currentContact);
        if (current->fixtureA == fixture) current->fixtureA = nullptr;
        if (current->fixtureB == fixture) current->fixtureB = nullptr;
    }
}

// Gives the current contact only to an instance taking part in it, so the collision queries find
// nothing for others or when no contact is current.
const PhysicsContact* PhysicsWorld::ContactOf(const CInstance* instance) const {
    const PhysicsContact* c = currentContact;
    if (!c || !instance) return nullptr;
    if (FixtureInstance(c->fixtureA) == instance || FixtureInstance(c->fixtureB) == instance) return c;
    return nullptr;
}

int32_t PhysicsWorld::GetCollisionPointCount(const CInstance* instance) const {
    const PhysicsContact* c = ContactOf(instance);
    int32_t count = 0;
    for (int32_t k = 0; c && k < c->manifoldCount; ++k) count += c->manifolds[k].pointCount;
    return count;
}

// Finds point n counted across all manifolds and sets j to its place within the one returned. With
// point counts 2, 1 and 2, n = 3 becomes 1, then 0, which is the first point of the third
// manifold. Past the last point it gives null and leaves j alone.
const PhysicsManifold* PhysicsWorld::ManifoldOf(const CInstance* instance, int32_t n, int32_t* j) const {
    const PhysicsContact* c = ContactOf(instance);
    if (!c || n < 0) return nullptr;
    for (int32_t k = 0; k < c->manifoldCount; ++k) {
        if (n < c->manifolds[k].pointCount) {
            *j = n;
            return &c->manifolds[k];
        }
        n -= c->manifolds[k].pointCount;
    }
    return nullptr;
}

// Gives the point in room units. On false, x and y are untouched.
bool PhysicsWorld::GetCollisionPoint(const CInstance* instance, int32_t n, float* x, float* y) const {
    int32_t j = 0;
    const PhysicsManifold* m = ManifoldOf(instance, n, &j);
    if (!m) return false;
    *x = m->points[j][0] / scale;
    *y = m->points[j][1] / scale;
    return true;
}

// One normal serves all points of a manifold. It is a direction, so it isn't divided by the scale.
bool PhysicsWorld::GetCollisionNormal(const CInstance* instance, int32_t n, float* x, float* y) const {
    int32_t j = 0;
    const PhysicsManifold* m = ManifoldOf(instance, n, &j);
    if (!m) return false;
    *x = m->normalX;
    *y = m->normalY;
    return true;
}

// ---- Debug drawing ---------------------------------------------------------------------------------

void PhysicsWorld::DrawDebug(uint32_t flags, PhysicsDebugCanvas& canvas) {
    // Translates the caller's bits to the library's one by one, since their values need not match:
    // 5 asks for shapes and centres of mass. Other bits are ignored.
    uint32 draw = 0;
    if (flags & 1) draw |= b2Draw::e_shapeBit;
    if (flags & 2) draw |= b2Draw::e_jointBit;
    if (flags & 4) draw |= b2Draw::e_centerOfMassBit;
    if (flags & 8) draw |= b2Draw::e_aabbBit;
    if (flags & 64) draw |= b2Draw::e_pairBit;
    if (draw == 0) return;
    m_callbacks->canvas = &canvas;
    m_callbacks->SetFlags(draw);
    LibWorld(m_world)->DebugDraw();
    // Particles are unknown to the library, so they are drawn separately, along with the shapes.
    if (flags & 1) m_particles->DrawDebug(canvas, 1.0f / scale);
    m_callbacks->SetFlags(0);
    // The canvas belongs to the caller and may be gone after this call, so no pointer to it is
    // kept.
    m_callbacks->canvas = nullptr;
}
