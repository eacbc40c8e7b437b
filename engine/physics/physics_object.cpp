/*
 * Carries out an instance's body operations on Box2D: fixtures, mass, forces, motion, a snapshot
 * of the state and debug drawing. The constructor registers the object with its world, and Free
 * undoes this once the body is destroyed; Detach drops the pointers when the world goes first.
 * Numbers that Box2D would assert on are refused beforehand, and changes to the body's structure
 * are refused while the world is stepping. Operations on the body check for it first, so an object
 * that has lost its body can still be called.
 */
#include "engine/physics/physics_object.h"

#include <cmath>

#include "engine/core/instance.h"
#include "engine/physics/box2d_adapter.h"
#include "engine/physics/physics_checks.h"
#include "engine/physics/physics_debug_canvas.h"
#include "engine/physics/physics_joints.h"

namespace {

b2Body* BodyOf(void* body) { return static_cast<b2Body*>(body); }

} // namespace

PhysicsObject* Physics_ObjectOf(const CInstance* instance) {
    return instance ? static_cast<PhysicsObject*>(instance->physicsObject) : nullptr;
}

PhysicsObject::PhysicsObject(PhysicsWorld* world, void* body, CInstance* instance, int32_t category, float offsetX,
                             float offsetY)
    : offsetX(offsetX), offsetY(offsetY), category(category), m_world(world), m_body(body), m_instance(instance) {
    // The previous position starts as the present one, so the body shows no movement before its
    // first step.
    const b2Vec2 p = BodyOf(body)->GetPosition();
    previousX = p.x;
    previousY = p.y;
    world->Adopt(this);
}

PhysicsObject::~PhysicsObject() { Free(); }

// The stages depend on each other: joints, contact entries, body, then the tie to the world. Box2D
// allows no destruction during a step, so the body and that tie then stay. A second call finds
// both pointers null, which lets the destructor follow an explicit Free.
void PhysicsObject::Free() {
    if (m_body) {
        b2Body* body = BodyOf(m_body);
        b2World* world = body->GetWorld();
        if (Box2D_Unlocked(world)) {
            // The wrappers of the body's joints go first, so that no joint id names a destroyed joint.
            while (b2JointEdge* edge = body->GetJointList()) {
                // Destroying a joint unlinks its edge from the body, so each pass takes the new
                // head of the list and no next pointer has to be kept.
                PhysicsJoint* wrapper = PhysicsJoint_FindByJoint(edge->joint);
                if (wrapper) {
                    PhysicsJoint_Delete(wrapper->Id());
                } else {
                    // A joint without a wrapper must go here too, or the loop would meet the same
                    // head again for ever.
                    world->DestroyJoint(edge->joint);
                }
            }
            // DestroyBody frees the fixtures, so their contact entries are taken out while the
            // pointers are still valid.
            for (b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) m_world->RemoveFixtureFromContacts(f);
            world->DestroyBody(body);
            m_body = nullptr;
        }
    }
    if (!m_body && m_world) {
        m_world->Release(this);
        m_world = nullptr;
    }
    m_fixtures.clear();
}

// Makes no library call; with both pointers null, a later Free makes none either and skips
// Release.
void PhysicsObject::Detach() {
    m_body = nullptr;
    m_world = nullptr;
    m_fixtures.clear();
}

// A result other than null also proves that the body exists, so callers use m_body after this one
// test.
void* PhysicsObject::Fixture(int32_t index) const {
    auto it = m_fixtures.find(index);
    return it == m_fixtures.end() || !m_body ? nullptr : it->second;
}

// The counter only goes up: after adding 0, 1 and 2 and removing 1, the next fixture is 3, so an
// old index cannot come to mean another fixture.
int32_t PhysicsObject::AddFixture(void* libraryFixture) {
    const int32_t index = m_nextFixtureIndex++;
    m_fixtures[index] = libraryFixture;
    return index;
}

// Gives false for an unknown or already removed index, and while the world is stepping. The
// contact entries go before the fixture they point to.
bool PhysicsObject::RemoveFixture(int32_t index) {
    auto* f = static_cast<b2Fixture*>(Fixture(index));
    if (!f || !Box2D_Unlocked(BodyOf(m_body)->GetWorld())) return false;
    m_world->RemoveFixtureFromContacts(f);
    BodyOf(m_body)->DestroyFixture(f);
    m_fixtures.erase(index);
    return true;
}

