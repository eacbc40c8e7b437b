/*
 * Runs one frame of the current room's physics and ties bodies to instances. StepWorld goes
 * through fixed stages: path followers move and pull their non-dynamic bodies along, deleted
 * instances lose their bodies while the rest note where they were, the world steps, the results go
 * back to the instances, and the contacts then raise collision events, so handlers see instances
 * already in place. Bodies are held in metres and instances in pixels, joined by the world's
 * scale. The room owns its world through a raw pointer, and rooms and instances reach the helpers
 * here through function pointers installed at static initialisation.
 */
#include "engine/world/physics_room.h"

#include <cmath>

#include "engine/core/instance.h"
#include "engine/core/instance_selection.h"
#include "engine/core/profiler.h"
#include "engine/physics/physics_fixture.h"
#include "engine/physics/physics_object.h"
#include "engine/physics/physics_world.h"
#include "engine/world/collision_tree.h"
#include "engine/world/events.h"
#include "engine/world/frame_loop.h"
#include "engine/world/instance_state.h"
#include "engine/world/object_event_lists.h"
#include "engine/world/object_names.h"
#include "engine/world/object_table.h"
#include "engine/world/path_following.h"
#include "engine/world/room.h"

namespace {

// What the physics worlds know of the object types: the collision pairs, parents and names.
size_t PairCount() { return ObjectLists_GetCollisionPairs().size(); }
std::pair<int32_t, int32_t> PairAt(size_t k) {
    const CollisionPair& p = ObjectLists_GetCollisionPairs()[k];
    return {p.first, p.second};
}
// A parent index that names no object counts as no parent, so a walk up the chain ends at -1 and
// not at a missing type.
int32_t ParentOf(int32_t object) {
    const CObjectResource* o = Object_Find(object);
    return o && Object_Find(o->parentIndex) ? o->parentIndex : -1;
}
const char* NameOf(int32_t object) { return Object_GetName(object); }

// Deletes the physics object and clears the link together, so a later FreeInstanceObject on the
// same instance finds null and does nothing.
void FreeOnDetach(CInstance* instance) {
    delete static_cast<PhysicsObject*>(instance->physicsObject);
    instance->physicsObject = nullptr;
}

// Path followers move one step; static and kinematic bodies follow their instances.
void FollowPaths(PhysicsWorld& world) {
    // Read once before the walk: an instance stamped later than this still moves along its path
    // but gets no end-of-path event in this pass.
    const int64_t stamp = Run_GetPassCounter();
    for (PLObjectBase* item : Room_ActiveSnapshot()) {
        auto* instance = dynamic_cast<CInstance*>(item);
        if (!instance || !Path_InstanceHasPath(instance)) continue;
        if (Path_AdvanceInstance(instance) && instance->creationStamp <= stamp)
            Event_PerformOnInstance(instance, instance, kEventOther, kOtherEndOfPath);
        // Looked up after the event, since the handler may have freed or replaced the body.
        // Dynamic bodies are left alone, so the simulation decides where they go and
        // WriteBackInstances then overrides the move made here.
        PhysicsObject* object = Physics_ObjectOf(instance);
        if (object && object->HasBody() && object->Read().type != PhysicsBodyType::Dynamic)
            object->SetPosition(instance->x * world.scale, instance->y * world.scale);
    }
}

void FreeInstanceObject(CInstance* instance) {
    if (!instance || !instance->physicsObject) return;
    FreeOnDetach(instance);
}

// Bodies of instances marked deleted go; every other body remembers where it was.
void PrepareBodies(PhysicsWorld& world) {
    world.ForEachInstanceBody([](CInstance* instance, PhysicsObject* object) {
        // The early return matters: the object has just been deleted, so reading its state below
        // would touch freed memory.
        if (instance->flags & kInstanceFlagDeleted) {
            FreeInstanceObject(instance);
            return;
        }
        const PhysicsObject::State s = object->Read();
        object->previousX = s.x;
        object->previousY = s.y;
    });
}

void WriteBackInstances(PhysicsWorld& world) {
    world.ForEachInstanceBody([&world](CInstance* instance, PhysicsObject* object) {
        // The body's position is divided by the scale and the pixel offset is turned with the
        // body. At scale 0.1 a body at (3.2, 1.6) with offset (10, 0) and angle pi/2 gives (32,
        // 16) plus (0, 10), so the instance lands at (32, 26).
        const PhysicsObject::State s = object->Read();
        float rx = 0, ry = 0;
        if (object->offsetX != 0 || object->offsetY != 0) {
            const float c = std::cos(s.angle), n = std::sin(s.angle);
            rx = object->offsetX * c - object->offsetY * n;
            ry = object->offsetX * n + object->offsetY * c;
        }
        instance->x = s.x / world.scale + rx;
        instance->y = s.y / world.scale + ry;
        // Radians become degrees with the sign turned: pi/2 gives an image angle of -90, while
        // phy_rotation keeps the body's own sign.
        Instance_SetImageAngle(instance, s.angle * -180.0f / kPhysicsPi);
        instance->flags |= kInstanceFlagBoundsStale;
        Instance_MarkCollisionDirty(instance);
    });
}

// Every recorded contact, newest first, becomes a collision event on each side.
void HandleContacts(PhysicsWorld& world) {
    // A handler's runtime error ends the dispatch: the contacts not handled yet go with it, so that no
    // entry naming a fixture of this frame waits for the next.
    struct Drop {
        PhysicsWorld& w;
        ~Drop() { w.ClearContacts(); }
    } drop{world};
    while (PhysicsContact* entry = world.PopContact()) {
        CInstance* a = PhysicsWorld::FixtureInstance(entry->fixtureA);
        CInstance* b = PhysicsWorld::FixtureInstance(entry->fixtureB);
        // An earlier contact's handler may have destroyed either instance in this same loop, so
        // both sides are checked again for each contact.
        if (!entry->fixtureA || !entry->fixtureB || !a || !b) continue;
        if ((a->flags & kInstanceFlagDeleted) || (b->flags & kInstanceFlagDeleted)) continue;
        world.currentContact = entry;
        // The collision variables read currentContact, so it is set only while the two events run
        // and is cleared however the block is left.
        struct Clear {
            PhysicsWorld& w;
            ~Clear() { w.currentContact = nullptr; }
        } clear{world};
        // Both indices are taken before the first event: its handler may change a's object, and
        // b's event must still be for the object that touched it.
        const int32_t objectA = a->objectIndex, objectB = b->objectIndex;
        Event_PerformOnInstance(a, b, kEventCollision, objectB);
        Event_PerformOnInstance(b, a, kEventCollision, objectA);
    }
}

void CopyRoomWorld(CRoom* room, const CRoom& from, int32_t updateSpeed) {
    if (from.physicsWorld) {
        room->physicsWorld = PhysicsWorld::CopyOf(*from.physicsWorld).release();
    } else if (from.physics) {
        room->physicsWorld = new PhysicsWorld(from.pixelsToMetres, updateSpeed);
        room->physicsWorld->SetGravity(static_cast<float>(from.gravityX), static_cast<float>(from.gravityY));
    }
}

void DestroyRoomWorld(CRoom* room) {
    PhysicsWorld* world = room ? room->physicsWorld : nullptr;
    if (!world) return;
    // The destructor of a room comes here too, so a room being deleted must still be the current
    // one for its instances' physics objects to be freed.
    if (room == Room_GetCurrent()) {
        world->ForEachInstanceBody([](CInstance* instance, PhysicsObject*) { FreeInstanceObject(instance); });
    }
    room->physicsWorld = nullptr;
    delete world;
}

void CreateBodyForInstance(CRoom* room, CInstance* instance, const PhysicsBodyShape& shape) {
    PhysicsWorld* world = Physics_RoomWorld(room);
    const CObjectResource* object = Object_Find(instance->objectIndex);
    if (!world || !object) return;
    PhysicsFixtureDef* fixture = PhysicsFixture_Create();
    const int32_t id = fixture->id;
    // The fixture only carries the settings into BindFixture; the guard deletes it by id on the
    // way out.
    struct Release {
        int32_t id;
        ~Release() { PhysicsFixture_Delete(id); }
    } release{id};
    if (shape.circle) {
        fixture->SetCircleShape(shape.radius);
    } else {
        fixture->SetPolygonShape();
        for (const auto& [x, y] : shape.points) fixture->AddPoint(x, y);
    }
    fixture->linearDamping = object->linearDamping;
    fixture->angularDamping = object->angularDamping;
    fixture->sensor = object->sensor;
    fixture->group = static_cast<int16_t>(object->collisionGroup);
    fixture->density = object->density;
    fixture->restitution = object->restitution;
    fixture->friction = object->friction;
    fixture->awake = object->awake;
    if (object->kinematic) fixture->kinematic = true;
    world->BindFixture(*fixture, instance, shape.offsetX, shape.offsetY, true);
}

bool StepWorld(int32_t frameRate, bool movePaths) {
    PhysicsWorld* world = Physics_CurrentWorld();
    if (!world) return false;
    const ProfileScope profile(kProfileStage, kProfilePhysicsStage);
    // A world without a usable frame rate does nothing but still answers true, because false means
    // that there is no world.
    if (frameRate <= 0) return true;
    if (movePaths) FollowPaths(*world);
    // Pausing stops the bodies, the write-back and the contacts, but paths have already advanced
    // and raised their events.
    if (world->paused) return true;
    PrepareBodies(*world);
    world->StepFrame(frameRate);
    WriteBackInstances(*world);
    HandleContacts(*world);
    return true;
}

[[maybe_unused]] const bool s_installed = [] {
    Physics_SetObjectTypes(PhysicsObjectTypes{PairCount, PairAt, ParentOf, NameOf});
    Instance_SetPhysicsFreeHook(FreeOnDetach);
    Physics_InstallRoomCalls(
        PhysicsRoomCalls{CopyRoomWorld, DestroyRoomWorld, FreeInstanceObject, CreateBodyForInstance, StepWorld});
    return true;
}();

} // namespace

PhysicsWorld* Physics_CurrentWorld() { return Physics_RoomWorld(Room_GetCurrent()); }
bool Physics_CurrentRoomHasWorld() { return Physics_CurrentWorld() != nullptr; }

void Physics_CreateRoomWorld(CRoom* room, float scale, int32_t updateSpeed) {
    if (!room) return;
    // Existing bodies keep their metres, so their pixel positions shift: a body at 10 m reads as
    // 100 pixels at scale 0.1 and as 200 at 0.05.
    if (room->physicsWorld) {
        room->physicsWorld->scale = scale;
        room->physicsWorld->updateSpeed = updateSpeed;
        return;
    }
    room->physicsWorld = new PhysicsWorld(scale, updateSpeed);
}

