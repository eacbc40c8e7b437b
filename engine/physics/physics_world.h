// The physics world of a room: a rigid-body world (Box2D, reached only through this area's adapter),
// the room-unit scale, the collision categories of the object types, the sub-stepping of a frame, the
// contacts recorded during the steps, and the particle layer beside it.
//
// Units: the world works in metres, seconds and radians; scripts and instances in pixels and degrees.
// `scale` is metres per pixel. The room's y axis points down, so a positive body angle turns clockwise
// on screen: image_angle = -(body angle) x 180 / pi.
//
// Collision filtering: each fixture carries a 32-bit category and mask and a 16-bit group. A pair
// collides when both share a non-zero group and that group is positive; a shared negative group never
// collides; otherwise each one's mask must hold the other's category.
//
// Every call that the library would refuse by aborting (creation while the world is stepping,
// degenerate polygons, non-finite values, ...) is checked first: in debug mode it raises the runtime
// error of the failed check (physics_checks.h), otherwise it is skipped.
//
// Main thread only. The library's callbacks run inside its calls on the same thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <unordered_set>
#include <utility>
#include <vector>

#include "engine/physics/physics_particles.h"

class CInstance;
class PhysicsObject;
class PhysicsFixtureDef;
class PhysicsDebugCanvas;

inline constexpr float kPhysicsPi = 3.1415927f;

struct PhysicsCategory {
    int32_t owner = -1; // the object index owning the entry; -1 free
    uint32_t bit = 0;   // 1 << the entry's position
    uint32_t mask = 0;  // the category bits it collides with
};
inline constexpr int kPhysicsCategoryCount = 32;

// What the world needs of the object types to give out categories: the object pairs linked by a
// collision event (either order), an object's parent (-1 none, or an object that does not exist) and
// an object's name. The rooms code installs it at start-up; without it no object has a partner.
struct PhysicsObjectTypes {
    size_t (*pairCount)() = nullptr;
    std::pair<int32_t, int32_t> (*pair)(size_t index) = nullptr;
    int32_t (*parent)(int32_t object) = nullptr;
    const char* (*name)(int32_t object) = nullptr;
};
void Physics_SetObjectTypes(const PhysicsObjectTypes& types);

// One recording of a contact: its point count (0 to 2), the normal (unit, from fixture A's body to
// fixture B's) and the points, in world units.
struct PhysicsManifold {
    int32_t pointCount = 0;
    float normalX = 0, normalY = 0;
    float points[2][2] = {{0, 0}, {0, 0}};
};
inline constexpr int kPhysicsMaxManifolds = 8;
// One pair of fixtures touching during one world update, with a manifold per recording.
struct PhysicsContact {
    int32_t manifoldCount = 0;
    const void* fixtureA = nullptr; // null once that fixture was removed
    const void* fixtureB = nullptr;
    PhysicsManifold manifolds[kPhysicsMaxManifolds];
};

class PhysicsWorld {
public:
    // Gravity (0, 10), 10 iterations, no categories taken.
    PhysicsWorld(float scale, int32_t updateSpeed);
    // A world with another's iterations, update speed, scale and current gravity; nothing else.
    static std::unique_ptr<PhysicsWorld> CopyOf(const PhysicsWorld& source);
    // Destroys the particle groups, then the bodies and joints: the wrappers of its joints leave the
    // joint table, and the physics objects of its bodies are left without a body.
    ~PhysicsWorld();
    PhysicsWorld(const PhysicsWorld&) = delete;
    PhysicsWorld& operator=(const PhysicsWorld&) = delete;

    float scale;
    int32_t updateSpeed;
    int32_t iterations = 10;
    bool paused = false;

    // Gravity in world units per second squared; any non-zero gravity wakes every dynamic body.
    void SetGravity(float gx, float gy);
    void GetGravity(float* gx, float* gy) const;

    // The most sub-steps one frame takes: an update speed a thousand times the room speed, which no
    // game sets. Past it a frame simulates kMaxSubSteps steps of 1 / update speed (the world runs slow)
    // rather than an unbounded number that hangs the frame.
    static constexpr int kMaxSubSteps = 1000;

    // The sub-steps of one frame at the room speed (update speed / room speed steps, the last one
    // partial, at most kMaxSubSteps), then the accumulated forces cleared. Contacts are recorded
    // during the steps.
    void StepFrame(int32_t roomSpeed);
    // The lengths of the sub-steps StepFrame(roomSpeed) takes, in seconds.
    std::vector<float> SubSteps(int32_t roomSpeed) const;

    // Every body that belongs to an instance, in the library's body order, with its physics object.
    // The visitor may free the physics object of the body it is given (the walk has moved on).
    template <typename F>
    void ForEachInstanceBody(F&& visit) {
        for (void* body = FirstBody(); body;) {
            void* next = NextBody(body);
            if (CInstance* instance = BodyInstance(body)) visit(instance, static_cast<PhysicsObject*>(BodyObject(body)));
            body = next;
        }
    }