float PhysicsObject::GetFixtureDensity(int32_t index) const {
    const auto* f = static_cast<const b2Fixture*>(Fixture(index));
    return f ? f->GetDensity() : 0;
}
float PhysicsObject::GetFixtureFriction(int32_t index) const {
    const auto* f = static_cast<const b2Fixture*>(Fixture(index));
    return f ? f->GetFriction() : 0;
}
float PhysicsObject::GetFixtureRestitution(int32_t index) const {
    const auto* f = static_cast<const b2Fixture*>(Fixture(index));
    return f ? f->GetRestitution() : 0;
}

void PhysicsObject::SetFixtureDensity(int32_t index, float density) {
    auto* f = static_cast<b2Fixture*>(Fixture(index));
    if (!f || !Physics_Check(std::isfinite(density) && density >= 0, "b2IsValid(density) && density >= 0.0f")) return;
    // SetDensity alone leaves the body's mass as it was; ResetMassData recomputes it from the
    // fixtures and so replaces values given through SetMassProperties.
    f->SetDensity(density);
    BodyOf(m_body)->ResetMassData();
}
// Box2D mixes the friction of two fixtures when their contact is made, so contacts that exist
// already keep the old value.
void PhysicsObject::SetFixtureFriction(int32_t index, float friction) {
    auto* f = static_cast<b2Fixture*>(Fixture(index));
    if (f && Physics_Check(std::isfinite(friction) && friction >= 0, "b2IsValid(friction) && friction >= 0.0f"))
        f->SetFriction(friction);
}
void PhysicsObject::SetFixtureRestitution(int32_t index, float restitution) {
    auto* f = static_cast<b2Fixture*>(Fixture(index));
    if (f && Physics_Check(std::isfinite(restitution), "b2IsValid(restitution)")) f->SetRestitution(restitution);
}

void PhysicsObject::SetMassProperties(float mass, float cx, float cy, float inertia) {
    if (!m_body) return;
    b2Body* body = BodyOf(m_body);
    b2MassData data;
    data.mass = mass;
    data.center.Set(cx, cy);
    data.I = inertia;
    // The library keeps a mass of 0 or less as 1 and needs a positive inertia about the centre.
    const float m = mass > 0 ? mass : 1.0f;
    // Inertia is given about the body origin, and the library subtracts m c^2 from it. With mass 2
    // and centre (3, 0) an inertia of 20 leaves 2 and passes, while 18 leaves 0 and is refused. An
    // inertia of 0 or less, or a fixed rotation, skips that subtraction, so it is let through.
    const bool usable = Physics_Usable(mass, cx, cy) && std::isfinite(inertia) &&
                        (body->IsFixedRotation() || inertia <= 0 || inertia - m * (cx * cx + cy * cy) > 0);
    if (!Physics_Check(usable && Box2D_Unlocked(body->GetWorld()), "m_I > 0.0f")) return;
    body->SetMassData(&data);
}

bool PhysicsObject::Dynamic() const { return m_body && BodyOf(m_body)->GetType() == b2_dynamicBody; }
void PhysicsObject::Wake() {
    if (m_body) BodyOf(m_body)->SetAwake(true);
}

void PhysicsObject::ApplyForce(float px, float py, float fx, float fy) {
    if (!Dynamic() || !Physics_Usable(px, py, fx, fy)) return;
    BodyOf(m_body)->ApplyForce(b2Vec2(fx, fy), b2Vec2(px, py), true);
}
void PhysicsObject::ApplyImpulse(float px, float py, float jx, float jy) {
    if (!Dynamic() || !Physics_Usable(px, py, jx, jy)) return;
    BodyOf(m_body)->ApplyLinearImpulse(b2Vec2(jx, jy), b2Vec2(px, py), true);
}
void PhysicsObject::ApplyLocalForce(float px, float py, float fx, float fy) {
    if (!Dynamic() || !Physics_Usable(px, py, fx, fy)) return;
    b2Body* body = BodyOf(m_body);
    // The force is only rotated, the point is rotated and moved: on a body turned by 90 degrees,
    // local (1, 0) pushes along world (0, 1).
    body->ApplyForce(body->GetWorldVector(b2Vec2(fx, fy)), body->GetWorldPoint(b2Vec2(px, py)), true);
}
void PhysicsObject::ApplyLocalImpulse(float px, float py, float jx, float jy) {
    if (!Dynamic() || !Physics_Usable(px, py, jx, jy)) return;
    b2Body* body = BodyOf(m_body);
    body->ApplyLinearImpulse(body->GetWorldVector(b2Vec2(jx, jy)), body->GetWorldPoint(b2Vec2(px, py)), true);
}
void PhysicsObject::ApplyTorque(float torque) {
    if (Dynamic() && Physics_Usable(torque)) BodyOf(m_body)->ApplyTorque(torque, true);
}
void PhysicsObject::ApplyAngularImpulse(float impulse) {
    if (Dynamic() && Physics_Usable(impulse)) BodyOf(m_body)->ApplyAngularImpulse(impulse, true);
}

