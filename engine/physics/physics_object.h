// An instance's physics representation: its body in a room's physics world and the numbered fixtures
// bound to it (indices per instance from 0, never reused). Made by PhysicsWorld::BindFixture and held
// by the instance (CInstance::physicsObject). When the world goes first the object is left without a
// body: every operation then does nothing and every query gives 0.
//
// Points are in world units, angles of the setters in degrees; forces and impulses act on dynamic
// bodies only and wake them.
//
// Main thread only.
#pragma once

#include <cstdint>
#include <map>

#include "engine/physics/physics_world.h"

class CInstance;

class PhysicsObject {
public:
    PhysicsObject(PhysicsWorld* world, void* body, CInstance* instance, int32_t category, float offsetX, float offsetY);
    // Frees the body (as Free) when it still has one.
    ~PhysicsObject();
    PhysicsObject(const PhysicsObject&) = delete;
    PhysicsObject& operator=(const PhysicsObject&) = delete;

    // Deletes the wrappers of the body's joints, destroys the body and empties the fixture table.
    void Free();
    // The world went: no body any more.
    void Detach();

    PhysicsWorld* World() const { return m_world; }
    CInstance* Instance() const { return m_instance; }
    void* Body() const { return m_body; }
    bool HasBody() const { return m_body != nullptr; }

    float offsetX, offsetY;     // room units, body frame: where the instance sits from the body origin
    float previousX, previousY; // world units: the body position before the latest step
    const int32_t category;

    int32_t AddFixture(void* libraryFixture);
    bool RemoveFixture(int32_t index);
    int32_t FixtureCount() const { return static_cast<int32_t>(m_fixtures.size()); }
    float GetFixtureDensity(int32_t index) const;
    float GetFixtureFriction(int32_t index) const;
    float GetFixtureRestitution(int32_t index) const;
    void SetFixtureDensity(int32_t index, float density);
    void SetFixtureFriction(int32_t index, float friction);
    void SetFixtureRestitution(int32_t index, float restitution);

    void SetMassProperties(float mass, float centreX, float centreY, float inertia);
    void ApplyForce(float px, float py, float fx, float fy);
    void ApplyImpulse(float px, float py, float jx, float jy);
    void ApplyLocalForce(float px, float py, float fx, float fy);
    void ApplyLocalImpulse(float px, float py, float jx, float jy);
    void ApplyTorque(float torque);
    void ApplyAngularImpulse(float impulse);

    // The writable phy_ variables' back ends.
    void SetLinearVelocity(float vx, float vy);
    void SetAngularVelocity(float degreesPerSecond);
    void SetPosition(float x, float y);
    void SetRotation(float degrees);
    void SetLinearDamping(float damping);
    void SetAngularDamping(float damping);
    void SetBullet(bool on);
    void SetFixedRotation(bool on);
    void SetActive(bool on);

    // What the readable phy_ variables read (world units, radians).
    struct State {
        PhysicsBodyType type = PhysicsBodyType::Static;
        bool awake = false, bullet = false, fixedRotation = false, active = false;
        float x = 0, y = 0, angle = 0;
        float comX = 0, comY = 0, localComX = 0, localComY = 0;
        float vx = 0, vy = 0, angularVelocity = 0;
        float mass = 0, inertia = 0; // inertia about the centre of mass
        float linearDamping = 0, angularDamping = 0;
    };
    State Read() const;
    // Draws the body's fixtures and joints in the canvas's current colour (room units).
    void DrawDebug(PhysicsDebugCanvas& canvas) const;

private:
    void* Fixture(int32_t index) const;
    void Wake();
    bool Dynamic() const;

    PhysicsWorld* m_world;
    void* m_body;
    CInstance* m_instance;
    int32_t m_nextFixtureIndex = 0;
    std::map<int32_t, void*> m_fixtures;
};

// The instance's physics object; null when it has none.
PhysicsObject* Physics_ObjectOf(const CInstance* instance);