    // ---- Collision categories ----
    // The category position for an object (0 .. 31), or -1 when it has no partner; the 33rd owner
    // raises "Unable to assign a collision category for object %s.\nConsider using parenting to reduce
    // collision overheads where possible." and gives -1.
    int32_t AssignCategory(int32_t objectIndex);
    // Applies every category to the fixtures of the bodies whose physics objects have one.
    void RefreshFilters();
    const PhysicsCategory& Category(int32_t position) const { return m_categories[position]; }

    // ---- Bodies ----
    // Binds a fixture definition to an instance: a new body (the instance's physics object) or one
    // more fixture on its body. Gives the fixture index, or -1.
    int32_t BindFixture(PhysicsFixtureDef& fixture, CInstance* instance, float ox, float oy, bool offsetBody);
    // Deletes the wrappers of the body's joints and destroys the body; the object stays allocated.
    void DestroyBody(PhysicsObject* object);
    // Whether any fixture of a's body, placed at (x, y) with the angle (world units, radians), overlaps
    // any fixture of b's body where it is.
    bool TestOverlap(CInstance* a, CInstance* b, float x, float y, float angle);

    // ---- Contacts ----
    // Takes the newest recorded contact off the stack; null when empty. The entry stays valid until
    // the next record.
    PhysicsContact* PopContact();
    // Drops every recorded contact (a dispatch that a runtime error ended leaves none behind).
    void ClearContacts();
    // The instance of a recorded fixture's body (null without a fixture or an instance).
    static CInstance* FixtureInstance(const void* fixture);
    // The contact whose collision events run (null otherwise).
    const PhysicsContact* currentContact = nullptr;
    void RemoveFixtureFromContacts(const void* fixture);
    int32_t GetCollisionPointCount(const CInstance* instance) const;
    bool GetCollisionPoint(const CInstance* instance, int32_t n, float* x, float* y) const;
    bool GetCollisionNormal(const CInstance* instance, int32_t n, float* x, float* y) const;

    // ---- Debug drawing ----
    // The phy_debug_render_* flags: shapes 1, joints 2, centres of mass 4, bounding boxes 8, pairs 64
    // (16 and 32 have no effect). Draws into the canvas in room units.
    void DrawDebug(uint32_t flags, PhysicsDebugCanvas& canvas);

    PhysicsParticles& Particles() { return *m_particles; }

    // The adapter's own: the library world.
    void* LibraryWorld() const { return m_world; }
    // Called by the adapter's contact listener during a step.
    void RecordContact(const void* libraryContact);
    // Physics objects of this world's bodies register here (so that the world can detach them).
    void Adopt(PhysicsObject* object) { m_objects.insert(object); }
    void Release(PhysicsObject* object) { m_objects.erase(object); }

private:
    PhysicsWorld(float scale, int32_t updateSpeed, float gx, float gy);
    void* FirstBody() const;
    static void* NextBody(void* body);
    static CInstance* BodyInstance(void* body);
    static void* BodyObject(void* body);
    const PhysicsContact* ContactOf(const CInstance* instance) const;
    const PhysicsManifold* ManifoldOf(const CInstance* instance, int32_t n, int32_t* j) const;

    void* m_world = nullptr; // the library world, owned
    struct Callbacks;
    std::unique_ptr<Callbacks> m_callbacks;
    // The contact stack, kept small: an entry holds its first manifold, the later ones of the same
    // update are chained in a side list (most pairs touch once per update).
    struct StoredContact {
        const void* fixtureA;
        const void* fixtureB;
        int32_t manifoldCount;
        int32_t lastExtra; // the last chained manifold, -1 none
        PhysicsManifold first;
    };
    struct ExtraManifold {
        PhysicsManifold manifold;
        int32_t previous; // the one chained before it, -1 none
    };
    std::vector<StoredContact> m_contacts; // grows by 10 entries at a time
    std::vector<ExtraManifold> m_extraManifolds;
    PhysicsContact m_popped; // the entry PopContact gave last
    // Where each fixture pair's entry is: an open-addressing table of entry indices, hashed on the
    // pair in address order; a slot counts as empty unless stamped with the current generation, so a
    // new generation empties it. (A slot holds no fixtures: a probe compares those of the entry.)
    struct PairSlot {
        int32_t index = 0;
        uint32_t generation = 0;
    };
    std::vector<PairSlot> m_pairSlots;
    uint32_t m_pairGeneration = 1;
    // The slot of the pair's entry; a new slot (index -1) when it has none yet.
    int32_t* ProbePairSlot(const void* a, const void* b);
    // Doubles the table (64 slots at least) and enters the live entries again.
    void GrowPairSlots();
    PhysicsCategory m_categories[kPhysicsCategoryCount];
    std::unordered_set<PhysicsObject*> m_objects;
    std::unique_ptr<PhysicsParticles> m_particles;
};

// Whether the body of an instance's physics object is dynamic, kinematic or static.
enum class PhysicsBodyType { Static = 0, Kinematic = 1, Dynamic = 2 };