void PhysicsObject::SetLinearVelocity(float vx, float vy) {
    if (!m_body || !Physics_Check(Physics_Usable(vx, vy), "v.IsValid()")) return;
    b2Body* body = BodyOf(m_body);
    const bool zero = vx == 0 && vy == 0;
    // Box2D ignores a velocity on a static body, so a non-zero one first turns the body kinematic.
    // SetType is not allowed during a step, and then the call has no effect. A zero velocity
    // leaves the body static.
    if (!zero && body->GetType() == b2_staticBody) {
        if (!Box2D_Unlocked(body->GetWorld())) return;
        body->SetType(b2_kinematicBody);
    }
    if (body->GetType() != b2_staticBody) {
        if (!zero) Wake();
        body->SetLinearVelocity(b2Vec2(vx, vy));
    }
    Wake();
}

// The check is on the converted value, 180 degrees giving pi. Unlike in SetLinearVelocity, a
// static body stays static and takes no spin.
void PhysicsObject::SetAngularVelocity(float degreesPerSecond) {
    const float w = degreesPerSecond * kPhysicsPi / 180.0f;
    if (!m_body || !Physics_Check(Physics_Usable(w), "b2IsValid(w)")) return;
    b2Body* body = BodyOf(m_body);
    if (body->GetType() != b2_staticBody) {
        if (w != 0) Wake();
        body->SetAngularVelocity(w);
    }
    Wake();
}

void PhysicsObject::SetPosition(float x, float y) {
    if (!m_body || !Physics_Check(Physics_Usable(x, y), "position.IsValid()")) return;
    b2Body* body = BodyOf(m_body);
    if (!Box2D_Unlocked(body->GetWorld())) return;
    // Moves the body origin and keeps the angle. SetTransform does not wake a sleeping body, hence
    // the Wake after it.
    body->SetTransform(b2Vec2(x, y), body->GetAngle());
    Wake();
}

void PhysicsObject::SetRotation(float degrees) {
    const float a = degrees * kPhysicsPi / 180.0f;
    if (!m_body || !Physics_Check(Physics_Usable(a), "b2IsValid(angle)")) return;
    b2Body* body = BodyOf(m_body);
    if (!Box2D_Unlocked(body->GetWorld())) return;
    body->SetTransform(body->GetPosition(), a);
    Wake();
}

void PhysicsObject::SetLinearDamping(float damping) {
    if (m_body && Physics_Check(std::isfinite(damping), "b2IsValid(linearDamping)")) BodyOf(m_body)->SetLinearDamping(damping);
}
void PhysicsObject::SetAngularDamping(float damping) {
    if (m_body && Physics_Check(std::isfinite(damping), "b2IsValid(angularDamping)"))
        BodyOf(m_body)->SetAngularDamping(damping);
}
void PhysicsObject::SetBullet(bool on) {
    if (m_body) BodyOf(m_body)->SetBullet(on);
}
void PhysicsObject::SetFixedRotation(bool on) {
    // A change of the flag makes Box2D zero the angular velocity and recompute the mass from the
    // fixtures, which replaces values from SetMassProperties.
    if (m_body && Box2D_Unlocked(BodyOf(m_body)->GetWorld())) BodyOf(m_body)->SetFixedRotation(on);
}
void PhysicsObject::SetActive(bool on) {
    if (m_body && Box2D_Unlocked(BodyOf(m_body)->GetWorld())) BodyOf(m_body)->SetEnabled(on);
}

PhysicsObject::State PhysicsObject::Read() const {
    State s;
    if (!m_body) return s;
    const b2Body* body = BodyOf(m_body);
    // The cast relies on PhysicsBodyType using the same numbers as b2BodyType.
    s.type = static_cast<PhysicsBodyType>(body->GetType());
    s.awake = body->IsAwake();
    s.bullet = body->IsBullet();
    s.fixedRotation = body->IsFixedRotation();
    s.active = body->IsEnabled();
    s.x = body->GetPosition().x;
    s.y = body->GetPosition().y;
    s.angle = body->GetAngle();
    s.comX = body->GetWorldCenter().x;
    s.comY = body->GetWorldCenter().y;
    s.localComX = body->GetLocalCenter().x;
    s.localComY = body->GetLocalCenter().y;
    s.vx = body->GetLinearVelocity().x;
    s.vy = body->GetLinearVelocity().y;
    s.angularVelocity = body->GetAngularVelocity();
    s.mass = body->GetMass();
    // The library reports the inertia about the body origin; about the centre it is that less m c^2.
    s.inertia = body->GetInertia() - s.mass * (s.localComX * s.localComX + s.localComY * s.localComY);
    s.linearDamping = body->GetLinearDamping();
    s.angularDamping = body->GetAngularDamping();
    return s;
}

void PhysicsObject::DrawDebug(PhysicsDebugCanvas& canvas) const {
    if (!m_body) return;
    const b2Body* body = BodyOf(m_body);
    const float s = 1.0f / m_world->scale;
    const b2Transform& xf = body->GetTransform();
    for (const b2Fixture* f = body->GetFixtureList(); f; f = f->GetNext()) {
        const b2Shape* shape = f->GetShape();
        if (shape->GetType() == b2Shape::e_circle) {
            const float r = shape->m_radius;
            canvas.Rectangle((xf.p.x - r) * s, (xf.p.y - r) * s, (xf.p.x + r) * s, (xf.p.y + r) * s, true);
        } else if (shape->GetType() == b2Shape::e_polygon) {
            const auto* polygon = static_cast<const b2PolygonShape*>(shape);
            for (int32 i = 0; i < polygon->m_count; ++i) {
                const b2Vec2 a = b2Mul(xf, polygon->m_vertices[i]);
                // The remainder closes the outline: with 4 vertices, the last line runs from
                // vertex 3 to vertex 0.
                const b2Vec2 b = b2Mul(xf, polygon->m_vertices[(i + 1) % polygon->m_count]);
                canvas.Line(a.x * s, a.y * s, b.x * s, b.y * s);
            }
        }
    }
    for (const b2JointEdge* edge = body->GetJointList(); edge; edge = edge->next) {
        const b2Joint* joint = edge->joint;
        const b2Vec2 a = joint->GetAnchorA();
        const b2Vec2 b = joint->GetAnchorB();
        const PhysicsJoint* wrapper = PhysicsJoint_FindByJoint(joint);
        // A joint without a wrapper is treated as a gear, which has no drawing and ends in the
        // default case.
        const PhysicsJointKind kind = wrapper ? wrapper->Kind() : PhysicsJointKind::Gear;
        switch (kind) {
        case PhysicsJointKind::Revolute: {
            const float ax = a.x * s, ay = a.y * s;
            canvas.Line(ax - 2, ay - 2, ax + 2, ay + 2);
            canvas.Line(ax - 2, ay + 2, ax + 2, ay - 2);
            break;
        }
        case PhysicsJointKind::Prismatic:
            canvas.Line(a.x * s, a.y * s, xf.p.x * s, xf.p.y * s);
            break;
        case PhysicsJointKind::Distance: canvas.Line(a.x * s, a.y * s, b.x * s, b.y * s); break;
        case PhysicsJointKind::Pulley: {
            const auto* pulley = static_cast<const b2PulleyJoint*>(joint);
            // The joint is listed by both of its bodies, so each draws the rope on its own side;
            // the line between the ground anchors is drawn by both.
            const bool isA = const_cast<b2Joint*>(joint)->GetBodyA() == body;
            const b2Vec2 anchor = isA ? a : b;
            const b2Vec2 ground = isA ? pulley->GetGroundAnchorA() : pulley->GetGroundAnchorB();
            canvas.Line(anchor.x * s, anchor.y * s, ground.x * s, ground.y * s);
            const b2Vec2 ga = pulley->GetGroundAnchorA(), gb = pulley->GetGroundAnchorB();
            canvas.Line(ga.x * s, ga.y * s, gb.x * s, gb.y * s);
            break;
        }
        default: break;
        }
    }
}
